/*
 * Passes preparing, rendering and positioning on to the plugged-in media, and stands in as an
 * empty, non-looping source of length 0 while there is none.
 */
#include "engine/graph/processors/PadMediaSocket.h"

#include "audio_engine/sources/MediaSource.h"

namespace quelbrane_engine
{
void PadMediaSocket::setMedia (vorx::MediaSource* newMedia) noexcept
{
    media = newMedia;
    // A swapped-in media may still run the other way, so it takes the socket's direction before
    // its first block.
    if (media != nullptr)
        media->setReversed (reversed);
}

void PadMediaSocket::prepareToPlay (int blockSize, double sampleRate)
{
    if (media != nullptr)
        media->prepareToPlay (blockSize, sampleRate);
}

void PadMediaSocket::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // The block has to be filled even without media, or old buffer contents would sound.
    if (media != nullptr)
        media->getNextAudioBlock (info);
    else
        vorx::clearRegion (info);
}

void PadMediaSocket::setNextReadPosition (juce::int64 position)
{
    if (media != nullptr)
        media->setNextReadPosition (position);
}

juce::int64 PadMediaSocket::getNextReadPosition() const
{
    return media != nullptr ? media->getNextReadPosition() : 0;
}

juce::int64 PadMediaSocket::getTotalLength() const
{
    return media != nullptr ? media->getTotalLength() : 0;
}

bool PadMediaSocket::isLooping() const
{
    return media != nullptr && media->isLooping();
}

void PadMediaSocket::setReversed (bool shouldBeReversed)
{
    // Kept even while the socket is empty; setMedia applies it later.
    reversed = shouldBeReversed;
    if (media != nullptr)
        media->setReversed (shouldBeReversed);
}
} // namespace quelbrane_engine
