#pragma once

#include "effects/units/ChannelsBuffer.h"
#include "engine/graph/tempo/FourierMagnitudes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace quelbrane_engine
{
/** Keeps the most recent 12.8 seconds of its owner's audio in a ring and, each block, a
    1,024-bin magnitude spectrum of the newest 2,048 samples of the left channel, for
    display. A base of the session processor and of every column processor.

    Threads: prepareFFT and releaseFFT on the owner's prepare/release (not concurrently with
    a block); pushBlock and computeSpectrum on the audio thread (no allocation, no lock).
    getSpectrum may run on any thread while the audio thread computes: the magnitudes are
    relaxed atomics, so a reader sees each bin whole (at worst bins of two neighbouring
    blocks mixed, which a display does not show). readSamples reads the ring, which the
    audio thread writes without a lock: call it on the audio thread or while the owner
    holds off its blocks (its callback lock). */
class FFTProvider
{
public:
    static constexpr std::int32_t spectrumSize = 2048;
    static constexpr std::int32_t binCount = spectrumSize / 2;

    FFTProvider() = default;
    virtual ~FFTProvider();

    void prepareFFT (double sampleRate);
    void pushBlock (const juce::AudioBuffer<float>& buffer) noexcept;
    void computeSpectrum() noexcept;

    /** b = min(1024, count) values into out: a copy of the magnitudes with smoothing 0,
        else smoothing x out + (1 - smoothing) x magnitudes, all set to 0 when the smallest
        is minus or the largest plus infinity. Returns 1,024. */
    std::int32_t getSpectrum (float* out, std::int32_t count, float smoothing) const noexcept;

    /** The newest min(count, held) samples of a channel, then zeros. */
    void readSamples (float* out, std::int32_t count, std::int32_t channel) const noexcept;

    void releaseFFT();

    std::int32_t getRingCapacity() const noexcept { return capacity; }
    std::int32_t getRingFill() const noexcept { return fill; }

private:
    /** Copies the newest n samples of a channel (n <= fill) into out, oldest first. */
    void copyNewest (float* out, std::int32_t n, std::int32_t channel) const noexcept;

    // The ring: two rows of capacity samples; the writer's position and how much is held.
    // Its own ring rather than audio::RingBuffer, whose reads copy every channel at once.
    audio::ChannelsBuffer ring;
    std::int32_t capacity = 0, writePosition = 0, fill = 0;
    audio::ChannelsBuffer readBuffer;
    std::unique_ptr<SpectrumTransform> transform;
    std::array<std::atomic<float>, binCount> magnitudes {};
    std::array<float, binCount> scratch {};
};
} // namespace quelbrane_engine
