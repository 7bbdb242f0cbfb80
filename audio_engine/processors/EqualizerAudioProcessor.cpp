/*
 * Filters audio through the three equaliser bands, either as serial filter chains or as a
 * crossover split summed with per-band gains, and provides the separate kill stage that follows
 * the DJM equaliser. Both processors read a preset they do not own to learn which bands are
 * killed; the equaliser also asks it at each block which path to take. Band designs and gains
 * arrive through setBand before the block that uses them. The split needs prepareToPlay first, and
 * until then its blocks pass unchanged.
 */
#include "audio_engine/processors/EqualizerAudioProcessor.h"

#include <algorithm>

namespace vorx
{
namespace
{
    // The upper limit also protects the fixed-size chain array in processBlock, which has room for
    // two channels of the preset's band count.
    int eqBandCount (int numBands) noexcept { return juce::jlimit (1, EQAudioProcessorPreset::numBands, numBands); }

    // Filters lie channel by channel with the bands together, the layout getFilter indexes: with 3
    // bands, band 2 of channel 1 is element 5.
    std::vector<std::unique_ptr<zelp::IIRFilter>> makeEqBandFilters (int numChannels, int numBands)
    {
        std::vector<std::unique_ptr<zelp::IIRFilter>> made;
        for (int i = 0; i < numChannels * numBands; ++i)
            made.push_back (zelp::IIRFilter::create());
        return made;
    }
} // namespace

// The targets are sized by the split's own band count rather than by numBands, so the split finds
// an entry for each of its bands; those beyond numBands stay at 0.
EqualizerAudioProcessor::EqualizerAudioProcessor (int channels, int bands, EQAudioProcessorPreset* p)
    : VorxAudioProcessor ("Equalizer", channels, channels),
      preset (p),
      numChannels (std::max (0, channels)),
      numBands (eqBandCount (bands)),
      filters (makeEqBandFilters (numChannels, numBands)),
      bandGains (static_cast<size_t> (numBands), 1.0f / 3.0f),
      targets (static_cast<size_t> (IsolatorBandSplit::numBands), 0.0f),
      bandSplit (numChannels)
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

    // The outer bands define the crossovers, and each moves its own while passing the other back
    // as it stands: a high band at 4800 Hz leaves the low crossover where it was. A mid band, or a
    // descriptor that carries no cutoff of this type, moves neither.
    if (preset != nullptr && preset->isBandSplit() && (band == 0 || band == numBands - 1))
        if (const auto* cut = dynamic_cast<const zelp::IIRBandCutDesc*> (&descriptor))
        {
            const bool low = band == 0;
            bandSplit.setCrossovers (low ? cut->frequency : bandSplit.getLowCrossover(),
                                     low ? bandSplit.getHighCrossover() : cut->frequency,
                                     descriptor.sampleRate);
        }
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
    bandSplit.reset();
    // Starting from 0 makes the next block ramp up to its targets instead of jumping in at full
    // level with empty filters.
    for (int b = 0; b < IsolatorBandSplit::numBands; ++b)
        bandSplit.setStartGain (b, 0.0f);
}

// The sample rate is unused because filter designs and crossovers take theirs from the descriptors
// given to setBand.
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
    // Buffer channels beyond those this processor was built for are left untouched.
    const int channels = std::min (numChannels, buffer.getNumChannels());

    // A missing preset also takes the serial path, so the code after this branch can use the
    // pointer unchecked.
    if (preset == nullptr || ! preset->isBandSplit())
    {
        // The bands of a pair of channels in one pass (both channels in one register).
        float* rows[2] {};
        zelp::IIRFilter* chain[2 * EQAudioProcessorPreset::numBands] {};
        for (int first = 0; first < channels; first += 2)
        {
            // An odd last channel runs alone: three channels give one pass over 0 and 1 and
            // another over 2.
            const int pair = std::min (2, channels - first);
            for (int c = 0; c < pair; ++c)
            {
                rows[c] = buffer.getWritePointer (first + c);
                for (int b = 0; b < numBands; ++b)
                    chain[c * numBands + b] = &getFilter (b, first + c);
            }
            zelp::IIRFilter::processChains (chain, numBands, rows, pair, numSamples);
        }
        return;
    }

    // Without band buffers (before prepareToPlay) the block passes unchanged.
    if (numSamples == 0 || ! bandSplit.isPrepared())
        return;
    // A killed band aims for 0 whatever gain is stored for it, so the stored gain is still there
    // when the band comes back.
    for (int b = 0; b < numBands; ++b)
        targets[static_cast<size_t> (b)] = preset->isBandKilled (b) ? 0.0f : bandGains[static_cast<size_t> (b)];
    bandSplit.process (buffer, targets.data());
    // The early return above skips this, so a change flag outlives an empty or unprepared block.
    for (int b = 0; b < numBands; ++b)
        if (preset->isKillChanged (b))
            preset->clearKillChanged (b);
}

EQKillAudioProcessor::EQKillAudioProcessor (int channels, int bands, EQAudioProcessorPreset* p)
    : VorxAudioProcessor ("Equalizer", channels, channels),
      preset (p),
      numBands (eqBandCount (bands)),
      targets (static_cast<size_t> (IsolatorBandSplit::numBands), 0.0f),
      bandSplit (std::max (0, channels))
{
    // There is no running rate yet, so 0 makes designSplit use the isolator descriptor's own
    // starting rate.
    designSplit (0.0);
    for (int b = 0; b < numBands; ++b)
        bandSplit.setStartGain (b, 1.0f);
}

// The crossovers follow the isolator's table row, so changing its low or high frequency moves this
// split too. It builds a whole preset, and is called from the constructor and prepareToPlay but
// not from the audio block.
void EQKillAudioProcessor::designSplit (double sampleRate)
{
    // The isolator's crossovers, from a preset made for that purpose only.
    DJM2000ISOPreset isolator;
    const auto& low = *isolator.getBandDescriptor (0);
    const auto& high = *isolator.getBandDescriptor (EQAudioProcessorPreset::numBands - 1);
    bandSplit.setCrossovers (low.frequency, high.frequency, sampleRate > 0.0 ? sampleRate : low.sampleRate);
}

void EQKillAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    designSplit (sampleRate);
    bandSplit.prepare (maximumBlockSize);
    // Beginning at the present kill state means a band that is already killed stays silent from
    // the first block instead of fading out.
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
    // Targets are just 0 or 1 because the equaliser's designs already contain the band gains;
    // multiplying by them here would apply them twice. A band whose knob is on the floor is
    // dropped as well as a switched-off one, since isBandKilled tests the floor.
    for (int b = 0; b < numBands; ++b)
        targets[static_cast<size_t> (b)] = preset != nullptr && preset->isBandKilled (b) ? 0.0f : 1.0f;
    bandSplit.process (buffer, targets.data());
    // With this model the equaliser takes its serial path, which returns before its own clearing
    // loop, so the flags are cleared here.
    if (preset != nullptr)
        for (int b = 0; b < numBands; ++b)
            if (preset->isKillChanged (b))
                preset->clearKillChanged (b);
}
} // namespace vorx
