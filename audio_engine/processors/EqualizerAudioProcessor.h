#pragma once

#include "audio_engine/processors/EQPresets.h"
#include "audio_engine/processors/VorxAudioProcessor.h"

#include "effects/zelp/IIRFilter.h"

#include <memory>
#include <vector>

namespace vorx
{
/** The band-split machinery the equaliser and the kill processor share: one buffer per
    band (channels x the prepared block size), the gain each band ended the last block
    with, and the split-filter-sum loop.

    A band whose gain changes reaches the new gain by a linear ramp over the block (sample
    k of a block of a samples: start + k (end - start) / a), so a band killed or restored
    fades out or in over exactly one block. A band that ended the last block silent and
    stays silent costs nothing: it is neither copied nor filtered, and its filters start
    from an empty state when it comes back. Blocks longer than the prepared size are
    processed in pieces with the same ramps. */
class BandSplitMixer
{
public:
    BandSplitMixer (int numChannels, int numBands);

    /** Allocates the band buffers (not on the audio thread). */
    void prepare (int maximumBlockSize);
    void release();
    bool isPrepared() const noexcept { return blockCapacity > 0; }

    /** The gain each band starts the next block with (without a ramp from older values). */
    void setStartGain (int band, float gain) noexcept;
    float getStartGain (int band) const noexcept { return startGains[static_cast<size_t> (band)]; }

    /** Splits the buffer's first channels into the bands, filters each band in place with
        filters[band + channel x bands] and sums the bands with their gains ramped from the
        start gains to targetGains; the targets become the next block's start gains. */
    void process (juce::AudioBuffer<float>& buffer, const std::vector<std::unique_ptr<zelp::IIRFilter>>& filters, const float* targetGains) noexcept;

private:
    const int numChannels, numBands;
    int blockCapacity = 0;
    std::vector<juce::AudioBuffer<float>> bandBuffers;
    std::vector<float> startGains;
    std::vector<char> bandIdle;
};

/** The audible part of the column equaliser ("Equalizer"; N inputs, N outputs): a zelp
    IIR filter per channel and band.

    Serial models run each channel through the band filters one after the other in place,
    the band gains being part of the designs. The band-split model ("ISOLATOR") splits the
    signal into one filtered copy per band and sums the copies with the band gains; a band
    the preset reports killed is faded out over one block, then skipped; restored, it fades
    in from 0 over one block (see BandSplitMixer).

    Threads: setBand, setBandGain, setPreset, rebuildFilters and processBlock run on the
    audio thread (the owner applies band changes at the start of its block), or on any
    thread while no block runs; prepareToPlay and releaseResources while no block runs. */
class EqualizerAudioProcessor : public VorxAudioProcessor
{
public:
    EqualizerAudioProcessor (int numChannels, int numBands, EQAudioProcessorPreset* preset);

    /** Every channel's filter of the band takes the designed descriptor; then setBandGain. */
    void setBand (const zelp::IIRFilterDesc& descriptor, float gain, int band) noexcept;
    /** Ignored for a band index that is negative or not below the number of bands. */
    void setBandGain (float gain, int band) noexcept;
    float getBandGain (int band) const noexcept;
    void setPreset (EQAudioProcessorPreset* newPreset) noexcept { preset = newPreset; }
    /** Drops every filter's design and delay line, so each band passes audio unchanged
        until its next setBand, and lets band-split bands fade in from silence. */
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
    BandSplitMixer bandSplit;
};

/** The isolator kill processor of "DJM EQ + ISO KILLS" ("Equalizer"; N inputs, N outputs):
    splits the equalised signal with the isolator's band filters (250, 1,200 and 4,800 Hz)
    and sums the bands at unity, leaving out the bands the preset reports killed, with the
    same one-block fades as the equaliser. The filters are designed from an "ISOLATOR"
    preset at construction and again at each prepareToPlay's rate.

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
    void designFilters (double sampleRate);

    EQAudioProcessorPreset* preset;
    const int numChannels, numBands;
    std::vector<std::unique_ptr<zelp::IIRFilter>> filters;
    std::vector<float> targets;
    BandSplitMixer bandSplit;
};
} // namespace vorx
