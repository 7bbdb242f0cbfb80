// The rules behind the pad's sound settings, without a pad: the nudge step and its snap,
// and the texts of the sound outputs.

#include "engine/pads/Pad.h"

#include <gtest/gtest.h>

namespace pad_sound_rules_test
{
using quelbrane_engine::Pad;

// The requested value gives just the direction; the result is the next multiple of the step that
// way, within 0 to 1. From 0.203 upwards the result is 0.21, not 0.213, and 0.995 stops at 1.0. A
// request equal to the current value changes nothing.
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

// The step is the snap's length in beats divided by the whole beats of the media. At 120 BPM, 4000
// ms hold 8 beats, so snap 1, a sixteenth of a beat, gives 0.0078125. With no snap, tempo, length
// or whole beat to divide by, the step falls back to 0.01.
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
    // The control's middle is unity gain and its top is a factor of 2: 0.4 is a factor of 0.8,
    // which is -1.9 dB.
    const std::pair<double, const char*> gains[] { { 0.0, "-\xe2\x88\x9e" }, { 0.5, "0.0dB" }, { 1.0, "6.0dB" }, { 0.25, "-6.0dB" }, { 0.4, "-1.9dB" } };
    for (const auto& [value, text] : gains)
        EXPECT_EQ (juce::String::fromUTF8 (text), Pad::formatGain (value)) << value;

    // The percentage is measured from the opposite side, so it starts just above 50 beside the
    // centre and reaches 100 at the edge.
    const std::pair<double, const char*> pans[] { { 0.5, "Center" }, { 0.75, "75.0% R" }, { 0.25, "75.0% L" }, { 1.0, "100.0% R" }, { 0.0, "100.0% L" }, { 0.501, "50.1% R" } };
    for (const auto& [value, text] : pans)
        EXPECT_EQ (juce::String (text), Pad::formatPanning (value)) << value;

    const juce::StringArray quantize { "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16", "32", "64", "none" };
    for (int i = 0; i < quantize.size(); ++i)
        EXPECT_EQ (quantize[i], Pad::quantizeLabel (i));
    const juce::StringArray repeat { "-", "1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16" };
    for (int i = 0; i < repeat.size(); ++i)
        EXPECT_EQ (repeat[i], Pad::repeatLabel (i));
    // An index outside the list gives an empty text; 12 is one past the last quantize label.
    EXPECT_EQ (juce::String(), Pad::quantizeLabel (12));
    EXPECT_EQ (juce::String(), Pad::repeatLabel (-1));
}
} // namespace pad_sound_rules_test
