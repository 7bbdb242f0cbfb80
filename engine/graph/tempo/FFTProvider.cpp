/*
 * Audio enters a two-row ring through pushBlock, and computeSpectrum turns its newest left samples
 * into magnitudes that getSpectrum hands to readers. prepareFFT must come first: with zero
 * capacity or too little fill, the audio calls return without effect. Position and fill describe
 * both rows at once, and copyNewest undoes the wrap for the spectrum and for readSamples alike.
 */
#include "engine/graph/tempo/FFTProvider.h"

#include "effects/zelp/Primitives.h"

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
FFTProvider::~FFTProvider() = default;

void FFTProvider::prepareFFT (double sampleRate)
{
    // At 48 kHz this is 614,400 samples; the lower bound below keeps room for the 2,049 samples
    // computeSpectrum waits for.
    const auto ringSamples = static_cast<std::int32_t> (std::trunc (sampleRate * 12800.0 / 1000.0));
    // Stays zero if the allocation fails, which makes pushBlock return early.
    capacity = 0;
    writePosition = fill = 0;
    if (ring.allocate (2, std::max (ringSamples, spectrumSize + 1)))
        capacity = ring.getNumSamples();
    readBuffer.allocate (2, spectrumSize);
    // Order 11 means 2^11 = 2,048 points and must match spectrumSize.
    transform = std::make_unique<SpectrumTransform> (11);
    for (auto& value : magnitudes)
        value.store (0.0f, std::memory_order_relaxed);
    scratch.fill (0.0f);
}

void FFTProvider::pushBlock (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();
    if (capacity == 0 || channels == 0 || n <= 0)
        return;
    // Of a block longer than the ring only the newest capacity samples are written.
    const auto kept = std::min (n, capacity);
    const auto skipped = n - kept;
    for (std::int32_t c = 0; c < 2; ++c)
    {
        // A mono block fills both rows from its one channel.
        const auto* source = buffer.getReadPointer (std::min (c, channels - 1)) + skipped;
        auto* row = ring.getChannel (c);
        // With capacity 10, position 8 and 5 samples, 2 go to the end, 3 to the start, and the
        // position becomes 3.
        const auto first = std::min (kept, capacity - writePosition);
        zelp::copyFloats (row + writePosition, source, first);
        zelp::copyFloats (row, source + first, kept - first);
    }
    writePosition = (writePosition + kept) % capacity;
    fill = std::min (capacity, fill + kept);
}

void FFTProvider::computeSpectrum() noexcept
{
    if (transform == nullptr || fill < spectrumSize + 1)
        return;
    copyNewest (readBuffer.getChannel (0), spectrumSize, 0);
    transform->magnitudes (readBuffer.getChannel (0), scratch.data(), false);
    // Audio thread to display readers: one relaxed store per bin, no lock.
    for (std::int32_t k = 0; k < binCount; ++k)
        magnitudes[static_cast<size_t> (k)].store (scratch[static_cast<size_t> (k)], std::memory_order_relaxed);
}

std::int32_t FFTProvider::getSpectrum (float* out, std::int32_t count, float smoothing) const noexcept
{
    const auto b = std::clamp (count, 0, binCount);
    // Without smoothing out is only written; otherwise its old values are an input, so the caller
    // must keep the array between calls.
    if (smoothing == 0.0f)
    {
        for (std::int32_t k = 0; k < b; ++k)
            out[k] = magnitudes[static_cast<size_t> (k)].load (std::memory_order_relaxed);
        return binCount;
    }

    auto lowest = INFINITY, highest = -INFINITY;
    for (std::int32_t k = 0; k < b; ++k)
    {
        out[k] = smoothing * out[k] + (1.0f - smoothing) * magnitudes[static_cast<size_t> (k)].load (std::memory_order_relaxed);
        lowest = std::min (lowest, out[k]);
        highest = std::max (highest, out[k]);
    }
    // An infinity would survive every later smoothing step, so one such bin clears all b values.
    if (b > 0 && (lowest == -INFINITY || highest == INFINITY))
        std::fill (out, out + b, 0.0f);
    return binCount;
}

void FFTProvider::readSamples (float* out, std::int32_t count, std::int32_t channel) const noexcept
{
    if (count <= 0)
        return;
    // An unknown channel counts as holding nothing and reads as zeros.
    const auto held = channel >= 0 && channel < 2 ? std::min (count, fill) : 0;
    copyNewest (out, held, channel);
    std::fill (out + held, out + count, 0.0f);
}

void FFTProvider::copyNewest (float* out, std::int32_t n, std::int32_t channel) const noexcept
{
    if (n <= 0)
        return;
    const auto* row = ring.getChannel (channel);
    // Adding capacity keeps the dividend from going negative: position 3, n 5 and capacity 10
    // start at 8. An empty ring has returned above, before the modulo by zero.
    const auto start = (writePosition - n + capacity) % capacity;
    const auto first = std::min (n, capacity - start);
    zelp::copyFloats (out, row + start, first);
    zelp::copyFloats (out + first, row, n - first);
}

void FFTProvider::releaseFFT()
{
    ring.free();
    capacity = writePosition = fill = 0;
    readBuffer.free();
    transform.reset();
    scratch.fill (0.0f);
}
} // namespace quelbrane_engine
