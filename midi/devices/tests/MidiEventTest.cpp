/*
 * Checks how a MIDI event identifies itself, holds its value and is stored. The key packs modifier
 * word, kind, channel and data byte into one number, under which a note off equals its note on and
 * a hi-res pair files under its MSB controller. The XML tests cover writing, lenient reading,
 * elements that must leave the event untouched, and a round trip joining both directions. The pin
 * tests cover connecting, passing on a paired event and the text shown. Tests that need modifiers
 * run in a fixture, because the channel layout they depend on is shared by the whole process.
 */
#include "midi/devices/MidiEvent.h"

#include "mapping/core/Pins.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace midi
{
namespace
{
/** Gives modifier channel 1 the logic type and channel 2 the selector type for one
    test, and clears the process-wide layout afterwards. */
class MidiEventWithModifiers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears first as well, so that a channel typed by an earlier test does not take part in
        // the conditions here.
        clearLayout();
        ASSERT_TRUE (control::setModifierChannelType (1, control::ModifierChannelType::Logic));
        ASSERT_TRUE (control::setModifierChannelType (2, control::ModifierChannelType::Selector));
    }

    void TearDown() override { clearLayout(); }

    static void clearLayout()
    {
        for (int n = 1; n <= 10; ++n)
            control::setModifierChannelType (n, control::ModifierChannelType::None);
    }
};

std::vector<int> bytesOf (const juce::MidiMessage& message)
{
    // Pointers do not convert to int, so the braces choose the iterator range constructor and not
    // a list of two elements. Widening the bytes to int makes a failed comparison print numbers
    // instead of characters.
    return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
}

juce::String xmlText (const MidiEvent& event)
{
    // One line without the XML header, so that a whole element can be compared with one literal.
    return event.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Rebuilds the key layout independently of MidiEvent: data in bits 0 to 7, the channel counted
// from 0 in bits 8 to 11, the kind in bits 12 to 19 as a status byte with an empty channel nibble,
// and modifiers from bit 20 up. Controller 7 on channel 4 gives 0xB0000 + 0x300 + 0x07 = 0xB0307.
uint32_t keyFields (uint32_t kind, uint32_t channel, uint32_t data, uint32_t modifiers = 0)
{
    return (modifiers << 20) | (kind << 12) | (channel << 8) | data;
}

// The event's own message is the LSB, and the MSB travels along as its paired event. In the usual
// arguments (3, 1, 10, 33, 20), controller 33 is the low half of controller 1. The local msb is
// gone after the return, so the event needs a copy of its own.
MidiEvent pairedLsb (int channel, int msbNumber, int msbValue, int lsbNumber, int lsbValue)
{
    const MidiEvent msb (juce::MidiMessage::controllerEvent (channel, msbNumber, msbValue));
    return MidiEvent (juce::MidiMessage::controllerEvent (channel, lsbNumber, lsbValue), msb);
}

struct KeyCase
{
    const char* name;
    // A function and not a finished event: the table is built during static initialization, the
    // event only when the test runs.
    std::function<MidiEvent()> make;
    uint32_t kind, channel, data;
};

class MidiEventKey : public ::testing::TestWithParam<KeyCase>
{
};
} // namespace

TEST_P (MidiEventKey, PacksKindChannelAndData)
{
    const auto& c = GetParam();
    EXPECT_EQ ((uint32_t) c.make().getKey(), keyFields (c.kind, c.channel, c.data)) << c.name;
}

// A note off is filed as 0x90 like a note on, so both halves of a note share a key. Channel 16
// becomes 15. The pitch wheel leaves the data field at 0, because both its data bytes are value,
// whereas channel pressure does put its value, 30, there.
INSTANTIATE_TEST_SUITE_P (
    Messages,
    MidiEventKey,
    ::testing::Values (
        KeyCase { "noteOn", [] { return MidiEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)); }, 0x90, 0, 0x3C },
        KeyCase { "noteOff", [] { return MidiEvent (juce::MidiMessage::noteOff (1, 60)); }, 0x90, 0, 0x3C },
        KeyCase { "noteOffChannel16", [] { return MidiEvent (juce::MidiMessage::noteOff (16, 127)); }, 0x90, 15, 0x7F },
        KeyCase { "pairedLsbFilesUnderMsb", [] { return pairedLsb (3, 1, 10, 33, 20); }, 0xB0, 2, 0x01 },
        KeyCase { "msbAlone", [] { return MidiEvent (juce::MidiMessage::controllerEvent (4, 7, 64), MidiEvent::hiResMsb); }, 0xB0, 3, 7 },
        KeyCase { "pitchWheelHasNoData", [] { return MidiEvent (juce::MidiMessage::pitchWheel (2, 9000)); }, 0xE0, 1, 0 },
        KeyCase { "programChange", [] { return MidiEvent (juce::MidiMessage::programChange (16, 5)); }, 0xC0, 15, 5 },
        KeyCase { "aftertouch", [] { return MidiEvent (juce::MidiMessage::aftertouchChange (4, 61, 20)); }, 0xA0, 3, 61 },
        KeyCase { "channelPressure", [] { return MidiEvent (juce::MidiMessage::channelPressureChange (5, 30)); }, 0xD0, 4, 30 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiEventWithModifiers, KeyCarriesTheModifierConditionInItsTopBits)
{
    control::ModifierCondition condition;
    ASSERT_TRUE (condition.setLogic (1, true));
    ASSERT_TRUE (condition.setSelector (2, 5));
    const MidiEvent event (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), condition, MidiEvent::plain);
    // Compared as unsigned 32-bit numbers, since the modifier word reaches up into the highest
    // bits of the key.
    EXPECT_EQ ((uint32_t) event.getKey(), keyFields (0x90, 0, 0x3C, condition.getWord()));

    MidiEvent clock (juce::MidiMessage (0xF8, 0.0));
    clock.setModifierCondition (condition);
    // The key of a system message is its bare status byte; a condition set on the event does not
    // get in.
    EXPECT_EQ (clock.getKey(), 0xF8);
}

TEST_F (MidiEventWithModifiers, KeyConstructorRebuildsAnyValueEventOfTheKey)
{
    control::ModifierCondition condition;
    ASSERT_TRUE (condition.setSelector (2, 7));
    // Starts from a note off on purpose: the key keeps 0x90 for both kinds, so the rebuilt event
    // is a note on with velocity 0, and channel 5 gives the status byte 0x94.
    const MidiEvent note (juce::MidiMessage::noteOff (5, 64), condition, MidiEvent::plain);

    const MidiEvent rebuilt (note.getKey());
    EXPECT_EQ (bytesOf (rebuilt.getMessage()), (std::vector<int> { 0x94, 64, 0 }));
    // The argument makes JUCE accept velocity 0 as a note on, which it does not do by default.
    EXPECT_TRUE (rebuilt.getMessage().isNoteOn (true));
    // The key holds no value, so an event rebuilt from it stands for any value.
    EXPECT_TRUE (rebuilt.isValueIgnored());
    EXPECT_EQ (rebuilt.getModifierCondition(), condition);
    EXPECT_EQ (rebuilt.getPairing(), MidiEvent::plain);
    EXPECT_EQ (rebuilt.getKey(), note.getKey());
    EXPECT_EQ (rebuilt.getTimeStamp(), 0.0);
}

TEST (MidiEvent, HiResValueAndControllerNumberFollowThePairing)
{
    const MidiEvent msbAlone (juce::MidiMessage::controllerEvent (1, 1, 64), MidiEvent::hiResMsb);
    // An MSB without its LSB counts as the high half alone: 64 * 128 = 8192.
    EXPECT_EQ (msbAlone.getHiResValue(), 8192);
    EXPECT_TRUE (msbAlone.isHiRes());
    EXPECT_TRUE (msbAlone.isHiResMsb());

    const auto pair = pairedLsb (3, 1, 10, 33, 20);
    // Both halves together give 10 * 128 + 20 = 1300, and the event answers with the number of its
    // MSB, 1, although its own message is controller 33.
    EXPECT_EQ (pair.getHiResValue(), 10 * 128 + 20);
    EXPECT_EQ (pair.getControllerNumber(), 1);
    EXPECT_TRUE (pair.isPaired());
    EXPECT_TRUE (pair.isHiRes());

    const MidiEvent plainController (juce::MidiMessage::controllerEvent (1, 7, 100));
    // A plain controller is scaled to the same 14-bit range, 100 * 128 = 12800, but does not count
    // as hi-res.
    EXPECT_EQ (plainController.getHiResValue(), 100 * 128);
    EXPECT_FALSE (plainController.isHiRes());
    EXPECT_EQ (plainController.getControllerNumber(), 7);

    const MidiEvent wheel (juce::MidiMessage::pitchWheel (1, 9000));
    // The wheel is a 14-bit message by itself and needs no pairing to be hi-res.
    EXPECT_EQ (wheel.getHiResValue(), 9000);
    EXPECT_TRUE (wheel.isHiRes());

    EXPECT_EQ (MidiEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)).getHiResValue(), 0);
    // A pairing of 5 selects none of the cases above, so value and controller number both read 0.
    EXPECT_EQ (MidiEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 5).getHiResValue(), 0);
    EXPECT_EQ (MidiEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 5).getControllerNumber(), 0);
}

TEST (MidiEvent, MessageKindTests)
{
    // Channel 16 gives the status byte 0xBF, the last one of the controller kind.
    EXPECT_TRUE (MidiEvent (juce::MidiMessage::controllerEvent (16, 7, 1)).isController());
    EXPECT_FALSE (MidiEvent (juce::MidiMessage::noteOn (1, 7, (juce::uint8) 1)).isController());
    EXPECT_TRUE (MidiEvent (juce::MidiMessage (0xF8, 0.0)).isSystemMessage());
    EXPECT_TRUE (MidiEvent (juce::MidiMessage::songPositionPointer (3)).isSystemMessage());
    // 0xEF is the highest status byte that still has a channel; system messages begin at 0xF0.
    EXPECT_FALSE (MidiEvent (juce::MidiMessage::pitchWheel (16, 1)).isSystemMessage());
    EXPECT_EQ (MidiEvent (juce::MidiMessage::noteOn (1, 7, (juce::uint8) 1).withTimeStamp (2.5)).getTimeStamp(), 2.5);
}

namespace
{
struct SetValueCase
{
    const char* name;
    juce::MidiMessage message;
    int value;
    std::vector<int> bytes;
};

class MidiEventSetValue : public ::testing::TestWithParam<SetValueCase>
{
};
} // namespace

TEST_P (MidiEventSetValue, SetsTheDataBytes)
{
    const auto& c = GetParam();
    // A time stamp other than 0 shows that writing the value does not replace it.
    MidiEvent event (c.message.withTimeStamp (1.25));
    event.setValue (c.value);
    EXPECT_EQ (bytesOf (event.getMessage()), c.bytes) << c.name;
    EXPECT_EQ (event.getTimeStamp(), 1.25) << c.name;
}

// Controllers and notes stop at 127, and -1 gives 127 as well, not 0. The wheel splits 9000 = 70 *
// 128 + 40 and puts the low half first, as 0x28, 0x46. Above its range only the high half is
// limited: 20000 keeps the low half 20000 % 128 = 32. Program change and aftertouch ignore the
// call.
INSTANTIATE_TEST_SUITE_P (
    Messages,
    MidiEventSetValue,
    ::testing::Values (
        SetValueCase { "controller", juce::MidiMessage::controllerEvent (2, 7, 0), 100, { 0xB1, 7, 100 } },
        SetValueCase { "controllerAboveRange", juce::MidiMessage::controllerEvent (2, 7, 0), 200, { 0xB1, 7, 127 } },
        SetValueCase { "controllerNegative", juce::MidiMessage::controllerEvent (2, 7, 0), -1, { 0xB1, 7, 127 } },
        SetValueCase { "noteOnVelocity", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 90, { 0x90, 60, 90 } },
        SetValueCase { "noteOffVelocity", juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 1000, { 0x80, 60, 127 } },
        SetValueCase { "pitchWheel", juce::MidiMessage::pitchWheel (1, 0), 9000, { 0xE0, 0x28, 0x46 } },
        SetValueCase { "pitchWheelTop", juce::MidiMessage::pitchWheel (1, 0), 16383, { 0xE0, 0x7F, 0x7F } },
        SetValueCase { "pitchWheelAboveRange", juce::MidiMessage::pitchWheel (1, 0), 20000, { 0xE0, 20000 % 128, 127 } },
        SetValueCase { "programChangeUnchanged", juce::MidiMessage::programChange (1, 9), 50, { 0xC0, 9 } },
        SetValueCase { "aftertouchUnchanged", juce::MidiMessage::aftertouchChange (1, 9, 3), 50, { 0xA0, 9, 3 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MidiEvent, CopiesAndAssignmentsOwnTheirPairedEvent)
{
    const auto original = pairedLsb (3, 1, 10, 33, 20);

    MidiEvent copy (original);
    ASSERT_NE (copy.getPairedEvent(), nullptr);
    // The addresses must differ: each event owns its pair, so that changing or destroying one
    // leaves the other whole.
    EXPECT_NE (copy.getPairedEvent(), original.getPairedEvent());
    EXPECT_EQ (copy.getHiResValue(), original.getHiResValue());

    // Re-pairing the copy leaves the original's MSB alone.
    copy = pairedLsb (3, 1, 99, 33, 20);
    EXPECT_EQ (copy.getHiResValue(), 99 * 128 + 20);
    EXPECT_EQ (original.getHiResValue(), 10 * 128 + 20);

    MidiEvent assigned (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    assigned = original;
    ASSERT_NE (assigned.getPairedEvent(), nullptr);
    EXPECT_EQ (assigned.getControllerNumber(), 1);

    assigned = MidiEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    // Assigning an unpaired event has to drop the old pair as well, or the note would keep a
    // controller's MSB.
    EXPECT_EQ (assigned.getPairedEvent(), nullptr);

    // Self-assignment through an alias must leave the message as it was.
    const auto& self = assigned;
    assigned = self;
    EXPECT_EQ (bytesOf (assigned.getMessage()), (std::vector<int> { 0x90, 60, 1 }));

    // The caller owns the clone. It comes back as the base type, and the cast checks that it is
    // still a MIDI event with its pair.
    std::unique_ptr<control::Event> cloned (original.clone());
    auto* clonedMidi = dynamic_cast<MidiEvent*> (cloned.get());
    ASSERT_NE (clonedMidi, nullptr);
    ASSERT_NE (clonedMidi->getPairedEvent(), nullptr);
    EXPECT_NE (clonedMidi->getPairedEvent(), original.getPairedEvent());
    EXPECT_EQ (clonedMidi->getKey(), original.getKey());
}

TEST_F (MidiEventWithModifiers, TextsDescribeTheMsbOfAPairAndLeadWithTheCondition)
{
    auto pair = pairedLsb (3, 1, 10, 33, 20);
    juce::String text, shortText;
    pair.getText (text, true);
    pair.getShortText (shortText, true);
    // The pair is named after its MSB, controller 1, not after the 33 in its message, and the
    // channel is counted from 1.
    EXPECT_EQ (text, "Channel 3 - Controller 0x1");
    EXPECT_EQ (shortText, "CC1 CH3");

    control::ModifierCondition condition;
    ASSERT_TRUE (condition.setLogic (1, true));
    pair.setModifierCondition (condition);
    pair.getText (text, false);
    pair.getShortText (shortText, false);
    // The condition goes in front of both texts; logic channel 1 reads as ML1.
    EXPECT_EQ (text, "ML1 + Channel 3 - Controller 0x1");
    EXPECT_EQ (shortText, "ML1 + CC1 CH3");
}

namespace
{
struct WriteCase
{
    const char* name;
    std::function<MidiEvent()> make;
    const char* xml;
};

class MidiEventWriteXml : public ::testing::TestWithParam<WriteCase>
{
};

// Takes the event by value, so a table row can wrap a temporary.
MidiEvent valueIgnored (MidiEvent event)
{
    event.setValueIgnored (true);
    return event;
}
} // namespace

TEST_P (MidiEventWriteXml, WritesTheStoredForm)
{
    EXPECT_EQ (xmlText (GetParam().make()), GetParam().xml);
}

// Parameter and channel are written in hex, the channel counted from 1 (16 is 0x10), and the value
// in decimal or as "%" when it is ignored. A pair stores the MSB's number with the LSB's value 20;
// the MSB's own 10 is not written. The wheel has no parameter and writes 0 even at 9000.
// Aftertouch and system messages get no type.
INSTANTIATE_TEST_SUITE_P (
    Messages,
    MidiEventWriteXml,
    ::testing::Values (
        WriteCase { "note", [] { return MidiEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)); },
                    R"(<midi type="Note" parameter="0x3c" channel="0x1" value="100"/>)" },
        WriteCase { "noteAnyValue", [] { return valueIgnored (MidiEvent (juce::MidiMessage::noteOff (1, 60))); },
                    R"(<midi type="Note" parameter="0x3c" channel="0x1" value="%"/>)" },
        WriteCase { "pairWritesMsbNumberAndOwnValue", [] { return pairedLsb (3, 1, 10, 33, 20); },
                    R"(<midi type="CC" parameter="0x1" channel="0x3" value="20"/>)" },
        WriteCase { "pitchWheel", [] { return MidiEvent (juce::MidiMessage::pitchWheel (16, 9000)); },
                    R"(<midi type="PW" channel="0x10" value="0"/>)" },
        WriteCase { "pitchWheelAnyValue", [] { return valueIgnored (MidiEvent (juce::MidiMessage::pitchWheel (16, 9000))); },
                    R"(<midi type="PW" channel="0x10" value="%"/>)" },
        WriteCase { "programChange", [] { return MidiEvent (juce::MidiMessage::programChange (10, 0x2A)); },
                    R"(<midi type="PG" parameter="0x2a" channel="0xa" value="0"/>)" },
        WriteCase { "aftertouchHasNoType", [] { return MidiEvent (juce::MidiMessage::aftertouchChange (2, 9, 3)); },
                    R"(<midi channel="0x2" value="0"/>)" },
        WriteCase { "systemMessageChannelZero", [] { return MidiEvent (juce::MidiMessage (0xF8, 0.0)); },
                    R"(<midi channel="0x0" value="0"/>)" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiEventWithModifiers, ModifiersAreWrittenBetweenParameterAndChannel)
{
    control::ModifierCondition condition;
    ASSERT_TRUE (condition.setLogic (1, true));
    ASSERT_TRUE (condition.setSelector (2, 3));
    const MidiEvent event (juce::MidiMessage::controllerEvent (3, 7, 5), condition, MidiEvent::plain);
    // The comparison is of the whole text, so the order of the attributes counts too. A logic
    // channel is written by its name alone, a selector together with its position.
    EXPECT_EQ (xmlText (event), R"(<midi type="CC" parameter="0x7" modifiers="ML1, MS2=3" channel="0x3" value="5"/>)");
}

namespace
{
struct ReadCase
{
    const char* name;
    const char* xml;
    std::vector<int> bytes;
    bool valueIgnored;
};

class MidiEventReadXml : public ::testing::TestWithParam<ReadCase>
{
};
} // namespace

TEST_P (MidiEventReadXml, ReadsTheStoredForm)
{
    const auto& c = GetParam();
    const auto element = juce::parseXML (c.xml);
    ASSERT_NE (element, nullptr);

    // Differs from the bytes in each row, so a field that readXml() failed to set would show. The
    // time stamp 3.0 has to fall back to 0.
    MidiEvent event (juce::MidiMessage::noteOn (2, 1, (juce::uint8) 1).withTimeStamp (3.0));
    ASSERT_TRUE (event.readXml (element.get())) << c.name;
    EXPECT_EQ (bytesOf (event.getMessage()), c.bytes) << c.name;
    EXPECT_EQ (event.isValueIgnored(), c.valueIgnored) << c.name;
    EXPECT_EQ (event.getTimeStamp(), 0.0) << c.name;
}

// A "%" anywhere in the value, or no value at all, means any value and leaves the byte at 0.
// Numbers are hex after 0x or 0X, otherwise the leading decimal digits: "12abc" reads 12, "abc"
// reads 0. Out of range is limited, not refused: channel 17 becomes 16, channels 0 and -2 become
// 1, data stays within 0 to 127 and the wheel within 16383. Huge numbers saturate and do not wrap.
INSTANTIATE_TEST_SUITE_P (
    Elements,
    MidiEventReadXml,
    ::testing::Values (
        ReadCase { "note", R"(<midi type="Note" parameter="0x3c" channel="0x1" value="100"/>)", { 0x90, 60, 100 }, false },
        ReadCase { "noteAnyValue", R"(<midi type="Note" parameter="0x3c" channel="0x1" value="%"/>)", { 0x90, 60, 0 }, true },
        ReadCase { "valueWithPercentIsAny", R"(<midi type="CC" parameter="1" channel="1" value="50%"/>)", { 0xB0, 1, 0 }, true },
        ReadCase { "valueMissingIsAny", R"(<midi type="CC" parameter="1" channel="1"/>)", { 0xB0, 1, 0 }, true },
        ReadCase { "valueEmptyIsAny", R"(<midi type="CC" parameter="1" channel="1" value=""/>)", { 0xB0, 1, 0 }, true },
        ReadCase { "capitalHexPrefix", R"(<midi type="CC" parameter="0X0A" channel="0x2" value="0X7F"/>)", { 0xB1, 10, 127 }, false },
        ReadCase { "channelSixteenHex", R"(<midi type="CC" parameter="0x1" channel="0x10" value="1"/>)", { 0xBF, 1, 1 }, false },
        ReadCase { "channelAboveRange", R"(<midi type="CC" parameter="0x1" channel="17" value="1"/>)", { 0xBF, 1, 1 }, false },
        ReadCase { "channelZero", R"(<midi type="CC" parameter="0x1" channel="0" value="1"/>)", { 0xB0, 1, 1 }, false },
        ReadCase { "channelMissing", R"(<midi type="CC" parameter="0x1" value="1"/>)", { 0xB0, 1, 1 }, false },
        ReadCase { "leadingDecimalInteger", R"(<midi type="CC" parameter="12abc" channel="3x" value="  9 nine"/>)", { 0xB2, 12, 9 }, false },
        ReadCase { "noDigitsReadZero", R"(<midi type="CC" parameter="abc" channel="1" value="x"/>)", { 0xB0, 0, 0 }, false },
        ReadCase { "limitsToSevenBits", R"(<midi type="Note" parameter="0x1ff" channel="1" value="300"/>)", { 0x90, 127, 127 }, false },
        ReadCase { "negativeLimitsToZero", R"(<midi type="Note" parameter="-4" channel="-2" value="-9"/>)", { 0x90, 0, 0 }, false },
        ReadCase { "hugeHexSaturates", R"(<midi type="CC" parameter="0xffffffffffff" channel="1" value="99999999999"/>)", { 0xB0, 127, 127 }, false },
        ReadCase { "pitchWheelLimit", R"(<midi type="PW" channel="0x1" value="20000"/>)", { 0xE0, 0x7F, 0x7F }, false },
        ReadCase { "pitchWheel", R"(<midi type="PW" channel="0x2" value="9000"/>)", { 0xE1, 0x28, 0x46 }, false },
        ReadCase { "programChange", R"(<midi type="PG" parameter="0x2a" channel="0xa" value="0"/>)", { 0xC9, 0x2A }, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiEventWithModifiers, ReadsTheModifierCondition)
{
    // Readable only because the fixture made channel 1 a logic and channel 2 a selector channel; a
    // name that contradicts the layout is refused.
    const auto element = juce::parseXML (R"(<midi type="CC" parameter="0x7" modifiers="ML1, MS2=3" channel="0x3" value="5"/>)");
    MidiEvent event (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1));
    ASSERT_TRUE (event.readXml (element.get()));
    EXPECT_TRUE (event.getModifierCondition().getLogic (1));
    EXPECT_EQ (event.getModifierCondition().getSelector (2), 3);
}

TEST_F (MidiEventWithModifiers, WrittenEventsReadBackEqual)
{
    control::ModifierCondition condition;
    ASSERT_TRUE (condition.setSelector (2, 6));

    // Holds only what the stored form can carry: kinds that get a type, and the wheel at 0, since
    // its position is not written.
    std::vector<MidiEvent> events {
        MidiEvent (juce::MidiMessage::noteOn (7, 0, (juce::uint8) 127), condition, MidiEvent::plain),
        valueIgnored (MidiEvent (juce::MidiMessage::noteOn (16, 127, (juce::uint8) 1))),
        MidiEvent (juce::MidiMessage::controllerEvent (1, 127, 0)),
        MidiEvent (juce::MidiMessage::pitchWheel (9, 0), condition, MidiEvent::plain),
        valueIgnored (MidiEvent (juce::MidiMessage::pitchWheel (9, 0))),
        MidiEvent (juce::MidiMessage::programChange (4, 127)),
    };

    for (const auto& written : events)
    {
        const auto element = written.createXml();
        MidiEvent read (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1));
        ASSERT_TRUE (read.readXml (element.get())) << xmlText (written);
        // The key covers kind, channel, data byte and modifiers but not the value, so the flag and
        // the text are compared as well.
        EXPECT_EQ (read.getKey(), written.getKey()) << xmlText (written);
        EXPECT_EQ (read.isValueIgnored(), written.isValueIgnored()) << xmlText (written);
        EXPECT_EQ (xmlText (read), xmlText (written));
    }
}

namespace
{
// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base next
// to the fixture's.
class MidiEventRefusedXml : public MidiEventWithModifiers, public ::testing::WithParamInterface<const char*>
{
};
} // namespace

TEST_P (MidiEventRefusedXml, LeavesTheEventUnchanged)
{
    const auto element = juce::parseXML (GetParam());
    ASSERT_NE (element, nullptr);

    control::ModifierCondition condition;
    ASSERT_TRUE (condition.setLogic (1, true));
    // Channel, number, value, condition and time stamp all differ from what the rows would set, so
    // an element applied in part before its refusal is noticed. Rows with "%" would also turn on
    // isValueIgnored().
    MidiEvent event (juce::MidiMessage::controllerEvent (5, 7, 99).withTimeStamp (4.0), condition, MidiEvent::plain);
    const auto before = xmlText (event);

    EXPECT_FALSE (event.readXml (element.get()));
    EXPECT_EQ (xmlText (event), before);
    EXPECT_EQ (event.getModifierCondition(), condition);
    EXPECT_FALSE (event.isValueIgnored());
    EXPECT_EQ (event.getTimeStamp(), 4.0);
}

// One reason to refuse in each row, while the other attributes stay readable: another tag, a type
// that is missing, unknown or in the wrong letter case, a selector on channel 1, which is laid out
// as logic, and modifiers that cannot be parsed. The element is then refused as a whole.
INSTANTIATE_TEST_SUITE_P (
    Elements,
    MidiEventRefusedXml,
    ::testing::Values (
        R"(<event type="CC" parameter="0x1" channel="0x1" value="1"/>)",
        R"(<midi parameter="0x1" channel="0x1" value="1"/>)",
        R"(<midi type="" parameter="0x1" channel="0x1" value="1"/>)",
        R"(<midi type="cc" parameter="0x1" channel="0x1" value="%"/>)",
        R"(<midi type="AT" parameter="0x1" channel="0x1" value="%"/>)",
        R"(<midi type="CC" parameter="0x1" modifiers="MS1=2" channel="0x1" value="%"/>)",
        R"(<midi type="CC" parameter="0x1" modifiers="nonsense" channel="0x1" value="1"/>)"));

TEST (MidiEvent, RefusesANullElementAndAnElementWithoutType)
{
    MidiEvent event (juce::MidiMessage::controllerEvent (5, 7, 99));
    EXPECT_FALSE (event.readXml (nullptr));

    // An event written without a type (aftertouch) cannot be read back.
    const auto written = MidiEvent (juce::MidiMessage::aftertouchChange (2, 9, 3)).createXml();
    EXPECT_FALSE (event.readXml (written.get()));
    // Both refusals left the first message alone: channel 5 gives 0xB4, then controller 7 and
    // value 99.
    EXPECT_EQ (bytesOf (event.getMessage()), (std::vector<int> { 0xB4, 7, 99 }));
}

TEST (MidiEventPin, StartsWithTwoZeroBytesAndRefusesText)
{
    MidiEventPin pin (nullptr);
    // MIDI status bytes have their top bit set, so two zero bytes are neither a note nor a
    // controller. A new pin therefore holds an event that is no real message.
    EXPECT_EQ (bytesOf (pin.getEvent().getMessage()), (std::vector<int> { 0, 0 }));
    EXPECT_EQ (pin.getEvent().getPairing(), MidiEvent::plain);
    EXPECT_FALSE (pin.getEvent().isValueIgnored());
    EXPECT_TRUE (pin.getEvent().getModifierCondition().isEmpty());
    // A text of the kind the pin shows cannot be read back: it names neither channel nor velocity.
    EXPECT_FALSE (pin.setFromString ("C4ON", true));
    EXPECT_EQ (pin.defaultString(), "");
}

TEST (MidiEventPin, ConnectsOnlyToEventPinsAndPassesEventsOn)
{
    core::Ref<MidiEventPin> source (new MidiEventPin (nullptr));
    core::Ref<MidiEventPin> destination (new MidiEventPin (nullptr));
    core::Ref<mapping::LogicPin> logic (new mapping::LogicPin (nullptr));
    source->setOutput();

    // The pin type is checked on both ways in, when connecting and when copying.
    EXPECT_FALSE (source->connect (logic.get()));
    EXPECT_FALSE (destination->copyFrom (*logic));
    ASSERT_TRUE (source->connect (destination.get()));

    // The paired MSB has to arrive with the event, otherwise the destination could not reach 10 *
    // 128 + 20 = 1300.
    source->setEvent (pairedLsb (3, 1, 10, 33, 20));
    ASSERT_NE (destination->getEvent().getPairedEvent(), nullptr);
    EXPECT_EQ (destination->getEvent().getHiResValue(), 10 * 128 + 20);
}

namespace
{
struct PinTextCase
{
    const char* name;
    std::function<MidiEvent()> make;
    // What toString() should return; when it is false, the text is not compared.
    bool hasText;
    const char* text;
};

class MidiEventPinText : public ::testing::TestWithParam<PinTextCase>
{
};
} // namespace

TEST_P (MidiEventPinText, ShowsNotesAndControllerNames)
{
    const auto& c = GetParam();
    MidiEventPin pin (nullptr);
    pin.setEventSilently (c.make());
    // No row expects this text, so a toString() that reports success without writing would fail.
    juce::String text ("unchanged");
    EXPECT_EQ (pin.toString (text), c.hasText) << c.name;
    if (c.hasText)
    {
        EXPECT_EQ (text, c.text) << c.name;
    }
}

// Note 60 shows as C4 and 57 as A3, and a note on with velocity 0 reads OFF. A pair takes the name
// of its MSB, controller 1, not of 33. A controller without a name still reports a text, while the
// wheel reports none.
INSTANTIATE_TEST_SUITE_P (
    Messages,
    MidiEventPinText,
    ::testing::Values (
        PinTextCase { "noteOn", [] { return MidiEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)); }, true, "C4ON" },
        PinTextCase { "noteOnVelocityZero", [] { return MidiEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 0)); }, true, "C#4OFF" },
        PinTextCase { "noteOff", [] { return MidiEvent (juce::MidiMessage::noteOff (1, 57)); }, true, "A3OFF" },
        PinTextCase { "namedController", [] { return MidiEvent (juce::MidiMessage::controllerEvent (1, 7, 1)); }, true, "Volume (coarse)" },
        PinTextCase { "pairNamesItsMsb", [] { return pairedLsb (1, 1, 1, 33, 1); }, true, "Modulation Wheel (coarse)" },
        PinTextCase { "unnamedController", [] { return MidiEvent (juce::MidiMessage::controllerEvent (1, 3, 1)); }, true, "" },
        PinTextCase { "pitchWheel", [] { return MidiEvent (juce::MidiMessage::pitchWheel (1, 1)); }, false, "" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace midi
