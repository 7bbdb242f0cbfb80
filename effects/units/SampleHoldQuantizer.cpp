#include "effects/units/SampleHoldQuantizer.h"

#include <algorithm>
#include <cmath>

namespace audio
{
void SampleHoldQuantizer::prepare (std::int32_t channelCount, double rate) noexcept
{
    numChannels = std::clamp (channelCount, 0, ProcessBuffer::maxChannels);
    sampleRate = rate;
    reset();
}

void SampleHoldQuantizer::reset() noexcept
{
    holdPhase = 0.0f;
    std::fill (std::begin (held), std::end (held), 0.0f);
}

void SampleHoldQuantizer::release() noexcept
{
    numChannels = 0;
    sampleRate = 0.0;
    reset();
}

float SampleHoldQuantizer::stepFor (std::int32_t bitCount) noexcept
{
    // Past 32 bits the step would underflow and 1 / step become infinite.
    return static_cast<float> (std::pow (0.5, std::clamp (bitCount, minBits, maxBits)));
}

float SampleHoldQuantizer::quantise (float x, float q) noexcept
{
    const float v = x * (1.0f / q) + 0.5f;
    const float biased = v >= 0.0f ? v + 0.499999985f : v - 0.499999985f;
    return std::nearbyint (biased) * q;
}

void SampleHoldQuantizer::process (const ProcessBuffer& view) noexcept
{
    if (! (sampleRate > 0.0))
        return;
    const std::int32_t channels = std::min (numChannels, view.getNumChannels());
    const std::int32_t n = view.getNumSamples();

    for (std::int32_t start = 0; start < n; start += sliceLength)
    {
        const std::int32_t m = std::min (sliceLength, n - start);
        const float q = stepFor (bits.load (std::memory_order_relaxed));
        float r = static_cast<float> (holdRate.load (std::memory_order_relaxed) / sampleRate);
        if (! (r >= 0.0f))
            r = 0.0f;

        // Every channel starts from the same phase, so the channels take their values
        // at the same samples.
        float phase = holdPhase;
        for (std::int32_t c = 0; c < channels; ++c)
        {
            phase = holdPhase;
            float* row = view.getChannel (c) + start;
            for (std::int32_t i = 0; i < m; ++i)
            {
                phase += r;
                if (phase > 1.0f)
                {
                    // A hold rate above the sample rate takes every sample; capping the
                    // phase keeps it from growing without end.
                    phase = std::min (phase - 1.0f, 1.0f);
                    held[c] = quantise (row[i], q);
                }
                row[i] = held[c];
            }
        }
        holdPhase = phase;
    }
}
} // namespace audio
