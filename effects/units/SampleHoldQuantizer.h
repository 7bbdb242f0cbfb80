#pragma once

#include "effects/units/ProcessBuffer.h"

#include <atomic>
#include <cstdint>

namespace audio
{
/** The bit crusher's core: takes a new sample holdRate times a second (holding it in
    between) and quantises each taken value to steps of 2^-bits.

    A value is taken once the hold phase, advanced by holdRate / sampleRate per sample,
    passes 1, so with holdRate equal to the rate the first sample keeps the old value and
    every later one is taken. Quantisation rounds x / step + 0.5 to the integer nearest to
    it plus just under a half (ties to even), so 0 maps to one step up.

    setBits and setHoldRate may be called from the effect side: they store atomics that
    the next 32-sample slice reads. prepare, process and release run on the audio thread. */
class SampleHoldQuantizer
{
public:
    static constexpr std::int32_t sliceLength = 32;
    static constexpr std::int32_t minBits = 1;
    static constexpr std::int32_t maxBits = 32;

    void prepare (std::int32_t channelCount, double rate) noexcept;
    /** Hold phase and held values back to 0. */
    void reset() noexcept;
    void release() noexcept;

    /** Replaces the view's samples, all rows from sample 0, by the held values. */
    void process (const ProcessBuffer& view) noexcept;

    /** Held to 1..32 when used. */
    void setBits (std::int32_t bitCount) noexcept { bits.store (bitCount, std::memory_order_relaxed); }
    std::int32_t getBits() const noexcept { return bits.load (std::memory_order_relaxed); }
    void setHoldRate (double hz) noexcept { holdRate.store (hz, std::memory_order_relaxed); }
    double getHoldRate() const noexcept { return holdRate.load (std::memory_order_relaxed); }

    /** The value step for a bit count, as the quantiser computes it. */
    static float stepFor (std::int32_t bitCount) noexcept;
    /** The value a taken sample x is held at, for a step q. */
    static float quantise (float x, float q) noexcept;

private:
    std::atomic<std::int32_t> bits { 8 };
    std::atomic<double> holdRate { 4000.0 };
    double sampleRate = 0.0;
    float holdPhase = 0.0f;
    std::int32_t numChannels = 0;
    float held[ProcessBuffer::maxChannels] {};
};
} // namespace audio
