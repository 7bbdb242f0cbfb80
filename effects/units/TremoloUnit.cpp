/*
 * Multiplies each block by a gain that follows an LFO, worked out once per slice. For each slice,
 * process hands over a pending rate, advances the clock, reads the selected LFO and ramps from the
 * previous gain to the new one. clockMs and lastGain carry over between blocks, so the movement
 * continues across their borders.
 */
#include "effects/units/TremoloUnit.h"

#include "effects/zelp/Primitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace audio
{
void TremoloUnit::setShape (std::int32_t newShape) noexcept
{
    shape.store (std::clamp (newShape, static_cast<std::int32_t> (shapeSquare), static_cast<std::int32_t> (shapeSawtooth)),
                 std::memory_order_relaxed);
    // Each shape has an LFO of its own, so a newly selected one must be given the current rate
    // too.
    rateChanged.store (true, std::memory_order_release);
}

void TremoloUnit::setRate (double hz) noexcept
{
    rate.store (hz, std::memory_order_relaxed);
    rateChanged.store (true, std::memory_order_release);
}

void TremoloUnit::prepare (const UnitSpec& unitSpec)
{
    bankSampleRate = unitSpec.sampleRate;
    clockMs = 0.0;
    lastGain = 1.0;
}

void TremoloUnit::release()
{
    bankSampleRate = 0.0;
    clockMs = 0.0;
    lastGain = 1.0;
}

void TremoloUnit::applyPendingRate() noexcept
{
    // Taking the flag before the values means a setter that runs in between raises it again for
    // the next slice.
    if (! rateChanged.exchange (false, std::memory_order_acquire))
        return;
    const double hz = rate.load (std::memory_order_relaxed);
    switch (shape.load (std::memory_order_relaxed))
    {
        case shapeSquare: square.setRate (hz, clockMs); break;
        case shapeSine: sine.setRate (hz, clockMs); break;
        case shapeTriangle: triangle.setRate (hz, clockMs); break;
        default: sawtooth.setRate (hz, clockMs); break;
    }
}

double TremoloUnit::lfoValue (std::int32_t selected) noexcept
{
    switch (selected)
    {
        case shapeSquare: return square.value (clockMs);
        case shapeSine: return sine.value (clockMs);
        case shapeTriangle: return triangle.value (clockMs);
        default: return sawtooth.value (clockMs);
    }
}

void TremoloUnit::process (BlockHolder& holder)
{
    if (holder.buffer == nullptr || bankSampleRate <= 0.0)
        return;
    auto& buffer = *holder.buffer;
    const int n = buffer.getNumSamples();
    // Read before the loop because getWritePointer lowers the flag. A silent block still moves the
    // clock and lastGain.
    const bool silent = buffer.hasBeenCleared();
    const int channels = buffer.getNumChannels();

    for (int start = 0; start < n; start += sliceLength)
    {
        const int count = std::min (sliceLength, n - start);
        applyPendingRate();
        // Advancing first makes v the LFO value at the slice's end, where the ramp is heading.
        clockMs += count * 1000.0 / bankSampleRate;
        const double v = lfoValue (shape.load (std::memory_order_relaxed));
        const double amount = depth.load (std::memory_order_relaxed);
        // With depth 0.8 and v 0.25 the gain is 0.2 + 0.2 = 0.4, or 0.2 + 0.6 = 0.8 when inverted.
        const double gain = 1.0 - amount + (invert.load (std::memory_order_relaxed) ? 1.0 - v : v) * amount;

        if (! silent)
        {
            const auto from = static_cast<float> (lastGain);
            const bool ramp = static_cast<float> (gain) != from;
            // From 1.0 to 0.5 over 32 samples the step is -0.015625: the first sample is
            // multiplied by 1.0, the last by 0.515625, and the next slice starts at 0.5.
            const double step = (gain - lastGain) / count;
            for (int c = 0; c < channels; ++c)
            {
                float* samples = buffer.getWritePointer (c) + start;
                if (ramp)
                    for (int i = 0; i < count; ++i)
                        samples[i] *= static_cast<float> (lastGain + step * i);
                else if (from == 0.0f)
                    zelp::zeroFloats (samples, count);
                else if (lastGain != 1.0)
                    zelp::multiplyByScalar (samples, from, count);
            }
        }
        lastGain = gain;
    }
}
} // namespace audio
