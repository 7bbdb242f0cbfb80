#include "audio_engine/processors/EqualizerAudioProcessor.h"

#include "audio_engine/processors/GainRamp.h"

#include <algorithm>

namespace vorx
{
namespace
{
    int eqBandCount (int numBands) noexcept { return juce::jlimit (1, EQAudioProcessorPreset::numBands, numBands); }

    std::vector<std::unique_ptr<zelp::IIRFilter>> makeEqBandFilters (int numChannels, int numBands)
    {
        std::vector<std::unique_ptr<zelp::IIRFilter>> made;
        for (int i = 0; i < numChannels * numBands; ++i)
            made.push_back (zelp::IIRFilter::create());
        return made;
    }
} // namespace

BandSplitMixer::BandSplitMixer (int channels, int bands)
    : numChannels (channels), numBands (bands), startGains (static_cast<size_t> (bands), 0.0f), bandIdle (static_cast<size_t> (bands), 1)
{
}

void BandSplitMixer::prepare (int maximumBlockSize)
{
    release();
    blockCapacity = std::max (1, maximumBlockSize);
    for (int b = 0; b < numBands; ++b)
        bandBuffers.emplace_back (numChannels, blockCapacity);
}

void BandSplitMixer::release()
{
    bandBuffers.clear();
    blockCapacity = 0;
}

void BandSplitMixer::setStartGain (int band, float gain) noexcept
{
    startGains[static_cast<size_t> (band)] = gain;
}

void BandSplitMixer::process (juce::AudioBuffer<float>& buffer, const std::vector<std::unique_ptr<zelp::IIRFilter>>& filters, const float* targetGains) noexcept
{
    const int blockLength = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());
    if (blockLength == 0 || ! isPrepared())
        return;

    bool active[EQAudioProcessorPreset::numBands] {};
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = static_cast<size_t> (b);
        active[b] = ! (startGains[i] == 0.0f && targetGains[b] == 0.0f);
        // A band coming back must not replay the delay line it stopped with.
        if (active[b] && bandIdle[i] != 0)
            for (int c = 0; c < channels; ++c)
                filters[static_cast<size_t> (b + c * numBands)]->reset();
        bandIdle[i] = active[b] ? 0 : 1;
    }

    for (int offset = 0; offset < blockLength; offset += blockCapacity)
    {
        const int length = std::min (blockCapacity, blockLength - offset);
        for (int c = 0; c < channels; ++c)
        {
            for (int b = 0; b < numBands; ++b)
                if (active[b])
                    bandBuffers[static_cast<size_t> (b)].copyFrom (c, 0, buffer, c, offset, length);
            buffer.clear (c, offset, length);
        }

        for (int b = 0; b < numBands; ++b)
        {
            if (! active[b])
                continue;
            const float start = startGains[static_cast<size_t> (b)];
            const float end = targetGains[b];
            auto& band = bandBuffers[static_cast<size_t> (b)];
            for (int c = 0; c < channels; ++c)
            {
                float* samples = band.getWritePointer (c);
                filters[static_cast<size_t> (b + c * numBands)]->process (samples, length);
                float* out = buffer.getWritePointer (c, offset);
                if (start != end)
                    addWithGainRamp (out, samples, length, offset, blockLength, start, end);
                else
                    juce::FloatVectorOperations::addWithMultiply (out, samples, end, length);
            }
        }
    }

    for (int b = 0; b < numBands; ++b)
        startGains[static_cast<size_t> (b)] = targetGains[b];
}

EqualizerAudioProcessor::EqualizerAudioProcessor (int channels, int bands, EQAudioProcessorPreset* p)
    : VorxAudioProcessor ("Equalizer", channels, channels),
      preset (p),
      numChannels (std::max (0, channels)),
      numBands (eqBandCount (bands)),
      filters (makeEqBandFilters (numChannels, numBands)),
      bandGains (static_cast<size_t> (numBands), 1.0f / 3.0f),
      targets (static_cast<size_t> (numBands), 0.0f),
      bandSplit (numChannels, numBands)
{
    for (int b = 0; b < numBands; ++b)
        bandSplit.setStartGain (b, bandGains[static_cast<size_t> (b)]);
}

void EqualizerAudioProcessor::setBand (const zelp::IIRFilterDesc& descriptor, float gain, int band) noexcept
{
    if (! juce::isPositiveAndBelow (band, numBands))
        return;
    for (int c = 0; c < numChannels; ++c)
        getFilter (band, c).setup (descriptor);
    setBandGain (gain, band);
}

void EqualizerAudioProcessor::setBandGain (float gain, int band) noexcept
{
    if (juce::isPositiveAndBelow (band, numBands))
        bandGains[static_cast<size_t> (band)] = gain;
}

float EqualizerAudioProcessor::getBandGain (int band) const noexcept
{
    return juce::isPositiveAndBelow (band, numBands) ? bandGains[static_cast<size_t> (band)] : 0.0f;
}

void EqualizerAudioProcessor::rebuildFilters() noexcept
{
    for (auto& filter : filters)
        filter->release();
    for (int b = 0; b < numBands; ++b)
        bandSplit.setStartGain (b, 0.0f);
}

void EqualizerAudioProcessor::prepareToPlay (double, int maximumBlockSize)
{
    for (auto& filter : filters)
        filter->reset();
    bandSplit.prepare (maximumBlockSize);
    // A fresh start has nothing to ramp from.
    for (int b = 0; b < numBands; ++b)
    {
        const bool killed = preset != nullptr && preset->isBandKilled (b);
        bandSplit.setStartGain (b, killed ? 0.0f : bandGains[static_cast<size_t> (b)]);
    }
}

void EqualizerAudioProcessor::releaseResources()
{
    bandSplit.release();
}

void EqualizerAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());

    if (preset == nullptr || ! preset->isBandSplit())
    {
        for (int c = 0; c < channels; ++c)
            for (int b = 0; b < numBands; ++b)
                getFilter (b, c).process (buffer.getWritePointer (c), numSamples);
        return;
    }

    // Without band buffers (before prepareToPlay) the block passes unchanged.
    if (numSamples == 0 || ! bandSplit.isPrepared())
        return;
    for (int b = 0; b < numBands; ++b)
        targets[static_cast<size_t> (b)] = preset->isBandKilled (b) ? 0.0f : bandGains[static_cast<size_t> (b)];
    bandSplit.process (buffer, filters, targets.data());
    for (int b = 0; b < numBands; ++b)
        if (preset->isKillChanged (b))
            preset->clearKillChanged (b);
}

EQKillAudioProcessor::EQKillAudioProcessor (int channels, int bands, EQAudioProcessorPreset* p)
    : VorxAudioProcessor ("Equalizer", channels, channels),
      preset (p),
      numChannels (std::max (0, channels)),
      numBands (eqBandCount (bands)),
      filters (makeEqBandFilters (numChannels, numBands)),
      targets (static_cast<size_t> (numBands), 1.0f),
      bandSplit (numChannels, numBands)
{
    designFilters (0.0);
    for (int b = 0; b < numBands; ++b)
        bandSplit.setStartGain (b, 1.0f);
}

void EQKillAudioProcessor::designFilters (double sampleRate)
{
    // The isolator's band descriptors, from a preset made for that purpose only.
    DJM2000ISOPreset isolator;
    for (int b = 0; b < numBands; ++b)
    {
        auto& descriptor = *isolator.getBandDescriptor (b);
        if (sampleRate > 0.0)
            isolator.prepareBand (b, sampleRate, descriptor.frequency, descriptor.q);
        zelp::IIRFilter::design (descriptor);
        for (int c = 0; c < numChannels; ++c)
            filters[static_cast<size_t> (b + c * numBands)]->setup (descriptor);
    }
}

void EQKillAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    designFilters (sampleRate);
    for (auto& filter : filters)
        filter->reset();
    bandSplit.prepare (maximumBlockSize);
    for (int b = 0; b < numBands; ++b)
        bandSplit.setStartGain (b, preset != nullptr && preset->isBandKilled (b) ? 0.0f : 1.0f);
}

void EQKillAudioProcessor::releaseResources()
{
    bandSplit.release();
}

void EQKillAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (buffer.getNumSamples() == 0 || ! bandSplit.isPrepared())
        return;
    for (int b = 0; b < numBands; ++b)
        targets[static_cast<size_t> (b)] = preset != nullptr && preset->isBandKilled (b) ? 0.0f : 1.0f;
    bandSplit.process (buffer, filters, targets.data());
    if (preset != nullptr)
        for (int b = 0; b < numBands; ++b)
            if (preset->isKillChanged (b))
                preset->clearKillChanged (b);
}
} // namespace vorx
