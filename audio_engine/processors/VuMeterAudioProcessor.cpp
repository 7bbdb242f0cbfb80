/*
 * Turns each block of samples into a level, a held peak and a clip flag per channel. prepareToPlay
 * has to run first, since it converts the constructor's seconds into sample counts and a
 * per-sample decay factor; processBlock then hands every meter to meterChannel. Level, peak and
 * clip are atomics shared with the queries, while the hold counters are plain integers that only
 * the audio path touches.
 */
#include "audio_engine/processors/VuMeterAudioProcessor.h"

#include "effects/zelp/Primitives.h"

#include <algorithm>
#include <cmath>

namespace vorx
{
// A negative channel count gives an empty meter list instead of wrapping to a huge size_t.
VuMeterAudioProcessor::VuMeterAudioProcessor (int numChannels, float releaseHalfLife, float peakHold, float clipHold)
    : VorxAudioProcessor ("VuMeter", numChannels, 0),
      peakHoldSeconds (peakHold),
      clipHoldSeconds (clipHold),
      releaseHalfLifeSeconds (releaseHalfLife),
      meters (static_cast<size_t> (std::max (0, numChannels)))
{
}

void VuMeterAudioProcessor::prepareToPlay (double newRate, int)
{
    // A peak hold still running keeps its length in time: 19200 samples left at 48 kHz become
    // 38400 at 96 kHz. This needs the old rate, so it comes before sampleRate is overwritten; the
    // first prepare has no old rate and skips the division.
    if (sampleRate > 0.0)
        for (auto& meter : meters)
            meter.peakHoldRemaining = static_cast<std::int32_t> (std::lround (meter.peakHoldRemaining * newRate / sampleRate));

    sampleRate = newRate;
    // The factor for one sample. With a half-life of 0.4 s at 48 kHz it is 0.5^(1/19200), so 19200
    // samples multiply to one half.
    releaseFactor = static_cast<float> (std::pow (0.5, 1.0 / (static_cast<double> (releaseHalfLifeSeconds) * newRate)));
    const auto rate = static_cast<float> (newRate);
    peakHoldSamples = static_cast<std::int32_t> (std::lround (peakHoldSeconds * rate));
    clipHoldSamples = static_cast<std::int32_t> (std::lround (clipHoldSeconds * rate));
}

void VuMeterAudioProcessor::releaseResources()
{
    for (auto& meter : meters)
    {
        meter.level.store (0.0f);
        meter.peak.store (0.0f);
        meter.peakHoldRemaining = 0;
        meter.clip.store (false);
        meter.clipHoldRemaining = 0;
    }
}

void VuMeterAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = std::min (static_cast<int> (meters.size()), buffer.getNumChannels());
    for (int channel = 0; channel < numChannels; ++channel)
        meterChannel (meters[static_cast<size_t> (channel)], buffer.getReadPointer (channel), numSamples);
    // Meters beyond the buffer's channels still run, on silence, so their levels fall and their
    // holds expire instead of freezing.
    for (size_t channel = static_cast<size_t> (numChannels); channel < meters.size(); ++channel)
        meterChannel (meters[channel], nullptr, numSamples);
}

void VuMeterAudioProcessor::meterChannel (ChannelMeter& meter, const float* samples, int numSamples) noexcept
{
    // The level and peak are published once per block; the message thread reads them.
    float level = meter.level.load (std::memory_order_relaxed);
    float peak = meter.peak.load (std::memory_order_relaxed);
    bool clip = meter.clip.load (std::memory_order_relaxed);
    int peakOffset = 0, clipOffset = 0;

    float magnitudes[chunkSize];
    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int length = std::min (chunkSize, numSamples - offset);
        // A channel the block does not carry counts as silence.
        float chunkPeak = 0.0f;
        if (samples != nullptr)
        {
            zelp::absFloats (magnitudes, samples + offset, length);
            chunkPeak = zelp::maxFloats (magnitudes, length);
        }
        // Written as a negated comparison so that a NaN peak also becomes 0 and cannot stick in
        // the level.
        if (! (chunkPeak >= silenceLevel))
            chunkPeak = 0.0f;

        if (chunkPeak > level)
        {
            level = chunkPeak;
        }
        else
        {
            // Raising the factor to the chunk's length keeps the fall independent of block size; a
            // 600-sample block decays by 256, 256 and then 88 samples.
            level *= std::pow (releaseFactor, static_cast<float> (length));
            if (level < silenceLevel)
                level = 0.0f;
        }

        // Only a strictly higher chunk restarts the peak hold, whereas each chunk at or above 1.0
        // restarts the clip hold.
        if (chunkPeak > peak)
        {
            peak = chunkPeak;
            meter.peakHoldRemaining = peakHoldSamples;
            peakOffset = offset;
        }
        if (chunkPeak >= 1.0f)
        {
            clip = true;
            meter.clipHoldRemaining = clipHoldSamples;
            clipOffset = offset;
        }
    }

    // The hold counts from the start of the chunk that set it. With a 38400-sample hold set at
    // offset 256 of a 512-sample block, 38400 - 512 + 256 = 38144 remain; without a new peak the
    // offset is 0 and the whole block is taken away.
    meter.peakHoldRemaining = std::max (0, meter.peakHoldRemaining - numSamples + peakOffset);
    meter.clipHoldRemaining = std::max (0, meter.clipHoldRemaining - numSamples + clipOffset);
    if (meter.peakHoldRemaining == 0)
        peak = level;
    if (meter.clipHoldRemaining == 0)
        clip = false;

    meter.level.store (level, std::memory_order_relaxed);
    meter.peak.store (peak, std::memory_order_relaxed);
    meter.clip.store (clip, std::memory_order_relaxed);
}

float VuMeterAudioProcessor::getLevel (int channel) const noexcept
{
    // The mean divides by every meter, silent ones included.
    if (channel == -1)
    {
        if (meters.empty())
            return 0.0f;
        float sum = 0.0f;
        for (auto& meter : meters)
            sum += meter.level.load (std::memory_order_relaxed);
        return sum / static_cast<float> (meters.size());
    }
    if (! juce::isPositiveAndBelow (channel, static_cast<int> (meters.size())))
        return 0.0f;
    return meters[static_cast<size_t> (channel)].level.load (std::memory_order_relaxed);
}

std::vector<float> VuMeterAudioProcessor::getLevels() const
{
    // The result has three entries for any channel count; a one-channel meter gives 0 for the
    // last.
    return { getLevel (-1), getLevel (0), getLevel (1) };
}

float VuMeterAudioProcessor::getPeak (int channel) const noexcept
{
    if (! juce::isPositiveAndBelow (channel, static_cast<int> (meters.size())))
        return 0.0f;
    return meters[static_cast<size_t> (channel)].peak.load (std::memory_order_relaxed);
}

bool VuMeterAudioProcessor::isClipping (int channel) const noexcept
{
    if (channel == -1)
        return std::any_of (meters.begin(), meters.end(), [] (auto& meter) { return meter.clip.load (std::memory_order_relaxed); });
    if (! juce::isPositiveAndBelow (channel, static_cast<int> (meters.size())))
        return false;
    return meters[static_cast<size_t> (channel)].clip.load (std::memory_order_relaxed);
}
} // namespace vorx
