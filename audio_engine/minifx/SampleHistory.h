#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace vorx
{
/** The most recent input of the column mini-effect, kept so that an effect that needs
    recent audio before it is heard (a delay, a reverberation) can be warmed up with it: a
    first-in-first-out store of a fixed number of frames per channel, the oldest dropped
    when a block no longer fits.

    Owned by the mini-effect; sized at prepare (the only call that allocates); appended to
    and read on the audio thread. */
class SampleHistory
{
public:
    /** Sizes the store for that many frames of each channel, emptied. */
    void prepare (int numChannels, std::int64_t capacityFrames);
    void release();

    std::int64_t getCapacity() const noexcept { return capacity; }
    std::int64_t getNumFrames() const noexcept { return filled; }

    /** Appends the first samples of the block's channels (missing channels as silence). */
    void append (const juce::AudioBuffer<float>& block, int numSamples) noexcept;

    /** Copies `count` frames starting `fromEnd` frames before the newest frame's end
        (fromEnd >= count, fromEnd <= getNumFrames()) into the destination's channels. */
    void read (std::int64_t fromEnd, int count, juce::AudioBuffer<float>& destination) const noexcept;

private:
    juce::AudioBuffer<float> store;
    std::int64_t capacity = 0;
    std::int64_t filled = 0;
    std::int64_t writePosition = 0;
};
} // namespace vorx
