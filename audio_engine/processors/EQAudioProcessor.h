#pragma once

#include "audio_engine/processors/EQPresets.h"
#include "audio_engine/processors/EqualizerAudioProcessor.h"
#include "audio_engine/processors/VorxAudioProcessor.h"

#include "foundation/core/RetiredObjects.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vorx
{
/** The column's three-band equaliser ("EQGain"; N inputs, N outputs) with its four models
    (see EQAudioProcessorPreset). It owns the current preset, the equaliser that does the
    audible filtering, and the isolator kill processor that follows it in "DJM EQ + ISO
    KILLS".

    Each band (0 low, 1 mid, 2 high) holds a gain, a kill switch, a frequency and a quality;
    a setter that changes one of them marks the band dirty and sends a change message. At
    the start of each block the audio thread applies the dirty bands: the preset's gain law
    sets the band descriptor, which is designed at the running sample rate and handed to the
    equaliser. The column processors call the normalised gain setters (knob positions, 0.5
    flat) with their three equaliser controls.

    Threads: the band setters from any thread (they store atomics; a band marked dirty while
    a block runs is applied at the next block); setMode on any thread but the audio thread:
    it builds the new preset there, and the audio thread takes it into use whole at the
    start of its next block, after which the old preset is deleted off the audio thread;
    prepareToPlay and releaseResources while no block runs. processBlock neither allocates
    nor locks. */
class EQAudioProcessor : public VorxAudioProcessor
{
public:
    static constexpr int numBands = EQAudioProcessorPreset::numBands;

    explicit EQAudioProcessor (int numChannels);
    ~EQAudioProcessor() override;

    void setLowFrequency (double hz) { setFrequency (0, hz); }
    void setMidFrequency (double hz) { setFrequency (1, hz); }
    void setHighFrequency (double hz) { setFrequency (2, hz); }
    void setLowGain (float gain) { setGain (0, gain); }
    void setMidGain (float gain) { setGain (1, gain); }
    void setHighGain (float gain) { setGain (2, gain); }
    void setLowQ (double q) { setQ (0, q); }
    void setMidQ (double q) { setQ (1, q); }
    void setHighQ (double q) { setQ (2, q); }
    void setLowKill (bool kill) { setKill (0, kill); }
    void setMidKill (bool kill) { setKill (1, kill); }
    void setHighKill (bool kill) { setKill (2, kill); }

    /** Knob positions 0..1 through the current mode's mapping of the band. */
    void setLowGainNormalised (float x) { setGainNormalised (0, x); }
    void setMidGainNormalised (float x) { setGainNormalised (1, x); }
    void setHighGainNormalised (float x) { setGainNormalised (2, x); }
    /** 0.2 + 2.8 x. */
    void setLowQNormalised (float x) { setQ (0, 0.2 + 2.8 * static_cast<double> (x)); }
    void setMidQNormalised (float x) { setQ (1, 0.2 + 2.8 * static_cast<double> (x)); }
    void setHighQNormalised (float x) { setQ (2, 0.2 + 2.8 * static_cast<double> (x)); }
    /** x times half the design rate: 0..1 spans the whole band up to Nyquist. */
    void setLowFrequencyNormalised (float x) { setFrequency (0, static_cast<double> (x) * getNyquist()); }
    void setMidFrequencyNormalised (float x) { setFrequency (1, static_cast<double> (x) * getNyquist()); }
    void setHighFrequencyNormalised (float x) { setFrequency (2, static_cast<double> (x) * getNyquist()); }

    void setGain (int band, float gain);
    void setGainNormalised (int band, float normalised);
    void setKill (int band, bool kill);
    /** Band-indexed forms of the setters above (0 low, 1 mid, 2 high; others ignored). */
    void setFrequency (int band, double hz);
    void setQ (int band, double q);

    float getGain (int band) const noexcept;
    /** The band's gain as a knob position, through the current mode's mapping. */
    float getGainNormalised (int band) const noexcept;
    bool getKill (int band) const noexcept;
    double getFrequency (int band) const noexcept;
    double getQ (int band) const noexcept;

    /** Replaces the model (any index other than 1, 2 and 3 gives mode 0); the bands keep
        their gains and kill switches and take the new model's frequencies and qualities. */
    void setMode (int index);
    int getMode() const noexcept { return mode.load (std::memory_order_relaxed); }
    static juce::String getModeName (int index) { return EQAudioProcessorPreset::getModeName (index); }
    static int getNumModes() noexcept { return EQAudioProcessorPreset::numModes; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    /** The preset the next block uses, with the bands as they were last applied. Only
        while no block runs (tests, diagnostics). */
    EQAudioProcessorPreset& getPreset() noexcept;

private:
    struct Band
    {
        std::atomic<float> gain { 1.0f };
        std::atomic<bool> kill { false };
        std::atomic<double> frequency { 0.0 };
        std::atomic<double> q { 0.0 };
        std::atomic<bool> dirty { true };
    };

    double getNyquist() const noexcept { return 0.5 * designRate.load (std::memory_order_relaxed); }
    void markChanged (int band);
    void adoptWantedPreset() noexcept;
    void updateBands() noexcept;

    Band bands[numBands];
    std::atomic<int> mode { 0 };
    std::atomic<double> designRate { 44100.0 };

    // The preset handed over by setMode: the newest one is owned here (control side,
    // under modeLock, which the audio thread never takes); the audio thread swaps it in
    // when the generation moves on.
    std::mutex modeLock;
    std::unique_ptr<EQAudioProcessorPreset> ownedPreset;
    std::atomic<EQAudioProcessorPreset*> wantedPreset { nullptr };
    std::atomic<std::uint64_t> presetGeneration { 0 };
    // Audio side.
    EQAudioProcessorPreset* preset = nullptr;
    std::uint64_t adoptedGeneration = 0;

    EqualizerAudioProcessor equaliser;
    EQKillAudioProcessor killer;

    core::RenderEpoch epoch;
    core::RetiredObjects retired { epoch };
};
} // namespace vorx
