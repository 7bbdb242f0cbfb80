#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorx
{
/** A positionable source with a play direction. Reversed, a block delivers the samples
    before the read position, last first, and the position moves down by the block length.
    Every stage of a pad's playback chain that can play backwards implements it. */
class ReversibleAudioSource : public juce::PositionableAudioSource
{
public:
    virtual bool isReversed() const = 0;
    virtual void setReversed (bool shouldBeReversed) = 0;
};

/** Clears the block's region unless the buffer is already marked clear. */
inline void clearRegion (const juce::AudioSourceChannelInfo& info)
{
    if (! info.buffer->hasBeenCleared())
        info.clearActiveBufferRegion();
}
} // namespace vorx
