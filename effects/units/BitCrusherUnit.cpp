/*
 * Crushes a stereo block in place and mixes the untouched input back in. For each piece process
 * saves the dry signal, runs the shelf over the rows, lets the quantiser work on the same rows
 * through a view, then blends. The shelf setters store a value and raise shelfChanged, which
 * process takes at the start of a block to redesign the shelf. prepare must have succeeded first,
 * as process does nothing while the sample rate is 0.
 */
#include "effects/units/BitCrusherUnit.h"

#include "effects/units/UnitFilters.h"
#include "effects/zelp/Primitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace audio
{
BitCrusherUnit::BitCrusherUnit() : BusUnit (2), filterMode (unitFilters::currentMode())
{
    shelf.type = zelp::IIRFilterType::HighShelf;
    shelf.order = 2;
    shelf.sampleRate = 44100.0;
    shelf.frequency = quantizer.getHoldRate();
    shelf.q = shelfQ.load();
    shelf.gain = shelfGain.load();
    // Gives the filters taps before the first prepare, at a provisional 44100 Hz; designShelf
    // replaces them at the first block.
    zelp::IIRFilter::design (shelf, filterMode);
    for (auto& filter : filters)
    {
        filter = zelp::IIRFilter::create();
        filter->setup (shelf);
    }
}

BitCrusherUnit::~BitCrusherUnit()
{
    for (auto& filter : filters)
        zelp::IIRFilter::destroy (filter);
}

void BitCrusherUnit::setShelfQ (double q) noexcept
{
    if (std::abs (q - shelfQ.load (std::memory_order_relaxed)) > changeThreshold)
    {
        // The value goes in before the flag is released, so the block that takes the flag reads
        // the new Q.
        shelfQ.store (q, std::memory_order_relaxed);
        shelfChanged.store (true, std::memory_order_release);
    }
}

void BitCrusherUnit::setShelfGain (double gain) noexcept
{
    if (std::abs (gain - shelfGain.load (std::memory_order_relaxed)) > changeThreshold)
    {
        shelfGain.store (gain, std::memory_order_relaxed);
        shelfChanged.store (true, std::memory_order_release);
    }
}

void BitCrusherUnit::setHoldRate (double hz) noexcept
{
    // The shelf sits at the hold rate, so a new rate moves it at the next block too.
    if (std::abs (hz - quantizer.getHoldRate()) > changeThreshold)
    {
        quantizer.setHoldRate (hz);
        shelfChanged.store (true, std::memory_order_release);
    }
}

void BitCrusherUnit::prepare (const UnitSpec& unitSpec)
{
    sampleRate = unitSpec.sampleRate;
    // The size of at least 1 keeps the step of process's loop above 0. A failed allocation is
    // recorded as a sample rate of 0, which turns process off.
    if (! dry.allocate (numChannels, std::max (unitSpec.maxBlockSize, 1)))
        sampleRate = 0.0;
    view.setNumChannels (numChannels);
    quantizer.prepare (numChannels, sampleRate);
    shelfChanged.store (true, std::memory_order_release);
}

void BitCrusherUnit::release()
{
    for (auto& filter : filters)
        filter->reset();
    quantizer.release();
    view.clear();
    dry.free();
    sampleRate = 0.0;
}

void BitCrusherUnit::designShelf() noexcept
{
    shelf.order = 2;
    shelf.sampleRate = sampleRate;
    shelf.frequency = unitFilters::limitFrequency (quantizer.getHoldRate(), sampleRate);
    shelf.q = unitFilters::limitQ (shelfQ.load (std::memory_order_relaxed));
    shelf.gain = shelfGain.load (std::memory_order_relaxed);
    zelp::IIRFilter::design (shelf, filterMode);
    for (auto& filter : filters)
        filter->setup (shelf);
}

void BitCrusherUnit::process (BlockHolder& holder)
{
    auto& buffer = *holder.buffer;
    const std::int32_t channels = std::min (numChannels, buffer.getNumChannels());
    if (! (sampleRate > 0.0) || channels <= 0)
        return;

    // One exchange covers the changes since the last block, so several setter calls cost one
    // design.
    if (shelfChanged.exchange (false, std::memory_order_acquire))
        designShelf();

    const double mixValue = mix.load (std::memory_order_relaxed);
    const auto wet = static_cast<float> (mixValue);
    const auto dryShare = static_cast<float> (1.0 - mixValue);
    const std::int32_t n = buffer.getNumSamples();
    const std::int32_t chunk = dry.getNumSamples();

    for (std::int32_t start = 0; start < n; start += chunk)
    {
        const std::int32_t m = std::min (chunk, n - start);
        float* rows[2] {};
        for (std::int32_t c = 0; c < channels; ++c)
        {
            rows[c] = buffer.getWritePointer (c) + start;
            // Saved first because the filter and the quantiser overwrite the row.
            zelp::copyFloats (dry.getChannel (c), rows[c], m);
            filters[c]->process (rows[c], m);
        }

        view.referTo (rows, channels, m);
        quantizer.process (view);

        for (std::int32_t c = 0; c < channels; ++c)
        {
            // With a mix of 0.25 the output is 0.25 * crushed + 0.75 * dry.
            zelp::multiplyByScalar (rows[c], wet, m);
            zelp::addProductOfScalar (rows[c], dry.getChannel (c), dryShare, m);
        }
    }
}
} // namespace audio
