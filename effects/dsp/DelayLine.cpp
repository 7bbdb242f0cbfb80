#include "effects/dsp/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace mofx
{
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
    applyTime (timeMs);
    effectiveFeedback = feedback;
}

void DelayLine::setTime (float ms) noexcept
{
    // The echo sets its time every sample; a time already held gives the delay it has.
    if (ms != timeMs)
        applyTime (ms);
}

void DelayLine::applyTime (float ms) noexcept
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

} // namespace mofx
