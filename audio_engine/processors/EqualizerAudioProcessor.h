#pragma once

#include "audio_engine/processors/EQPresets.h"
#include "audio_engine/processors/IsolatorBandSplit.h"
#include "audio_engine/processors/VorxAudioProcessor.h"

#include "effects/zelp/IIRFilter.h"

#include <memory>
#include <vector>

namespace vorx
{
/** The audible part of the column equaliser ("Equalizer"; N inputs, N outputs): a zelp
    IIR filter per channel and band.

    Serial models run each channel through the band filters one after the other in place,
    the band gains being part of the designs. The band-split model ("ISOLATOR") splits the
    signal into low, mid and high copies at the low and high bands' frequencies and sums
    them with the band gains, flat when every gain is 1; a band the preset reports killed
    is faded out over one block, then skipped; restored, it fades in from 0 over one block
    (see IsolatorBandSplit).

    Threads: setBand, setBandGain, setPreset, rebuildFilters and processBlock run on the
    audio thread (the owner applies band changes at the start of its block), or on any
    thread while no block runs; prepareToPlay and releaseResources while no block runs. */
class EqualizerAudioProcessor : public VorxAudioProcessor
{
public:
    EqualizerAudioProcessor (int numChannels, int numBands, EQAudioProcessorPreset* preset);

    /** Every channel's filter of the band takes the designed descriptor; then setBandGain.
        With a band-split preset, the low and high bands' frequencies (band 0 and the last
        band) also move the split's crossovers. */
    void setBand (const zelp::IIRFilterDesc& descriptor, float gain, int band) noexcept;
    /** Ignored for a band index that is negative or not below the number of bands. */
    void setBandGain (float gain, int band) noexcept;
    float getBandGain (int band) const noexcept;
    void setPreset (EQAudioProcessorPreset* newPreset) noexcept { preset = newPreset; }
    /** Drops every serial filter's design and delay line, so each band passes audio
        unchanged until its next setBand; band-split bands restart empty and fade in from
        silence. */
    void rebuildFilters() noexcept;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    zelp::IIRFilter& getFilter (int band, int channel) const noexcept { return *filters[static_cast<size_t> (band + channel * numBands)]; }

private:
    EQAudioProcessorPreset* preset;
    const int numChannels, numBands;
    std::vector<std::unique_ptr<zelp::IIRFilter>> filters;
    std::vector<float> bandGains, targets;
    IsolatorBandSplit bandSplit;
};

/** The isolator kill processor of "DJM EQ + ISO KILLS" ("Equalizer"; N inputs, N outputs):
    splits the equalised signal like the isolator (crossovers at the "ISOLATOR" model's
    250 and 4,800 Hz) and sums the bands at unity, leaving out the bands the preset reports
    killed, with the same one-block fades as the equaliser. With nothing killed its output
    has the input's magnitude at every frequency. The split is designed at construction
    and again at each prepareToPlay's rate.

    Threads: as EqualizerAudioProcessor. */
class EQKillAudioProcessor : public VorxAudioProcessor
{
public:
    EQKillAudioProcessor (int numChannels, int numBands, EQAudioProcessorPreset* preset);

    void setPreset (EQAudioProcessorPreset* newPreset) noexcept { preset = newPreset; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

private:
    void designSplit (double sampleRate);

    EQAudioProcessorPreset* preset;
    const int numBands;
    std::vector<float> targets;
    IsolatorBandSplit bandSplit;
};
} // namespace vorx
