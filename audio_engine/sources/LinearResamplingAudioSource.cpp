#include "audio_engine/sources/LinearResamplingAudioSource.h"

#include "effects/zelp/Primitives.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorx
{
namespace
{
    // Within this distance of 1 the low-pass stays off, as in JUCE.
    constexpr double filterOffBelow = 0.9999;
    constexpr double filterOffAbove = 1.0001;
    // Input samples a part needs beyond its own span: the taps past its last position.
    constexpr int extraInput = 3;
    constexpr int spareInput = 32;
} // namespace

LinearResamplingAudioSource::LinearResamplingAudioSource (juce::AudioSource* in, int channels)
    : input (in), numChannels (juce::jlimit (1, maxChannels, channels))
{
    jassert (input != nullptr);
    setResamplingRatio (1.0);
}

void LinearResamplingAudioSource::setResamplingRatio (double inputSamplesPerOutputSample)
{
    ratio = juce::jmax (0.0, inputSamplesPerOutputSample);

    // Corner at half the lower of the two rates, Butterworth-shaped (JUCE's createLowPass).
    const double proportionalRate = ratio > 1.0 ? 0.5 / ratio : 0.5 * ratio;
    const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * juce::jmax (0.001, proportionalRate));
    const double nSquared = n * n;
    const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);
    b0 = c1;
    b1 = c1 * 2.0;
    b2 = c1;
    a1 = c1 * 2.0 * (1.0 - nSquared);
    a2 = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared);
}

void LinearResamplingAudioSource::flushBuffers() noexcept
{
    readIndex = 0;
    available = 0;
    phase = 0.0;
    for (int c = 0; c < numChannels; ++c)
        states[static_cast<std::size_t> (c)] = {};
}

void LinearResamplingAudioSource::prepareToPlay (int blockSize, double outputRate)
{
    const int scaledBlockSize = juce::roundToInt (blockSize * ratio);
    input->prepareToPlay (scaledBlockSize, outputRate * ratio);
    buffer.setSize (numChannels, scaledBlockSize + spareInput, false, true);
    flushBuffers();
}

void LinearResamplingAudioSource::releaseResources()
{
    input->releaseResources();
    buffer.setSize (numChannels, 0);
    flushBuffers();
}

int LinearResamplingAudioSource::longestPart() const noexcept
{
    // The longest output stretch whose input fits the buffer: roundToInt (m × ratio) + 3 ≤ capacity.
    const int room = buffer.getNumSamples() - extraInput - 1;
    if (room <= 0)
        return 0;
    if (ratio <= 0.0)
        return room;
    return static_cast<int> (juce::jmin (static_cast<double> (std::numeric_limits<int>::max()), room / ratio));
}

void LinearResamplingAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int longest = longestPart();
    if (longest <= 0)
    {
        // Not prepared: nothing to interpolate from.
        info.clearActiveBufferRegion();
        return;
    }
    const int channels = juce::jmin (numChannels, info.buffer->getNumChannels());
    // The last part reads the input as far as one part for the whole block would have, so a
    // long block leaves the input where a prepared-size one leaves it.
    const int wanted = juce::roundToInt (info.numSamples * ratio) + extraInput;
    int consumed = 0;
    for (int done = 0; done < info.numSamples;)
    {
        const int part = juce::jmin (info.numSamples - done, longest);
        int needed = juce::roundToInt (part * ratio) + extraInput;
        if (done + part == info.numSamples)
            needed = juce::jlimit (needed, buffer.getNumSamples(), wanted - consumed);
        consumed += renderPart (*info.buffer, info.startSample + done, part, channels, needed);
        done += part;
    }
}

int LinearResamplingAudioSource::renderPart (juce::AudioBuffer<float>& out, int start, int numSamples, int channels, int neededInput)
{
    float* rows[maxChannels] {};
    int used = 0;
    if (! renderInPlace (out, start, numSamples, channels, neededInput))
    {
        fetchInput (neededInput, channels);
        for (int c = 0; c < channels; ++c)
            rows[c] = out.getWritePointer (c, start);
        used = interpolate (rows, numSamples, channels);
    }
    else
    {
        for (int c = 0; c < channels; ++c)
            rows[c] = out.getWritePointer (c, start);
        used = numSamples;
    }

    if (ratio < filterOffBelow)
        filter (rows, numSamples, channels);
    else if (ratio <= filterOffAbove)
        keepFilterPrimed (rows, numSamples, channels);
    return used;
}

bool LinearResamplingAudioSource::renderInPlace (juce::AudioBuffer<float>& out, int start, int numSamples, int channels, int neededInput)
{
    // At ratio 1 on a whole sample the part is the input itself, shifted by the few samples
    // held back for the taps. The input renders straight into the output, which then moves
    // up by those few: the same samples and the same input requests as through the buffer,
    // without the buffer's cache traffic.
    const int held = available;
    const int count = neededInput - held;
    if (ratio != 1.0 || phase != 0.0 || channels != numChannels || out.getNumChannels() != numChannels || held > maxHeld || held > numSamples
        || count <= 0 || count > numSamples || neededInput < numSamples || neededInput > buffer.getNumSamples())
        return false;

    float kept[maxChannels][maxHeld];
    for (int c = 0; c < channels; ++c)
        zelp::copyFloats (kept[c], buffer.getReadPointer (c) + readIndex, held);
    input->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, start, count));
    const int ahead = neededInput - numSamples; // input samples past the part, kept for the next
    for (int c = 0; c < channels; ++c)
    {
        float* row = out.getWritePointer (c, start);
        zelp::copyFloats (buffer.getWritePointer (c), row + (count - ahead), ahead);
        zelp::moveFloats (row + held, row, numSamples - held);
        zelp::copyFloats (row, kept[c], held);
    }
    readIndex = 0;
    available = ahead;
    return true;
}

void LinearResamplingAudioSource::fetchInput (int needed, int channels)
{
    if (available >= needed)
        return;
    if (readIndex > 0)
    {
        // Only the few samples the last part left over move to the front.
        for (int c = 0; c < numChannels; ++c)
            zelp::moveFloats (buffer.getWritePointer (c), buffer.getReadPointer (c) + readIndex, available);
        readIndex = 0;
    }
    const int count = needed - available;
    input->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer.getBuffer(), available, count));

    if (ratio > filterOffAbove)
    {
        // Down-sampling: the low-pass runs on the input, before anything can alias.
        float* rows[maxChannels] {};
        for (int c = 0; c < channels; ++c)
            rows[c] = buffer.getWritePointer (c) + available;
        filter (rows, count, channels);
    }
    available += count;
}

int LinearResamplingAudioSource::interpolate (float* const* out, int numSamples, int channels) noexcept
{
    // Within a part the position steps in 32.32 fixed point: an integer add per sample and
    // no conversions on the way to the index. Across parts it is carried in double, so the
    // fixed-point rounding (under 2^-32 of a sample per step) never accumulates.
    constexpr double unit = 4294967296.0;
    const double start = phase;
    if (ratio == 1.0 && start == 0.0)
    {
        // Every position falls on an input sample: the interpolation would give it back.
        for (int c = 0; c < channels; ++c)
            zelp::copyFloats (out[c], buffer.getReadPointer (c) + readIndex, numSamples);
        readIndex += numSamples;
        available -= numSamples;
        return numSamples;
    }
    const auto first = static_cast<std::uint64_t> (start * unit);
    const auto step = static_cast<std::uint64_t> (ratio * unit + 0.5);
    constexpr float fraction = 1.0f / 4294967296.0f;

    for (int c = 0; c < channels; c += 2)
    {
        const float* left = buffer.getReadPointer (c) + readIndex;
        float* toLeft = out[c];
        auto position = first;
        if (c + 1 < channels)
        {
            // Two channels share the position arithmetic.
            const float* right = buffer.getReadPointer (c + 1) + readIndex;
            float* toRight = out[c + 1];
            for (int i = 0; i < numSamples; ++i, position += step)
            {
                const auto k = static_cast<std::size_t> (position >> 32);
                const float alpha = static_cast<float> (static_cast<std::uint32_t> (position)) * fraction;
                toLeft[i] = left[k] + alpha * (left[k + 1] - left[k]);
                toRight[i] = right[k] + alpha * (right[k + 1] - right[k]);
            }
        }
        else
        {
            for (int i = 0; i < numSamples; ++i, position += step)
            {
                const auto k = static_cast<std::size_t> (position >> 32);
                const float alpha = static_cast<float> (static_cast<std::uint32_t> (position)) * fraction;
                toLeft[i] = left[k] + alpha * (left[k + 1] - left[k]);
            }
        }
    }

    const double end = start + static_cast<double> (numSamples) * ratio;
    const int used = static_cast<int> (end);
    readIndex += used;
    available -= used;
    phase = end - static_cast<double> (used);
    return used;
}

void LinearResamplingAudioSource::filter (float* const* rows, int numSamples, int channels) noexcept
{
    int c = 0;
    // Two channels at once: their recursions are independent, so the processor overlaps them.
    for (; c + 1 < channels; c += 2)
        filterPair (rows[c], rows[c + 1], numSamples, states[static_cast<std::size_t> (c)], states[static_cast<std::size_t> (c + 1)]);
    for (; c < channels; ++c)
        filterPair (rows[c], nullptr, numSamples, states[static_cast<std::size_t> (c)], states[static_cast<std::size_t> (c)]);
}

void LinearResamplingAudioSource::filterPair (float* left, float* right, int numSamples, FilterState& l, FilterState& r) const noexcept
{
    // JUCE's filter step, with the output history applied last so that only the latest
    // output's term lies on the path from one sample to the next, and the two channels kept
    // side by side in arrays so the compiler runs them as one vector. JUCE zeroes outputs
    // within ±1e-8 inside the recursion; here they are zeroed on the way out, off that path,
    // and a history that has died away is cleared once per part, which keeps the tail from
    // turning denormal just the same. A lone channel runs in both lanes, over the same row
    // from the same history.
    const int lanes = right != nullptr ? 2 : 1;
    float* rows[2] { left, right != nullptr ? right : left };
    double x1[2] { l.x1, r.x1 }, x2[2] { l.x2, r.x2 }, y1[2] { l.y1, r.y1 }, y2[2] { l.y2, r.y2 };
    for (int i = 0; i < numSamples; ++i)
    {
        const double in[2] { rows[0][i], rows[1][i] };
        double kept[2];
        for (int k = 0; k < 2; ++k)
        {
            const double out = b0 * in[k] + b1 * x1[k] + b2 * x2[k] - a2 * y2[k] - a1 * y1[k];
            x2[k] = x1[k];
            x1[k] = in[k];
            y2[k] = y1[k];
            y1[k] = out;
            kept[k] = std::abs (out) > 1.0e-8 ? out : 0.0;
        }
        rows[0][i] = static_cast<float> (kept[0]);
        rows[1][i] = static_cast<float> (kept[1]);
    }

    FilterState* histories[2] { &l, &r };
    for (int k = 0; k < lanes; ++k)
    {
        const bool diedAway = std::abs (x1[k]) <= 1.0e-8 && std::abs (x2[k]) <= 1.0e-8 && std::abs (y1[k]) <= 1.0e-8 && std::abs (y2[k]) <= 1.0e-8;
        *histories[k] = diedAway ? FilterState {} : FilterState { x1[k], x2[k], y1[k], y2[k] };
    }
}

void LinearResamplingAudioSource::keepFilterPrimed (float* const* out, int numSamples, int channels) noexcept
{
    // The filter is off, but its history follows the output so that a ratio change that
    // switches it on starts without a step.
    if (numSamples <= 0)
        return;
    for (int c = 0; c < channels; ++c)
    {
        const float* last = out[c] + numSamples - 1;
        auto& s = states[static_cast<std::size_t> (c)];
        if (numSamples > 1)
        {
            s.y2 = s.x2 = last[-1];
        }
        else
        {
            s.y2 = s.y1;
            s.x2 = s.x1;
        }
        s.y1 = s.x1 = *last;
    }
}
} // namespace vorx
