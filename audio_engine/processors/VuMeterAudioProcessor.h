#pragma once

#include "audio_engine/processors/VorxAudioProcessor.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vorx
{
/** A level meter with peak hold and clip hold ("VuMeter"; N inputs, no outputs); it reads
    the block and writes nothing.

    Each channel's level follows the largest absolute sample of each 256-sample chunk at
    once and falls back exponentially (halving every releaseHalfLifeSeconds), snapping to 0
    below 0.00001. The peak holds the highest chunk peak for peakHoldSeconds after that
    chunk, then follows the level; a chunk reaching 1.0 sets the clip flag for
    clipHoldSeconds. Every meter in the program is built with (2, 0.4, 0.8, 2.0).

    Threads: prepareToPlay, processBlock and releaseResources belong to the owner's audio
    path (never concurrently); the queries may be called from the message thread at any
    time, without a lock: they read values at most one block old. */
class VuMeterAudioProcessor : public VorxAudioProcessor
{
public:
    static constexpr int chunkSize = 256;
    static constexpr float silenceLevel = 0.00001f;

    VuMeterAudioProcessor (int numChannels, float releaseHalfLifeSeconds, float peakHoldSeconds, float clipHoldSeconds);

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    /** The channel's level; channel -1 gives the mean of all channels (0 for a channel
        the meter does not have). */
    float getLevel (int channel) const noexcept;
    /** The mean, channel 0 and channel 1, in that order. */
    std::vector<float> getLevels() const;
    float getPeak (int channel) const noexcept;
    /** The channel's clip flag; channel -1 is true when any channel clips. */
    bool isClipping (int channel) const noexcept;

    std::int32_t getPeakHoldSamples() const noexcept { return peakHoldSamples; }
    std::int32_t getClipHoldSamples() const noexcept { return clipHoldSamples; }
    float getReleaseFactor() const noexcept { return releaseFactor; }

private:
    struct ChannelMeter
    {
        std::atomic<float> level { 0.0f };
        std::atomic<float> peak { 0.0f };
        std::int32_t peakHoldRemaining = 0;
        std::atomic<bool> clip { false };
        std::int32_t clipHoldRemaining = 0;
    };

    void meterChannel (ChannelMeter&, const float* samples, int numSamples) noexcept;

    const float peakHoldSeconds, clipHoldSeconds, releaseHalfLifeSeconds;
    std::int32_t peakHoldSamples = 0, clipHoldSamples = 0;
    float releaseFactor = 1.0f;
    double sampleRate = 0.0;
    std::vector<ChannelMeter> meters;
};
} // namespace vorx
