#pragma once

#include "audio_engine/processors/ParameterMapping.h"

#include "effects/zelp/IIRFilterDesc.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace vorx
{
/** One model (mode) of the column's three-band equaliser: a zelp filter descriptor per band
    (low, mid, high), the knob mapping and gain floor of each band, and the law that turns
    a band gain and kill switch into descriptor settings.

    Modes: 0 "TW classic" (low shelf, peaking, high shelf in series), 1 "DJM" (three wide
    peaking bands), 2 "DJM EQ + ISO KILLS" (as 1, followed by the isolator kill processor),
    3 "ISOLATOR" (the signal split by a low-pass, a band-pass and a high-pass and summed with
    the band gains). create() makes mode 0 for any other index.

    A preset is built on the message thread; from then on the equaliser's audio thread owns
    it: only that thread applies gains, designs descriptors and reads or clears the kill
    flags (or any thread while no block runs). */
class EQAudioProcessorPreset
{
public:
    static constexpr int numBands = 3;
    static constexpr int numModes = 4;

    static std::unique_ptr<EQAudioProcessorPreset> create (int mode);
    /** The mode's name; "" for an index other than 0 to 3. */
    static juce::String getModeName (int mode);
    /** A band's knob mapping in a mode (constants of the mode; any thread). */
    static const AsymmetricParameterMapping<float>& getMapping (int mode, int band);
    /** A band's frequency and quality as the mode builds them (any thread). */
    static double getDefaultFrequency (int mode, int band);
    static double getDefaultQ (int mode, int band);

    virtual ~EQAudioProcessorPreset() = default;

    int getMode() const noexcept { return mode; }

    /** Turn a band gain and kill switch into the band descriptor's gain (and, by mode,
        quality); the descriptor still has to be designed. */
    void applyLowGain (float value, bool kill) { applyBandGain (0, value, kill); }
    void applyMidGain (float value, bool kill) { applyBandGain (1, value, kill); }
    void applyHighGain (float value, bool kill) { applyBandGain (2, value, kill); }
    void applyGain (int band, float value, bool kill);

    float mapLowGain (float normalised) const { return mappings[0].map (normalised); }
    float mapMidGain (float normalised) const { return mappings[1].map (normalised); }
    float mapHighGain (float normalised) const { return mappings[2].map (normalised); }
    float unmapLowGain (float gain) const { return mappings[0].unmap (gain); }
    float unmapMidGain (float gain) const { return mappings[1].unmap (gain); }
    float unmapHighGain (float gain) const { return mappings[2].unmap (gain); }

    bool isParallel() const noexcept { return parallelBands; }
    bool usesKillProcessor() const noexcept { return killProcessorEnabled; }
    /** The band's descriptor gain sits on its floor (for "ISOLATOR": is 0); false for an
        index other than 0 to 2. */
    virtual bool isBandAtFloor (int band) const noexcept;
    /** The band's descriptor; null for an index other than 0 to 2. */
    zelp::IIRPeakingDesc* getBandDescriptor (int band) noexcept;
    /** The band entered or left its kill state when its gain was last applied (modes 2, 3). */
    bool hasKillChanged (int band) const noexcept;
    void clearKillChanged (int band) noexcept;

    // The same questions as the band processors ask them.
    bool isBandSplit() const noexcept { return isParallel(); }
    bool hasKills() const noexcept { return usesKillProcessor(); }
    bool isBandKilled (int band) const noexcept { return isBandAtFloor (band); }
    bool isKillChanged (int band) const noexcept { return hasKillChanged (band); }

    float getMinimumGain (int band) const noexcept { return minimumGains[static_cast<size_t> (band)]; }

    /** Before a band is applied and designed: puts back the band's filter kind, order and
        cascade layout (a design may rewrite them) and sets the design rate, frequency and
        quality the equaliser holds. */
    void prepareBand (int band, double sampleRate, double frequency, double q) noexcept;

protected:
    explicit EQAudioProcessorPreset (int mode);

    virtual void applyBandGain (int band, float value, bool kill) = 0;
    /** For the kill models: whether the kill switch changed since the band was last applied. */
    void trackKill (int band, bool kill) noexcept;

    std::array<zelp::IIRPeakingDesc, numBands> bands;
    std::array<double, numBands> frequencies {};
    std::array<float, numBands> boostCoefficients {}, cutCoefficients {}, minimumGains {};
    std::array<bool, numBands> killChanged {}, lastKill {};
    bool parallelBands = false, killProcessorEnabled = false;
    std::array<AsymmetricParameterMapping<float>, numBands> mappings;

private:
    const int mode;
};

/** "TW classic": descriptor gain g x g, floored at 0.1 (so a knob at 0 gives 0.01). */
class ClassicEQPreset : public EQAudioProcessorPreset
{
public:
    ClassicEQPreset();

protected:
    void applyBandGain (int band, float value, bool kill) override;
};

/** "DJM": descriptor gain g floored at 0.0501, quality from the gain in dB (boost or cut
    coefficient x 20 log10 g; 1 at g = 1). */
class DJM2000EQPreset : public EQAudioProcessorPreset
{
public:
    DJM2000EQPreset();

protected:
    explicit DJM2000EQPreset (int mode);
    void applyBandGain (int band, float value, bool kill) override;
};

/** "DJM EQ + ISO KILLS": the DJM law, plus kill tracking for the kill processor. */
class DJM2000EQISOPreset : public DJM2000EQPreset
{
public:
    DJM2000EQISOPreset();

protected:
    void applyBandGain (int band, float value, bool kill) override;
};

/** "ISOLATOR": descriptor gain 0 when killed, g above the 0.05 floor, (g / floor)^2 g at
    or below it, so the band fades smoothly to silence at the bottom of the knob. */
class DJM2000ISOPreset : public EQAudioProcessorPreset
{
public:
    DJM2000ISOPreset();

    bool isBandAtFloor (int band) const noexcept override;

protected:
    void applyBandGain (int band, float value, bool kill) override;
};
} // namespace vorx
