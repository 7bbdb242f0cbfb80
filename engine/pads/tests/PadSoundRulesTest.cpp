// The rules behind the pad's sound settings, without a pad: the length-to-tempo rule, the
// repairable envelope, the nudge step and its snap, and the texts of the sound outputs.

#include "engine/pads/Pad.h"
#include "engine/graph/processors/SampleEnvelope.h"
#include "engine/pads/TempoFromLength.h"

#include <gtest/gtest.h>

namespace pad_sound_rules_test
{
using quelbrane_engine::Pad;

struct TempoCase
{
    double seconds;
    double bpmIn;
    int beatsIn;
    bool changed;
    double bpmOut;
    int beatsOut;
};

TEST (TempoFromLength, PicksThePowerOfTwoBeatCountThatPutsTheTempoAbove85)
{
    const TempoCase cases[] {
        { 0.35, 0.0, 0, false, 0.0, 0 },                       // under half a beat at 85: no tempo
        { 0.3529411764705882, 0.0, 0, true, 170.0, 1 },         // exactly half a beat
        { 0.5, 0.0, 0, true, 120.0, 1 },
        { 0.75, 0.0, 0, true, 160.0, 2 },
        { 2.0, 0.0, 0, true, 120.0, 4 },
        { 8.0, 100.0, 3, true, 120.0, 16 },
        { 45.0, 0.0, 0, true, 85.33333333333333, 64 },
        { 45.2, 97.0, 7, false, 97.0, 7 },                      // past 64 beats at 85: long media keep theirs
        { 600.0, 97.0, 7, false, 97.0, 7 },
        { 2.0, 120.0, 4, false, 120.0, 4 },                     // already so: nothing changes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        double bpm = c.bpmIn;
        int beats = c.beatsIn;
        EXPECT_EQ (c.changed, quelbrane_engine::tempoFromLength (c.seconds, bpm, beats));
        EXPECT_NEAR (c.bpmOut, bpm, 1.0e-9);
        EXPECT_EQ (c.beatsOut, beats);
    }
}

TEST (PadEnvelopeNudge, MovesOneStepTowardsTheRequestedValue)
{
    struct Case
    {
        double current, requested, step, expected;
    };
    const Case cases[] {
        { 0.20, 0.9, 0.01, 0.21 },   { 0.20, 0.0, 0.01, 0.19 },     { 0.20, 0.20, 0.01, 0.20 },
        { 0.203, 0.9, 0.01, 0.21 },  { 0.0, 0.0, 0.01, 0.0 },       { 0.0, -0.5, 0.01, 0.0 },
        { 0.995, 1.0, 0.01, 1.0 },   { 0.25, 1.0, 0.015625, 0.265625 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.expected, Pad::nudgeEnvelopeValue (c.current, c.requested, c.step), 1.0e-12) << c.current << " -> " << c.requested;
}

TEST (PadEnvelopeNudge, SnapStepIsTheSnapOverTheMediaBeats)
{
    struct Case
    {
        int snap;
        double bpm, lengthMs, expected;
    };
    const Case cases[] {
        { 2, 120.0, 4000.0, 0.015625 },  // 1/8 beat of an 8-beat loop
        { 1, 120.0, 4000.0, 0.0078125 }, { 4, 120.0, 2000.0, 0.125 }, { 9, 120.0, 2000.0, 0.125 }, // limited to index 4
        { 0, 120.0, 4000.0, 0.01 },      { -3, 120.0, 4000.0, 0.01 }, { 2, 0.0, 4000.0, 0.01 },    { 2, 120.0, 0.0, 0.01 },
        { 2, 120.0, 100.0, 0.01 },       // under half a beat: no whole beat
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (c.expected, Pad::envelopeStepFor (c.snap, c.bpm, c.lengthMs)) << c.snap << " " << c.bpm << " " << c.lengthMs;
}

TEST (PadSoundTexts, GainPanQuantizeAndRepeatTexts)
{
    const std::pair<double, const char*> gains[] { { 0.0, "-\xe2\x88\x9e" }, { 0.5, "0.0dB" }, { 1.0, "6.0dB" }, { 0.25, "-6.0dB" }, { 0.4, "-1.9dB" } };
    for (const auto& [value, text] : gains)
        EXPECT_EQ (juce::String::fromUTF8 (text), Pad::formatGain (value)) << value;

    const std::pair<double, const char*> pans[] { { 0.5, "Center" }, { 0.75, "75.0% R" }, { 0.25, "75.0% L" }, { 1.0, "100.0% R" }, { 0.0, "100.0% L" }, { 0.501, "50.1% R" } };
    for (const auto& [value, text] : pans)
        EXPECT_EQ (juce::String (text), Pad::formatPanning (value)) << value;

    const juce::StringArray quantize { "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32", "64", "none" };
    for (int i = 0; i < quantize.size(); ++i)
        EXPECT_EQ (quantize[i], Pad::quantizeLabel (i));
    const juce::StringArray repeat { "-", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16" };
    for (int i = 0; i < repeat.size(); ++i)
        EXPECT_EQ (repeat[i], Pad::repeatLabel (i));
    EXPECT_EQ (juce::String(), Pad::quantizeLabel (12));
    EXPECT_EQ (juce::String(), Pad::repeatLabel (-1));
}
} // namespace pad_sound_rules_test
