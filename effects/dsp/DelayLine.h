#pragma once

#include <cstdint>
#include <vector>

namespace mofx
{
/** One channel of the long feedback echo: a ring of maxMs of audio (12.8 s), written with
    input + feedback x the last output, read back at a fractional delay with linear
    interpolation.

    A delay of 0 samples returns the input of the same sample. Delays between samples
    interpolate between the two written samples around the exact read position, also across
    the ring's seam.

    Owned by one plug-in instance; setSampleRate allocates (instantiate only), every other
    call belongs to the audio side (or to activation while no block runs) and allocates
    nothing. */
class DelayLine
{
public:
    explicit DelayLine (float maxMs = 12800.0f) noexcept : maxMs (maxMs) {}

    /** Sizes the ring for the rate (when it differs): trunc(maxMs x rate / 1000) + 1 samples,
        emptied, write position at its end, last output 0. May throw std::bad_alloc. */
    void setSampleRate (float rate);

    /** The time in ms, clamped to 0..maxMs; the delay in samples follows. */
    void setTime (float ms) noexcept;
    /** Stores the feedback clamped to 0..0.999, which is also the effective feedback. */
    void setFeedback (float value) noexcept;
    void setEffectiveFeedback (float value) noexcept { effectiveFeedback = value; }

    /** Empties the ring; the write position and the last output stay. */
    void clear() noexcept;

    /** Writes s plus the effective feedback times the last output, returns the sample
        delayed by the current delay. */
    float step (float s) noexcept;

    float getMaxMs() const noexcept { return maxMs; }
    float getTime() const noexcept { return timeMs; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getDelaySamples() const noexcept { return delaySamples; }
    float getFeedback() const noexcept { return feedback; }
    float getEffectiveFeedback() const noexcept { return effectiveFeedback; }
    float getLastOutput() const noexcept { return lastOutput; }
    std::int32_t getLength() const noexcept { return length; }
    std::int32_t getWriteIndex() const noexcept { return writeIndex; }
    const std::vector<float>& getBuffer() const noexcept { return buffer; }

    static float clampFeedback (float value) noexcept;

private:
    void applyTime (float ms) noexcept;
    static float flushed (float v) noexcept;

    float maxMs;
    float timeMs = 0.0f;
    float effectiveFeedback = 0.0f;
    float feedback = 0.0f;
    float sampleRate = 0.0f;
    float delaySamples = 0.0f;
    float lastOutput = 0.0f;
    std::int32_t writeIndex = 0;
    std::int32_t length = 0;
    std::vector<float> buffer;
};
// Inline: the echo steps each line once per sample.
inline float DelayLine::flushed (float v) noexcept
{
    // About -400 dB: inaudible, and far enough above the subnormal range that a decaying
    // echo never slows the processor down.
    constexpr float quietest = 1.0e-20f;
    return (v < quietest && v > -quietest) ? 0.0f : v;
}

inline float DelayLine::step (float s) noexcept
{
    if (length <= 0)
        return s;

    // The read position lies delaySamples behind the sample written now: between the sample
    // whole samples back (newer) and the one before it (older). The older one may be the
    // slot about to be overwritten, so it is read first.
    const auto whole = static_cast<std::int32_t> (delaySamples);
    const float fraction = delaySamples - static_cast<float> (whole);

    auto olderIndex = writeIndex - whole - 1;
    if (olderIndex < 0)
        olderIndex += length;
    const float older = buffer[static_cast<std::size_t> (olderIndex)];

    buffer[static_cast<std::size_t> (writeIndex)] = flushed (effectiveFeedback * lastOutput + s);

    auto newerIndex = writeIndex - whole;
    if (newerIndex < 0)
        newerIndex += length;
    const float newer = buffer[static_cast<std::size_t> (newerIndex)];

    const float out = newer + fraction * (older - newer);

    if (++writeIndex >= length)
        writeIndex = 0;
    lastOutput = flushed (out);
    return out;
}
} // namespace mofx
