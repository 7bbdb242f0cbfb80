/*
 * Splits audio into low, mid and high bands with a tree of crossover filters and adds them back
 * with ramped gains. setCrossovers designs one set of coefficients per stage and gives it to every
 * channel's filter, while each filter holds its own delay line. process decides which bands and
 * stages are needed, then has splitChannel fill the band buffers piece by piece and clear the
 * input, and sums the bands into the space left. Start gains and idle marks carry over from block
 * to block, and nothing is processed until prepare has made the band buffers.
 */
#include "audio_engine/processors/IsolatorBandSplit.h"

#include "audio_engine/processors/GainRamp.h"

#include <algorithm>

namespace vorx
{
namespace
{
    // Butterworth designs need a corner strictly inside (0, rate / 2).
    constexpr double crossoverLowestHz = 1.0;
    // Stays a little below the 0.5 at which a design would break down.
    constexpr double crossoverHighestFraction = 0.49;
    // Fourth order in two equal second-order sections: the cascade layout that only the
    // design mode 1 builds, asked for by mode so that both back ends split alike.
    constexpr std::int32_t crossoverOrder = 4;
    constexpr std::int32_t crossoverDesignMode = 1;

    // The negated test also catches NaN, which becomes the lowest corner. At a rate of 44100, a
    // request for 30000 Hz is lowered to 21609 Hz.
    double crossoverFrequency (double hz, double rate) noexcept
    {
        if (! (hz >= crossoverLowestHz))
            hz = crossoverLowestHz;
        return std::min (hz, crossoverHighestFraction * rate);
    }

    zelp::IIRBandCutDesc designCrossover (std::int32_t type, double hz, double rate) noexcept
    {
        zelp::IIRBandCutDesc desc;
        desc.type = type;
        desc.order = crossoverOrder;
        desc.biquad = true;
        desc.sampleRate = rate;
        desc.frequency = hz;
        zelp::IIRFilter::design (desc, crossoverDesignMode);
        return desc;
    }

    /** A Linkwitz-Riley low-pass and high-pass at one corner add up to the second-order
        all-pass whose numerator is their section's denominator reversed. */
    zelp::IIRFilterDesc crossoverAllPass (const zelp::IIRFilterDesc& lowPass) noexcept
    {
        // The taps hold three numerator values followed by three denominator values. A denominator
        // of 1, -0.5, 0.2 gives the taps 0.2, -0.5, 1, 1, -0.5, 0.2. Since both low-pass sections
        // are equal, reading the first is enough.
        zelp::IIRFilterDesc desc;
        desc.order = 2;
        desc.numTaps = 6;
        const double* denominator = lowPass.taps + 3;
        for (int i = 0; i < 3; ++i)
        {
            desc.taps[i] = denominator[2 - i];
            desc.taps[3 + i] = denominator[i];
        }
        return desc;
    }

    // Serves only the constructor's first design; the owner sets its real rate through
    // setCrossovers.
    constexpr double bandSplitDefaultRate = 44100.0;
} // namespace

IsolatorBandSplit::IsolatorBandSplit (int channels) : numChannels (std::max (0, channels))
{
    // Filters lie channel by channel, five stages each, which is the layout filter() indexes:
    // stage 2 of channel 1 is at 1 x 5 + 2 = 7.
    for (int i = 0; i < numChannels * numStages; ++i)
        filters.push_back (zelp::IIRFilter::create());
    // Marking all stages idle makes each one reset when a band first needs it.
    stageIdle.fill (true);
    setCrossovers (250.0, 4800.0, bandSplitDefaultRate);
}

void IsolatorBandSplit::setCrossovers (double lowHz, double highHz, double sampleRate) noexcept
{
    // A rate that is zero, negative or NaN keeps the earlier design and corner values.
    if (! (sampleRate > 0.0))
        return;
    lowCrossover = crossoverFrequency (lowHz, sampleRate);
    highCrossover = crossoverFrequency (highHz, sampleRate);

    setStages (lowCrossoverLowPass, designCrossover (zelp::IIRFilterType::LowPass, lowCrossover, sampleRate));
    setStages (lowCrossoverHighPass, designCrossover (zelp::IIRFilterType::HighPass, lowCrossover, sampleRate));
    // Kept in a variable because the all-pass must be derived from this very low-pass; any other
    // corner would put the low band out of phase with the other two.
    const auto highLowPass = designCrossover (zelp::IIRFilterType::LowPass, highCrossover, sampleRate);
    setStages (highCrossoverLowPass, highLowPass);
    setStages (highCrossoverHighPass, designCrossover (zelp::IIRFilterType::HighPass, highCrossover, sampleRate));
    setStages (highCrossoverAllPass, crossoverAllPass (highLowPass));
}

void IsolatorBandSplit::setStages (Stage stage, const zelp::IIRFilterDesc& desc) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        filter (c, stage).setup (desc);
}

void IsolatorBandSplit::resetStages (Stage stage) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        filter (c, stage).reset();
}

void IsolatorBandSplit::prepare (int maximumBlockSize)
{
    // Dropping the old buffers first leaves exactly one per band after the loop, even when prepare
    // is called again.
    release();
    // At least 1, because isPrepared tests for a positive capacity and the loop in process
    // advances by it.
    blockCapacity = std::max (1, maximumBlockSize);
    for (int b = 0; b < numBands; ++b)
        bandBuffers.emplace_back (numChannels, blockCapacity);
    reset();
}

void IsolatorBandSplit::release()
{
    bandBuffers.clear();
    blockCapacity = 0;
}

void IsolatorBandSplit::reset() noexcept
{
    // Start gains and idle marks are left as they are.
    for (auto& f : filters)
        f->reset();
}

void IsolatorBandSplit::setStartGain (int band, float gain) noexcept
{
    if (juce::isPositiveAndBelow (band, numBands))
        startGains[static_cast<size_t> (band)] = gain;
}

void IsolatorBandSplit::splitChannel (juce::AudioBuffer<float>& buffer, int c, int offset, int length, const bool* bandActive) noexcept
{
    auto& low = bandBuffers[0];
    auto& mid = bandBuffers[1];
    auto& high = bandBuffers[2];
    if (bandActive[0])
    {
        low.copyFrom (c, 0, buffer, c, offset, length);
        filter (c, lowCrossoverLowPass).process (low.getWritePointer (c), length);
        filter (c, highCrossoverAllPass).process (low.getWritePointer (c), length);
    }
    if (bandActive[1] || bandActive[2])
    {
        // The mid buffer first holds everything above the low crossover, even when only the high
        // band is wanted.
        mid.copyFrom (c, 0, buffer, c, offset, length);
        filter (c, lowCrossoverHighPass).process (mid.getWritePointer (c), length);
        if (bandActive[2])
        {
            // Must be copied before the mid low-pass below runs in place, or the high band would
            // lose its content.
            high.copyFrom (c, 0, mid, c, 0, length);
            filter (c, highCrossoverHighPass).process (high.getWritePointer (c), length);
        }
        if (bandActive[1])
            filter (c, highCrossoverLowPass).process (mid.getWritePointer (c), length);
    }
    // The input now lives in the band buffers, so the range is emptied for process to add the
    // bands into. With no band active this leaves silence.
    buffer.clear (c, offset, length);
}

void IsolatorBandSplit::process (juce::AudioBuffer<float>& buffer, const float* targetGains) noexcept
{
    const int blockLength = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());
    if (blockLength == 0 || ! isPrepared())
        return;

    bool bandActive[numBands];
    // Both ends must be 0 to skip a band: one fading to 0 still runs for this block and stops in
    // the next.
    for (int b = 0; b < numBands; ++b)
        bandActive[b] = ! (startGains[static_cast<size_t> (b)] == 0.0f && targetGains[b] == 0.0f);

    // A stage coming back must not replay the delay line it stopped with.
    const bool stageActive[numStages] = { bandActive[0], bandActive[0], bandActive[1] || bandActive[2], bandActive[1], bandActive[2] };
    // The entries of stageActive follow the order of the Stage enum. If mid is silent while high
    // plays, the shared high-pass keeps running and only the mid low-pass goes idle, to be reset
    // when mid returns.
    for (int s = 0; s < numStages; ++s)
    {
        const auto i = static_cast<size_t> (s);
        if (stageActive[s] && stageIdle[i])
            resetStages (static_cast<Stage> (s));
        stageIdle[i] = ! stageActive[s];
    }

    for (int offset = 0; offset < blockLength; offset += blockCapacity)
    {
        // With a capacity of 512, a block of 1200 samples runs as 512, 512 and 176. The filters
        // carry their state from piece to piece.
        const int length = std::min (blockCapacity, blockLength - offset);
        for (int c = 0; c < channels; ++c)
        {
            splitChannel (buffer, c, offset, length, bandActive);
            float* out = buffer.getWritePointer (c, offset);
            for (int b = 0; b < numBands; ++b)
            {
                if (! bandActive[b])
                    continue;
                const float start = startGains[static_cast<size_t> (b)];
                const float end = targetGains[b];
                const float* samples = bandBuffers[static_cast<size_t> (b)].getReadPointer (c);
                // Passing offset and the full blockLength keeps the ramp continuous over pieces:
                // from 0 to 1 in 1200 samples, the piece at offset 512 starts at about 0.427.
                if (start != end)
                    addWithGainRamp (out, samples, length, offset, blockLength, start, end);
                else
                    juce::FloatVectorOperations::addWithMultiply (out, samples, end, length);
            }
        }
    }

    // Done only after the last piece and channel, since all of them ramp from the same start
    // gains.
    for (int b = 0; b < numBands; ++b)
        startGains[static_cast<size_t> (b)] = targetGains[b];
}
} // namespace vorx
