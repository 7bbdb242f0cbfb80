/*
 * Holds one constant table row per equaliser model and the gain laws that turn a band gain and
 * kill switch into filter descriptor values. A preset copies its row when it is constructed, with
 * each band at gain 1. For a later band change, prepareBand comes first and applyGain second: the
 * first restores the band's layout and writes the caller's quality, which the DJM laws and the
 * isolator's mid band then replace. In the reverse order those computed qualities would be lost.
 * The descriptor still has to be designed afterwards.
 */
#include "audio_engine/processors/EQPresets.h"

#include <cmath>

namespace vorx
{
namespace
{
    using EQKnobMapping = AsymmetricParameterMapping<float>;

    struct EQModeTable
    {
        const char* name;
        std::int32_t kinds[3];
        std::int32_t orders[3];
        bool cascade;
        double frequencies[3];
        double qualities[3];
        float boost[3], cut[3], minimumGains[3];
        EQKnobMapping mappings[3];
        bool parallel, kills;
    };

    /** "DJM" and "DJM EQ + ISO KILLS" share every band value; only the second runs the
        kill processor. */
    EQModeTable djmModeTable (const char* name, bool kills)
    {
        // The mapping's first value equals the gain floor set below, whereas the other two models
        // start their mappings at 0 and leave the bottom of the range to their gain law.
        const EQKnobMapping mapping (0.0501f, 1.0f, 2.0f);
        return { name,
                 { zelp::IIRFilterType::Peaking, zelp::IIRFilterType::Peaking, zelp::IIRFilterType::Peaking },
                 { 2, 2, 2 },
                 false,
                 { 70.0, 1000.0, 12000.0 },
                 { 0.0193, 0.0241, 0.0267 },
                 { 0.0193f, 0.0241f, 0.0267f },
                 { -0.0143f, -0.02f, -0.014f },
                 { 0.0501f, 0.0501f, 0.0501f },
                 { mapping, mapping, mapping },
                 false,
                 kills };
    }

    // Rows are indexed by mode number, so their order must agree with the cases in create() and
    // with the number each preset class passes to the base constructor.
    const EQModeTable eqModes[EQAudioProcessorPreset::numModes] = {
        { "TW classic",
          { zelp::IIRFilterType::LowShelf, zelp::IIRFilterType::Peaking, zelp::IIRFilterType::HighShelf },
          { 2, 2, 2 },
          false,
          { 200.0, 2000.0, 5000.0 },
          { 0.9999, 0.9999, 0.9999 },
          { 0.9999f, 0.9999f, 0.9999f },
          { 0.9999f, 0.9999f, 0.9999f },
          { 0.1f, 0.1f, 0.1f },
          { EQKnobMapping (0.0f, 1.0f, 1.4f), EQKnobMapping (0.0f, 1.0f, 2.0f), EQKnobMapping (0.0f, 1.0f, 2.0f) },
          false,
          false },
        djmModeTable ("DJM", false),
        djmModeTable ("DJM EQ + ISO KILLS", true),
        { "ISOLATOR",
          { zelp::IIRFilterType::LowPass, zelp::IIRFilterType::BandPass, zelp::IIRFilterType::HighPass },
          { 4, 8, 4 },
          true,
          { 250.0, 1200.0, 4800.0 },
          { 0.01, 0.155, 0.01 },
          { 0.0f, 0.155f, 0.0f },
          { 0.0f, 0.155f, 0.0f },
          { 0.05f, 0.05f, 0.05f },
          { EQKnobMapping (0.0f, 1.0f, 2.0f), EQKnobMapping (0.0f, 1.0f, 2.0f), EQKnobMapping (0.0f, 1.0f, 2.0f) },
          true,
          false },
    };

    // The design rate the presets start with; the equaliser sets the running rate.
    constexpr double eqInitialDesignRate = 44100.0;

    // Lookups with a bad index still need a valid row: a bad mode falls back to 0, while a band is
    // clamped to the nearest end. Mode 7, band 5 therefore reads band 2 of mode 0.
    int eqModeIndex (int mode) noexcept { return juce::isPositiveAndBelow (mode, EQAudioProcessorPreset::numModes) ? mode : 0; }
    int eqBandIndex (int band) noexcept { return juce::jlimit (0, EQAudioProcessorPreset::numBands - 1, band); }
    bool eqValidBand (int band) noexcept { return juce::isPositiveAndBelow (band, EQAudioProcessorPreset::numBands); }
} // namespace

std::unique_ptr<EQAudioProcessorPreset> EQAudioProcessorPreset::create (int mode)
{
    // Each class picks its table row through its own constructor, so a new model needs a row, a
    // class and a case here.
    switch (mode)
    {
        case 1: return std::make_unique<DJM2000EQPreset>();
        case 2: return std::make_unique<DJM2000EQISOPreset>();
        case 3: return std::make_unique<DJM2000ISOPreset>();
        default: return std::make_unique<ClassicEQPreset>();
    }
}

juce::String EQAudioProcessorPreset::getModeName (int mode)
{
    // Unlike the other lookups, a bad index is not mapped to mode 0 here, so a caller can tell
    // that the mode does not exist.
    return juce::isPositiveAndBelow (mode, numModes) ? juce::String (eqModes[mode].name) : juce::String();
}

const AsymmetricParameterMapping<float>& EQAudioProcessorPreset::getMapping (int mode, int band)
{
    return eqModes[eqModeIndex (mode)].mappings[eqBandIndex (band)];
}

double EQAudioProcessorPreset::getDefaultFrequency (int mode, int band)
{
    return eqModes[eqModeIndex (mode)].frequencies[eqBandIndex (band)];
}

double EQAudioProcessorPreset::getDefaultQ (int mode, int band)
{
    return eqModes[eqModeIndex (mode)].qualities[eqBandIndex (band)];
}

// The mappings are looked up through m because members are initialised in declaration order and
// mode is declared after them, so it has no value yet at that point.
EQAudioProcessorPreset::EQAudioProcessorPreset (int m)
    : mappings { eqModes[eqModeIndex (m)].mappings[0], eqModes[eqModeIndex (m)].mappings[1], eqModes[eqModeIndex (m)].mappings[2] },
      mode (eqModeIndex (m))
{
    const auto& table = eqModes[mode];
    parallelBands = table.parallel;
    killProcessorEnabled = table.kills;
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = static_cast<size_t> (b);
        frequencies[i] = table.frequencies[b];
        boostCoefficients[i] = table.boost[b];
        cutCoefficients[i] = table.cut[b];
        minimumGains[i] = table.minimumGains[b];
        prepareBand (b, eqInitialDesignRate, table.frequencies[b], table.qualities[b]);
        bands[i].gain = 1.0;
    }
}

// Leaves the descriptor's gain alone; that is the job of applyGain, which should follow.
void EQAudioProcessorPreset::prepareBand (int band, double sampleRate, double frequency, double q) noexcept
{
    if (! eqValidBand (band))
        return;
    const auto& table = eqModes[mode];
    auto& d = bands[static_cast<size_t> (band)];
    d.type = table.kinds[band];
    d.order = table.orders[band];
    d.biquad = table.cascade;
    d.sampleRate = sampleRate;
    d.frequency = frequency;
    d.q = q;
}

// The range check sits here so that the laws can index their arrays unchecked.
void EQAudioProcessorPreset::applyGain (int band, float value, bool kill)
{
    if (eqValidBand (band))
        applyBandGain (band, value, kill);
}

bool EQAudioProcessorPreset::isBandAtFloor (int band) const noexcept
{
    if (! eqValidBand (band))
        return false;
    const auto i = static_cast<size_t> (band);
    // Exact comparison works for the DJM laws because they store the floor itself, and widening a
    // float to double loses nothing. A knob at the bottom therefore counts as at the floor just as
    // a kill switch does.
    return bands[i].gain == static_cast<double> (minimumGains[i]);
}

zelp::IIRPeakingDesc* EQAudioProcessorPreset::getBandDescriptor (int band) noexcept
{
    return eqValidBand (band) ? &bands[static_cast<size_t> (band)] : nullptr;
}

bool EQAudioProcessorPreset::hasKillChanged (int band) const noexcept
{
    return eqValidBand (band) && killChanged[static_cast<size_t> (band)];
}

void EQAudioProcessorPreset::clearKillChanged (int band) noexcept
{
    if (eqValidBand (band))
        killChanged[static_cast<size_t> (band)] = false;
}

void EQAudioProcessorPreset::trackKill (int band, bool kill) noexcept
{
    // The flag describes the latest call alone: applying the same kill state twice turns it false
    // again, even if nobody has read it. Since lastKill starts false, a first call with the switch
    // off reports no change.
    const auto i = static_cast<size_t> (band);
    killChanged[i] = kill != lastKill[i];
    lastKill[i] = kill;
}

ClassicEQPreset::ClassicEQPreset() : EQAudioProcessorPreset (0) {}

void ClassicEQPreset::applyBandGain (int band, float g, bool kill)
{
    const auto i = static_cast<size_t> (band);
    // Written "! (g > floor)" so that a gain that is not a number lands on the floor too.
    if (kill || ! (g > minimumGains[i]))
        g = minimumGains[i];
    // Squaring spreads the range: a gain of 1.4 becomes 1.96, 0.5 becomes 0.25, and 1 stays 1.
    bands[i].gain = static_cast<double> (g) * static_cast<double> (g);
}

DJM2000EQPreset::DJM2000EQPreset() : EQAudioProcessorPreset (1) {}

DJM2000EQPreset::DJM2000EQPreset (int mode) : EQAudioProcessorPreset (mode) {}

void DJM2000EQPreset::applyBandGain (int band, float g, bool kill)
{
    const auto i = static_cast<size_t> (band);
    if (kill || ! (g > minimumGains[i]))
        g = minimumGains[i];
    auto& d = bands[i];
    d.gain = static_cast<double> (g);
    // The floor above keeps the logarithm's argument positive, so the result is finite. The cut
    // coefficients are negative to match negative decibels, which gives a positive quality: in the
    // low band, g = 0.5 is about -6.02 dB, and times -0.0143 that is about 0.086.
    const double decibels = 20.0 * std::log10 (static_cast<double> (g));
    // At exactly unity the decibels are 0 and either product would give a quality of 0, so a fixed
    // value is used instead.
    if (g == 1.0f)
        d.q = 1.0;
    else if (g > 1.0f)
        d.q = static_cast<double> (boostCoefficients[i]) * decibels;
    else
        d.q = static_cast<double> (cutCoefficients[i]) * decibels;
}

DJM2000EQISOPreset::DJM2000EQISOPreset() : DJM2000EQPreset (2) {}

void DJM2000EQISOPreset::applyBandGain (int band, float g, bool kill)
{
    // The switch is also passed on to the DJM law, which puts a killed band on its floor. That
    // floor is what the kill processor sees through isBandKilled; the flag set here only marks the
    // change.
    trackKill (band, kill);
    DJM2000EQPreset::applyBandGain (band, g, kill);
}

DJM2000ISOPreset::DJM2000ISOPreset() : EQAudioProcessorPreset (3) {}

void DJM2000ISOPreset::applyBandGain (int band, float g, bool kill)
{
    trackKill (band, kill);
    const auto i = static_cast<size_t> (band);
    const double floor = minimumGains[i];
    auto& d = bands[i];
    // Negative gains and values that are not numbers end up silent as well. At or below the floor
    // the cubic takes over without a step: 0.05 stays 0.05, 0.025 gives 0.25 x 0.025 = 0.00625,
    // and 0 gives 0.
    if (kill || ! (g >= 0.0f))
        d.gain = 0.0;
    else if (g > minimumGains[i])
        d.gain = static_cast<double> (g);
    else
        d.gain = (static_cast<double> (g) / floor) * (static_cast<double> (g) / floor) * static_cast<double> (g);
    // The mid band's quality is fixed by the table, whatever prepareBand was given; the low and
    // high bands keep the caller's value.
    if (band == 1)
        d.q = static_cast<double> (cutCoefficients[i]);
}

bool DJM2000ISOPreset::isBandAtFloor (int band) const noexcept
{
    // The 0.05 floor is merely where the fade begins in this model, so a band counts as killed at
    // exactly 0 and the quiet tail below the floor still sounds.
    return eqValidBand (band) && bands[static_cast<size_t> (band)].gain == 0.0;
}
} // namespace vorx
