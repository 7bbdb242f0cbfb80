/*
 * Spreads a gain change over many blocks. process turns the distance still to go into both a new
 * gain and a ramp length, and currentGain carries the result into the next block. prepare sets the
 * fraction covered per block; until it has run, that fraction is 1 and a single block goes all the
 * way.
 */
#include "effects/units/GainUnit.h"

#include "effects/zelp/Primitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace audio
{
namespace
{
    // Below this distance the glide has arrived: a gain step of 1e-12 (-240 dB) is far
    // under float resolution, and stopping there keeps the state out of denormals.
    constexpr double gainArrivalDistance = 1.0e-12;
} // namespace

void GainUnit::prepare (const UnitSpec& unitSpec)
{
    const double n = unitSpec.maxBlockSize > 0 ? static_cast<double> (unitSpec.maxBlockSize) : 1.0;
    // The inner quotient is at least 1, so the factor comes to 0.25 at any block size: 2048 gives
    // 2048 / 512 = 4, held to 1.
    rampFactor = 1.0 / (std::min (1.0, n / std::min (n, 512.0)) * 4.0);
}

void GainUnit::process (BlockHolder& holder)
{
    auto& buffer = *holder.buffer;
    const bool isBypassedNow = bypassed.load (std::memory_order_relaxed);
    const double target = isBypassedNow ? 1.0 : targetGain.load (std::memory_order_relaxed);
    if (isBypassedNow && currentGain == 1.0)
        return;

    const int n = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());

    if (target == currentGain)
    {
        if (currentGain != 1.0)
            for (int c = 0; c < channels; ++c)
                zelp::multiplyByScalar (buffer.getWritePointer (c), static_cast<float> (currentGain), n);
        return;
    }

    const double distance = target - currentGain;
    double next = currentGain + distance * rampFactor;
    // Quarter steps alone would only approach the target; landing on it exactly lets the equality
    // test and the bypass return above take effect.
    if (std::abs (target - next) < gainArrivalDistance)
        next = target;
    // From 1.0 towards 0.0 with 512 samples: 128 ramp samples down to 0.75, then 96 down to 0.5625
    // in the next block.
    const int rampLength = std::min (n, static_cast<int> (std::abs (distance) * n * rampFactor));
    const int rest = n - rampLength;

    // Read before the loop, because getWritePointer drops the buffer's cleared flag.
    const bool silent = buffer.hasBeenCleared();
    const auto from = static_cast<float> (currentGain);
    const auto to = static_cast<float> (next);
    for (int c = 0; c < channels; ++c)
    {
        if (rampLength >= 1 && ! silent)
        {
            float* row = buffer.getWritePointer (c);
            if (from != to)
            {
                const double step = (next - currentGain) / rampLength;
                for (int i = 0; i < rampLength; ++i)
                    row[i] *= static_cast<float> (currentGain + step * i);
            }
            else if (from == 0.0f)
            {
                zelp::zeroFloats (row, rampLength);
            }
            else if (currentGain != 1.0)
            {
                zelp::multiplyByScalar (row, from, rampLength);
            }
        }
        if (rest >= 1 && next != 1.0)
            zelp::multiplyByScalar (buffer.getWritePointer (c) + rampLength, to, rest);
    }
    currentGain = next;
}
} // namespace audio
