/*
 * Generates noise per channel in a work row, filters it there and mixes it onto the scaled input.
 * Setters only store atomics and raise bandChanged; the filters themselves are touched by process,
 * which redesigns the band at the start of a block. sampleRate doubles as the ready flag: at 0,
 * process leaves the buffer as it is.
 */
#include "effects/units/NoiseUnit.h"

#include "effects/units/UnitFilters.h"
#include "effects/zelp/Primitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace audio
{
NoiseUnit::NoiseUnit (std::optional<std::uint32_t> seed) : BusUnit (2), filterMode (unitFilters::currentMode())
{
    zelp::UniformNoiseGeneratorDesc uniform (0.0f, 1.0f);
    uniform.seed = seed;

    band.type = zelp::IIRFilterType::BandPass;
    band.order = 2;
    band.sampleRate = 44100.0;
    band.frequency = bandFrequency.load();
    band.q = bandQ.load();
    // A provisional design at 44100 Hz so the filters can be set up; bandChanged starts out true,
    // so the first processed block replaces it with one for the real rate.
    zelp::IIRFilter::design (band, filterMode);

    for (std::int32_t c = 0; c < numChannels; ++c)
    {
        generators[c] = zelp::NoiseGenerator::create (&uniform);
        generators[c]->setup (uniform);
        filters[c] = zelp::IIRFilter::create();
        filters[c]->setup (band);
    }
}

NoiseUnit::~NoiseUnit()
{
    for (std::int32_t c = 0; c < numChannels; ++c)
    {
        zelp::NoiseGenerator::destroy (generators[c]);
        zelp::IIRFilter::destroy (filters[c]);
    }
}

void NoiseUnit::storeIfChanged (std::atomic<double>& field, double value, std::atomic<bool>& flag) noexcept
{
    // NaN fails this comparison and is ignored. The value is stored before the flag is released,
    // so a block that sees the flag also sees the value.
    if (std::abs (value - field.load (std::memory_order_relaxed)) > changeThreshold)
    {
        field.store (value, std::memory_order_relaxed);
        flag.store (true, std::memory_order_release);
    }
}

void NoiseUnit::setBandFrequency (double hz) noexcept { storeIfChanged (bandFrequency, hz, bandChanged); }
void NoiseUnit::setBandQ (double q) noexcept { storeIfChanged (bandQ, q, bandChanged); }
void NoiseUnit::setNoiseLevel (double level) noexcept { storeIfChanged (noiseLevel, level, bandChanged); }

void NoiseUnit::prepare (const UnitSpec& unitSpec)
{
    sampleRate = unitSpec.sampleRate;
    // At least one sample, because process advances by this length and would not move on with 0.
    if (work.allocate (numChannels, std::max (unitSpec.maxBlockSize, 1)))
    {
        for (std::int32_t c = 0; c < numChannels; ++c)
            zelp::zeroFloats (work.getChannel (c), work.getNumSamples());
    }
    else
    {
        sampleRate = 0.0;
    }
    // A new rate needs a new design; the band's delay line carries on.
    bandChanged.store (true, std::memory_order_release);
}

void NoiseUnit::release()
{
    for (auto& filter : filters)
        filter->reset();
    work.free();
    bandChanged.store (true, std::memory_order_release);
    // Makes process return before it could reach the freed work rows.
    sampleRate = 0.0;
}

void NoiseUnit::designBand() noexcept
{
    band.order = 2;
    band.sampleRate = sampleRate;
    // Only the descriptor receives the limited values. The atomics keep what was asked for, so a
    // later, higher rate can use the full frequency again.
    band.frequency = unitFilters::limitFrequency (bandFrequency.load (std::memory_order_relaxed), sampleRate);
    band.q = unitFilters::limitQ (bandQ.load (std::memory_order_relaxed));
    zelp::IIRFilter::design (band, filterMode);
    for (auto& filter : filters)
        filter->setup (band);
}

void NoiseUnit::process (BlockHolder& holder)
{
    auto& buffer = *holder.buffer;
    const std::int32_t channels = std::min (numChannels, buffer.getNumChannels());
    if (! (sampleRate > 0.0) || channels <= 0)
        return;

    // Comes after the early return, so a change made while unprepared is not lost. Clearing the
    // flag before reading the values means a setter that runs during the design triggers another
    // one in the next block.
    if (bandChanged.exchange (false, std::memory_order_acquire))
        designBand();

    const double dry = dryLevel.load (std::memory_order_relaxed);
    const auto noiseScale = static_cast<float> (noiseLevel.load (std::memory_order_relaxed) * noiseGain.load (std::memory_order_relaxed));
    const std::int32_t n = buffer.getNumSamples();
    const std::int32_t chunk = work.getNumSamples();

    for (std::int32_t c = 0; c < channels; ++c)
    {
        float* row = buffer.getWritePointer (c);
        float* noise = work.getChannel (c);
        // Blocks longer than prepared for are split: 1200 samples with a work row of 512 run as
        // 512, 512 and 176.
        for (std::int32_t start = 0; start < n; start += chunk)
        {
            const std::int32_t m = std::min (chunk, n - start);
            // Clearing instead of multiplying by 0 also removes infinities and NaN from the input.
            if (dry > 0.0)
                zelp::multiplyByScalar (row + start, static_cast<float> (dry), m);
            else
                zelp::zeroFloats (row + start, m);
            // The noise averages 0.5, not 0; the band-pass takes out that constant part before the
            // mix.
            generators[c]->generate (noise, m);
            filters[c]->process (noise, m);
            zelp::addProductOfScalar (row + start, noise, noiseScale, m);
        }
    }
}
} // namespace audio
