/*
 * Trims a media source's play history as its audio is heard and answers the position reached.
 * Playback adds ranges, consume takes them from the front, and a seek replaces them with one empty
 * entry.
 */
#include "audio_engine/sources/PlayerAudioCursor.h"

#include "audio_engine/sources/MediaSource.h"

namespace vorx
{
juce::int64 PlayerAudioCursor::consume (int samples)
{
    if (media == nullptr)
        return 0;
    auto& history = media->playHistory;
    if (samples == 0)
        return history.empty() ? 0 : history.front().start;
    if (samples < 0)
        return collapse();

    juce::int64 heard = 0;
    for (std::size_t i = 0; i < history.size(); ++i)
    {
        const auto range = history[i];
        heard += std::abs (range.length);
        if (heard < samples)
            continue;
        // The part of range i not heard yet stays at the front.
        const auto unheard = heard - samples;
        const bool backwards = range.length < 0;
        // After 20 heard samples, {100, 50} becomes {120, 30}, and the backwards range {150, -50}
        // becomes {130, -30}. A range heard exactly to its end stays with length 0, so the
        // position is not lost.
        const auto position = backwards ? range.end() + unheard : range.end() - unheard;
        history.erase (history.begin(), history.begin() + static_cast<std::ptrdiff_t> (i));
        history.front() = { position, backwards ? -unheard : unheard };
        return position;
    }
    return collapse();
}

juce::int64 PlayerAudioCursor::setPosition (juce::int64 p)
{
    if (media == nullptr)
        return 0;
    auto& history = media->playHistory;
    history.clear();
    history.push_back ({ p, 0 });
    return p;
}

juce::int64 PlayerAudioCursor::collapse()
{
    if (media == nullptr)
        return 0;
    return media->resetPlayHistory();
}

bool PlayerAudioCursor::isEmpty() const
{
    return media == nullptr || media->getPlayHistory().empty();
}
} // namespace vorx
