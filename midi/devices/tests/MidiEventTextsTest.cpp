/*
 * Checks the long and the short text that describe a MIDI event, row by row. Each row pairs a
 * message with both expected strings, and the one parameterised test runs for every row, calling
 * describeEvent and describeEventShort on the same message. Velocities, controller values and
 * wheel positions do not appear in the expected texts.
 */
#include "midi/devices/MidiEventTexts.h"

#include <gtest/gtest.h>

namespace midi
{
namespace
{
struct DescriptionCase
{
    // Shown on failure and used as the test's suffix, so it must be unique and hold just letters,
    // digits and underscores.
    const char* name;
    juce::MidiMessage message;
    const char* longText;
    const char* shortText;
};

class MidiEventDescription : public ::testing::TestWithParam<DescriptionCase>
{
};
} // namespace

TEST_P (MidiEventDescription, NamesKindNumberAndChannel)
{
    const auto& c = GetParam();
    EXPECT_EQ (describeEvent (c.message), c.longText) << c.name;
    EXPECT_EQ (describeEventShort (c.message), c.shortText) << c.name;
}

// Numbers are upper-case hex without padding: note 60 is 3 * 16 + 12, hence 3C, and note 10 is a
// bare A. Kinds without a name leave their place empty but keep the separator, and the clock,
// which has no channel, gives 0.
INSTANTIATE_TEST_SUITE_P (
    Messages,
    MidiEventDescription,
    ::testing::Values (
        DescriptionCase { "noteOn", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), "Channel 1 - Note 0x3C", "N3C CH1" },
        DescriptionCase { "noteOnChannel2", juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), "Channel 2 - Note 0x3C", "N3C CH2" },
        DescriptionCase { "controller7", juce::MidiMessage::controllerEvent (1, 7, 0), "Channel 1 - Controller 0x7", "CC7 CH1" },
        DescriptionCase { "noteOff", juce::MidiMessage::noteOff (16, 10), "Channel 16 - Note 0xA", "NA CH16" },
        DescriptionCase { "noteZero", juce::MidiMessage::noteOn (2, 0, (juce::uint8) 1), "Channel 2 - Note 0x0", "N0 CH2" },
        DescriptionCase { "controller", juce::MidiMessage::controllerEvent (3, 1, 64), "Channel 3 - Controller 0x1", "CC1 CH3" },
        DescriptionCase { "controllerTop", juce::MidiMessage::controllerEvent (11, 127, 0), "Channel 11 - Controller 0x7F", "CC7F CH11" },
        DescriptionCase { "pitchWheel", juce::MidiMessage::pitchWheel (2, 9000), "Channel 2 - Pitch Wheel", "PW CH2" },
        DescriptionCase { "programChange", juce::MidiMessage::programChange (1, 0x2A), "Channel 1 - Program Change 0x2A", "PG2A CH1" },
        DescriptionCase { "aftertouch", juce::MidiMessage::aftertouchChange (4, 9, 3), "Channel 4 - ", " CH4" },
        DescriptionCase { "channelPressure", juce::MidiMessage::channelPressureChange (5, 3), "Channel 5 - ", " CH5" },
        DescriptionCase { "clock", juce::MidiMessage (0xF8, 0.0), "Channel 0 - ", " CH0" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace midi
