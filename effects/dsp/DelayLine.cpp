#include "effects/dsp/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace mofx
{
namespace
{
// About -400 dB: inaudible, and far enough above the subnormal range that a decaying echo
// never slows the processor down.
constexpr float delayLineQuietest = 1.0e-20f;

float delayLineFlushed (float v) noexcept
{
    return (v < delayLineQuietest && v > -delayLineQuietest) ? 0.0f : v;
}
} // namespace

float DelayLine::clampFeedback (float value) noexcept
{
    if (! (value > 0.0f))
        return 0.0f;
    return std::min (value, 0.999f);
}

void DelayLine::setSampleRate (float rate)
{
    if (rate == sampleRate)
        return;
    const auto newLength = static_cast<std::int32_t> (std::trunc (maxMs * rate * 0.001f)) + 1;
    // Whole blocks of 1001 floats, as many as the samples need.
    const auto capacity = static_cast<std::size_t> ((newLength + 999) / 1000) * 1001u;
    if (buffer.size() < capacity)
        buffer.assign (capacity, 0.0f);
    sampleRate = rate;
    length = newLength;
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = length - 1;
    lastOutput = 0.0f;
    setTime (timeMs);
    effectiveFeedback = feedback;
}

void DelayLine::setTime (float ms) noexcept
{
    timeMs = (ms > 0.0f) ? std::min (ms, maxMs) : 0.0f;
    // The longest delay reads the oldest sample the ring holds.
    // Worked out in double, so whole-millisecond times give whole sample counts.
    const auto samples = static_cast<float> (static_cast<double> (sampleRate) * timeMs * 0.001);
    delaySamples = std::min (samples, static_cast<float> (std::max (0, length - 1)));
}

void DelayLine::setFeedback (float value) noexcept
{
    feedback = clampFeedback (value);
    effectiveFeedback = feedback;
}

void DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

float DelayLine::step (float s) noexcept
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

    buffer[static_cast<std::size_t> (writeIndex)] = delayLineFlushed (effectiveFeedback * lastOutput + s);

    auto newerIndex = writeIndex - whole;
    if (newerIndex < 0)
        newerIndex += length;
    const float newer = buffer[static_cast<std::size_t> (newerIndex)];

    const float out = newer + fraction * (older - newer);

    if (++writeIndex >= length)
        writeIndex = 0;
    lastOutput = delayLineFlushed (out);
    return out;
}
} // namespace mofx
