/*
 * Turns stereo device audio into the mono 16-bit stream that goes to the module. prepare sizes the
 * buffers and sets the resampling ratio for the device's rate; after that each processBlock
 * resamples into work, folds both channels into channel 0, applies the gain in place and converts
 * into samples for sendAudio. The Resampler carries unread input, a fractional read position and
 * filter history from one block to the next, so blocks must reach it in order, and preparing it
 * starts a new stream.
 */
#include "remote/plov/PlovAudioThread.h"

#include "effects/zelp/Primitives.h"

#include <cmath>

namespace plov
{
using PlovAudioThread = RemoteDeviceModule::Impl::PlovAudioThread;

PlovAudioThread::PlovAudioThread (Impl& moduleToUse)
    : vorx::BufferingAudioSinkThread ("PlovAudioThread", 2, 16384, 2, inputBlockSize, 9),
      module (moduleToUse),
      work (2, inputBlockSize + 1),
      samples (2 * (inputBlockSize + 1))
{
    juce::BigInteger channels;
    channels.setRange (0, 2, true);
    setInputChannels (channels);
    // No sample rate is known yet, so the ratio stays at its initial 1 and the buffers are sized
    // for 128 samples in, 128 out.
    resampler.prepare (2, inputBlockSize, inputBlockSize + 1);
}

PlovAudioThread::~PlovAudioThread()
{
    // The loop has to end here: processBlock uses work, samples and resampler, which are destroyed
    // before the base destructor runs.
    stopLoop();
}

void PlovAudioThread::prepare (double sampleRate, int blockSize)
{
    vorx::BufferingAudioSinkThread::prepare (sampleRate, blockSize);
    // At 48,000 Hz this is 128 × 44,100 / 48,000 = 117.6, rounded to 118, and the buffers get 119.
    workLength = juce::roundToInt (inputBlockSize * deviceRate / sampleRate);
    work.setSize (2, workLength + 1, false, true);
    samples.assign ((size_t) (2 * (workLength + 1)), 0);
    resampler.prepare (2, inputBlockSize, workLength + 1);
    // The ratio counts input samples per output sample: 48,000 / 44,100 is about 1.088, so above 1
    // the rate is being reduced.
    resampler.setRatio (std::max (0.0, sampleRate / deviceRate));
}

void PlovAudioThread::processBlock (const juce::AudioBuffer<float>& block)
{
    auto& out = work.getBuffer();
    const int n = resampler.process (block, out);
    // Also keeps n at 1 or more for the division in the gain ramp.
    if (n <= 0)
        return;

    auto* mono = work.getWritePointer (0);
    // A plain sum without halving: 0.25 on both channels becomes 0.5.
    juce::FloatVectorOperations::add (mono, work.getReadPointer (1), n);

    // Read once, so a setGain during the block takes effect at the next one.
    const float target = targetGain.load();
    if (currentGain == target)
    {
        if (target == 0.0f)
            juce::FloatVectorOperations::clear (mono, n);
        else if (target != 1.0f)
            juce::FloatVectorOperations::multiply (mono, target, n);
    }
    else
    {
        // From 1 to 0 over four samples the factors are 1, 0.75, 0.5 and 0.25; the next block then
        // starts at exactly 0. Assigning target below, rather than adding up steps, is what lets
        // the equality test above succeed.
        const float step = (target - currentGain) / (float) n;
        for (int i = 0; i < n; ++i)
            mono[i] *= currentGain + (float) i * step;
        currentGain = target;
    }

    zelp::floatToInt16 (samples.data(), mono, n);
    module.sendAudio (samples.data(), n);
}

//==============================================================================
void PlovAudioThread::Resampler::prepare (int channels, int maxInput, int maxOutput)
{
    // Kept between blocks: at most the two samples the interpolation straddles, plus a block.
    pending.setSize (channels, maxInput + 4, false, true);
    juce::ignoreUnused (maxOutput);
    // Forgets the previous stream's leftovers and filter history. The ratio and coefficients are
    // kept.
    pendingCount = 0;
    carriedPosition = 0;
    subSampleOffset = 0.0;
    filterStates.assign ((size_t) channels, {});
}

void PlovAudioThread::Resampler::setRatio (double newRatio)
{
    ratio = newRatio;
    // Cutoff as a fraction of the rate the filter runs at, in both cases half the lower of the two
    // rates. From 48,000 Hz it is 0.459 of the input rate, or 22,050 Hz; from 22,050 Hz it is 0.25
    // of the output rate, or 11,025 Hz.
    const double rate = ratio > 1.0 ? 0.5 / ratio : 0.5 * ratio;
    const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * std::max (0.001, rate));
    const double nSquared = n * n;
    // Butterworth low-pass by the bilinear transform, scaled so that a constant signal passes with
    // gain 1. The lower limit of 0.001 above keeps the tangent off zero.
    const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + nSquared);
    coefficients[0] = c1;
    coefficients[1] = c1 * 2.0;
    coefficients[2] = c1;
    coefficients[3] = 1.0;
    coefficients[4] = c1 * 2.0 * (1.0 - nSquared);
    coefficients[5] = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + nSquared);
}

// Filters in place. The state holds the last two inputs and outputs, so consecutive blocks join
// without a break; each channel needs its own.
void PlovAudioThread::Resampler::applyFilter (float* data, int count, FilterState& state) const noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const double in = data[i];
        const double out = coefficients[0] * in + coefficients[1] * state.x1 + coefficients[2] * state.x2
                           - coefficients[4] * state.y1 - coefficients[5] * state.y2;
        state.x2 = state.x1;
        state.x1 = in;
        state.y2 = state.y1;
        state.y1 = out;
        data[i] = (float) out;
    }
}

int PlovAudioThread::Resampler::process (const juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& out)
{
    const int channels = std::min ({ block.getNumChannels(), out.getNumChannels(), pending.getNumChannels() });
    const int input = std::min (block.getNumSamples(), pending.getNumSamples() - pendingCount);
    const int room = out.getNumSamples();

    if (ratio == 1.0)
    {
        const int count = std::min (input, room);
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, 0, block, c, 0, count);
        return count;
    }

    for (int c = 0; c < channels; ++c)
    {
        auto* row = pending.getWritePointer (c);
        // New input goes behind the kept samples, and the filter below covers that part alone, as
        // the kept samples were filtered in their own block.
        std::copy_n (block.getReadPointer (c), input, row + pendingCount);
        // Reducing the rate: the low-pass goes on the input.
        if (ratio > 1.0001)
            applyFilter (row + pendingCount, input, filterStates[(size_t) c]);
    }
    pendingCount += input;

    // Output sample k lies between pending[pos] and pending[pos + 1], both needed.
    int pos = carriedPosition;
    int written = 0;
    // At ratio 1.5 with four samples pending, outputs are read at positions 0 and 1.5; the next,
    // 3, would need a fifth sample. The loop stops with pos at 3, and that last sample is kept for
    // the next block.
    while (written < room && pos + 1 < pendingCount)
    {
        const auto alpha = (float) subSampleOffset;
        for (int c = 0; c < channels; ++c)
        {
            const auto* row = pending.getReadPointer (c);
            out.setSample (c, written, row[pos] + alpha * (row[pos + 1] - row[pos]));
        }
        ++written;
        subSampleOffset += ratio;
        while (subSampleOffset >= 1.0)
        {
            ++pos;
            subSampleOffset -= 1.0;
        }
    }

    // Keeps what the next output still reads.
    const int consumed = std::min (pos, pendingCount);
    for (int c = 0; c < channels; ++c)
    {
        auto* row = pending.getWritePointer (c);
        std::move (row + consumed, row + pendingCount, row);
    }
    // At ratio 2.5 with four samples pending, pos ends at 5: all four are dropped and the next
    // block is read from index 1.
    pendingCount -= consumed;
    // A ratio above 2 can step past the input it has: the rest is skipped next time.
    carriedPosition = pos - consumed;

    // Raising the rate: the low-pass goes on the output.
    if (ratio < 0.9999)
        for (int c = 0; c < channels; ++c)
            applyFilter (out.getWritePointer (c), written, filterStates[(size_t) c]);
    return written;
}
} // namespace plov
