/*
 * Checks which MIDI controller messages a display text becomes, byte for byte, and how a text too
 * long for a display scrolls. A test reads displays from mapping XML, sets a text and compares the
 * hex of what reached the receiver, either with written-out bytes or with what `render` gets
 * straight from a display's element. The golden tables pin the elements down, and the scrolling
 * tests rest on them by using `render` as their reference. Taking the output also empties it, so a
 * comparison covers what was sent since the last one. The last test runs showing and scrolling on
 * two threads.
 */
#include "midi/devices/DenonMidiTextElements.h"
#include "midi/devices/MidiSequence.h"
#include "midi/devices/MidiText.h"
#include "midi/devices/tests/MidiBufferTestChips.h"

#include <gtest/gtest.h>

#include <thread>

namespace midi::texttest
{
using testing::HexBufferReceiver;

/** The output pin of a display text, with a receiver that keeps what is delivered.
    Display texts flush, so everything arrives on the calling thread, and the message
    loop never runs here: no scroll timer fires unless a test calls it. */
class MidiTextTest : public ::testing::Test
{
protected:
    // The members declared below are built before this body runs, so the source's output exists
    // when it is connected. EXPECT is used because googletest's ASSERT macros return from the
    // function, which a constructor does not allow.
    MidiTextTest() { EXPECT_TRUE (source.output->connect (receiver.input)); }

    /** What arrived so far, as "b00104 b02108 ..."; forgets it. */
    juce::String take() { return receiver.takeDelivered().joinIntoString (" "); }

    // A failed ASSERT leaves only this function: the calling test goes on with a display that has
    // read nothing.
    void read (const juce::String& mappingText)
    {
        const auto mapping = juce::parseXML (mappingText);
        ASSERT_NE (nullptr, mapping);
        display.readXml (*mapping);
    }

    testing::BufferSource source;
    HexBufferReceiver receiver;
    MidiText display { source.output };
};

// Gives the bytes of one element without a MidiText, pin or timer between, in the same format as
// `take`, so the two can be compared directly.
juce::String render (const MidiTextElement& element, const juce::String& text, int channel)
{
    MidiSequence sequence (nullptr);
    element.render (text, sequence, channel);
    juce::StringArray hex;
    for (int i = 0; i < sequence.size(); ++i)
        hex.add (HexBufferReceiver::toHex (sequence.getEvent (i).getMessage()));
    return hex.joinIntoString (" ");
}

// A position takes two messages: the first carries the high four bits of the character's display
// code, the second the low four. 'H' is 0x48, so at the first position on channel 1 controller
// 0x01 gets 4 and controller 0x21 gets 8: "b00104 b02108". The status byte is 0xb0 plus the
// channel less one, so channel 16 gives "bf".
struct GoldenCase
{
    const char* kind;
    int channel;
    const char* text;
    const char* bytes;
};

class DisplayGoldenBytes : public MidiTextTest, public ::testing::WithParamInterface<GoldenCase>
{
};

// Every position of the display is written, left to right, the text's characters and then spaces.
const GoldenCase goldenCases[] = {
    { "DENONHC4500_1", 1, "HELLO",
      "b00104 b02108 b00204 b02205 b00304 b0230c b00404 b0240c "
      "b00504 b0250f b00702 b02700 b00802 b02800 b00902 b02900 "
      "b00a02 b02a00 b00b02 b02b00 b00c02 b02c00 b00d02 b02d00" },
    { "DENONHC4500_2", 2, "$i~ Q",
      "b10e0a b12e0b b10f06 b12f09 b11001 b13000 b11102 b13100 "
      "b11205 b13201 b11302 b13300 b11402 b13400 b11502 b13500 "
      "b11602 b13600 b11702 b13700 b11802 b13800 b11902 b13900" },
    { "DENONS3700_1", 16, "0123456789abc$",
      "bf0103 bf2100 bf0203 bf2201 bf0303 bf2302 bf0403 bf2403 "
      "bf0503 bf2504 bf0703 bf2705 bf0803 bf2806 bf0903 bf2907 "
      "bf0a03 bf2a08 bf0b03 bf2b09 bf0c06 bf2c01 bf0d06 bf2d02 "
      "bf5806 bf5c03 bf5902 bf5d04 bf5a02 bf5e00 bf5b02 bf5f00" },
    { "DENONS3700_2", 3, "ABCDEFGHIJKLMNOP",
      "b20e04 b22e01 b20f04 b22f02 b21004 b23003 b21104 b23104 "
      "b21204 b23205 b21304 b23306 b21404 b23407 b21504 b23508 "
      "b21604 b23609 b21704 b2370a b21804 b2380b b21904 b2390c "
      "b26c04 b2700d b26d04 b2750e b26e04 b2760f b26f05 b27700" },
};

INSTANTIATE_TEST_SUITE_P (EveryDisplay, DisplayGoldenBytes, ::testing::ValuesIn (goldenCases));

// The controller numbers have gaps, so the whole string must match. The kinds ending in _1 skip
// 0x06, and the last four positions of the DENONS3700 kinds jump to 0x58 or 0x6c. On DENONS3700_2
// the second controllers there are 0x70, 0x75, 0x76 and 0x77, not a fixed distance from the first.
TEST_P (DisplayGoldenBytes, AStateTextBecomesTwoControllersPerPosition)
{
    const auto& c = GetParam();
    read (juce::String ("<mapping><miditext kind=\"") + c.kind + "\" channel=\"" + juce::String (c.channel) + "\"/></mapping>");
    ASSERT_EQ (1, display.getNumDisplays());

    display.setText (c.text);
    EXPECT_EQ (juce::String (c.bytes), take());
    // The 16 characters of the DENONS3700_2 case fill that display exactly, which is the longest
    // text that still does not scroll.
    EXPECT_FALSE (display.isScrolling());
    EXPECT_FALSE (display.isTimerRunning());
}

struct CharacterCase
{
    const char* kind;
    juce::juce_wchar character;
    const char* bytes; // the first position's two messages on channel 1
};

class DisplayCharacterCodes : public ::testing::TestWithParam<CharacterCase>
{
};

// One character can have different codes on two displays: 0xc4 is 0xfb on DENONHC4500_1 but has no
// entry on DENONS3700_1, which sends 0x10. The kinds ending in _2 start at controller 0x0e, hence
// "b00e".
const CharacterCase characterCases[] = {
    // Without an entry: the substitute code 0x10.
    { "DENONHC4500_1", 0x7e, "b00101 b02100" },
    { "DENONS3700_1", 0x7e, "b00101 b02100" },
    { "DENONHC4500_2", 0x20ac, "b00e01 b02e00" },
    { "DENONS3700_2", 0x1f, "b00e01 b02e00" },
    { "DENONHC4500_1", 0xc4, "b0010f b0210b" },
    { "DENONS3700_1", 0xc4, "b00101 b02100" },
    // Beyond 16 bits: not the table's 'A' its low bits would name.
    { "DENONS3700_1", 0x10041, "b00101 b02100" },
    // The protocols' own codes.
    { "DENONHC4500_1", '$', "b0010a b0210b" },
    { "DENONS3700_1", '$', "b00102 b02104" },
    { "DENONHC4500_1", 'i', "b00106 b02109" },
    { "DENONHC4500_1", 0xe2, "b00101 b0210f" },
    { "DENONS3700_2", 0xc3, "b00e0f b02e0f" },
    { "DENONS3700_1", 0xe2, "b0010b b02108" },
    { "DENONHC4500_1", '}', "b00107 b0210d" },
};

INSTANTIATE_TEST_SUITE_P (Tables, DisplayCharacterCodes, ::testing::ValuesIn (characterCases));

TEST_P (DisplayCharacterCodes, ACharacterShowsItsDisplayCodeOrTheSubstitute)
{
    const auto& c = GetParam();
    const auto* element = MidiTextElement::findKind (c.kind);
    ASSERT_NE (nullptr, element);
    const auto text = juce::String::charToString (c.character);
    // Two messages of six hex digits and the space between them make 13 characters, so this keeps
    // the first position and drops the padding after it.
    const auto first = render (*element, text, 1).substring (0, 13);
    EXPECT_EQ (juce::String (c.bytes), first);
    // A second rendering would differ if the first lookup had added an entry for a missing
    // character.
    EXPECT_EQ (first, render (*element, text, 1).substring (0, 13)) << "looking a character up leaves the table as it was";
}

TEST (DisplayElements, KindNamesWidthsAndBlankMessages)
{
    const std::pair<const char*, int> kinds[] = { { "DENONHC4500_1", 12 }, { "DENONHC4500_2", 12 }, { "DENONS3700_1", 16 }, { "DENONS3700_2", 16 } };
    for (const auto& [kind, width] : kinds)
    {
        const auto* element = MidiTextElement::findKind (kind);
        ASSERT_NE (nullptr, element) << kind;
        EXPECT_EQ (juce::String (kind), element->getKind());
        EXPECT_EQ (width, element->getWidth());
        std::vector<MidiEvent> blank;
        element->addBlankEvents (blank, 5);
        juce::StringArray hex;
        for (const auto& event : blank)
            hex.add (HexBufferReceiver::toHex (event.getMessage()));
        // An empty text is all padding, so its rendering is the reference for blanking. Two
        // messages a position make 24 events for a width of 12 and 32 for 16.
        EXPECT_EQ (render (*element, {}, 5), hex.joinIntoString (" ")) << kind << ": blanking writes a space everywhere";
        EXPECT_EQ ((size_t) width * 2, blank.size());
    }
    EXPECT_EQ (nullptr, MidiTextElement::findKind ("denonhc4500_1")) << "kind names are matched exactly";
    EXPECT_EQ (&DenonHC4500_1MidiTextElement::getInstance(), MidiTextElement::findKind ("DENONHC4500_1"));
}

// Of the twelve elements three survive: "0x2" is read as 2, "0X10" as 16, and the accepted
// channels run from 1 to 16. A missing, empty or non-numeric channel, an unknown or missing kind
// and a foreign tag each drop their element without stopping the reading of the others.
TEST_F (MidiTextTest, ChannelsReadHexOrDecimalAndMalformedDisplaysAreSkipped)
{
    read (R"(<mapping>
      <miditext kind="DENONHC4500_1" channel="0x2"/>
      <miditext kind="DENONHC4500_2" channel="2"/>
      <miditext kind="DENONS3700_1" channel="0X10"/>
      <miditext kind="NOSUCH" channel="1"/>
      <miditext kind="DENONS3700_2"/>
      <miditext kind="DENONS3700_2" channel=""/>
      <miditext kind="DENONS3700_2" channel="0"/>
      <miditext kind="DENONS3700_2" channel="17"/>
      <miditext kind="DENONS3700_2" channel="-3"/>
      <miditext kind="DENONS3700_2" channel="left"/>
      <miditext channel="1"/>
      <other kind="DENONS3700_2" channel="1"/>
    </mapping>)");
    ASSERT_EQ (3, display.getNumDisplays());

    juce::XmlElement written ("mapping");
    display.createXml (written);
    const auto expected = juce::parseXML (R"(<mapping>
      <miditext kind="DENONHC4500_1" channel="2"/>
      <miditext kind="DENONHC4500_2" channel="2"/>
      <miditext kind="DENONS3700_1" channel="16"/>
    </mapping>)");
    // Passing true ignores the order of the attributes. Channels are written in decimal, whichever
    // way they were read.
    EXPECT_TRUE (written.isEquivalentTo (expected.get(), true)) << written.toString();

    const auto blank = display.getBlankEvents();
    ASSERT_EQ ((size_t) (12 + 12 + 16) * 2, blank.size());
    // Channel 2 gives "b1", and a space is 0x20, so the first message carries 2 and the last one,
    // the low half of the final position, carries 0.
    EXPECT_EQ ("b10102", HexBufferReceiver::toHex (blank.front().getMessage())) << "in display order";
    EXPECT_EQ ("bf5f00", HexBufferReceiver::toHex (blank.back().getMessage()));
}

TEST_F (MidiTextTest, ADisplayTextWithoutDisplaysShowsNothing)
{
    read (R"(<mapping><miditext kind="Denon" channel="1"/><miditext/></mapping>)");
    EXPECT_EQ (0, display.getNumDisplays());
    display.setText ("a text much longer than any display");
    EXPECT_EQ ("", take());
    EXPECT_FALSE (display.isTimerRunning());
    EXPECT_TRUE (display.getBlankEvents().empty());
}

TEST_F (MidiTextTest, TheSameTextTwiceSendsNothingAndAStopDoesNotRestartItsScrolling)
{
    read (R"(<mapping><miditext kind="DENONHC4500_1" channel="1"/></mapping>)");
    const auto* element = MidiTextElement::findKind ("DENONHC4500_1");

    // Thirteen characters on twelve positions: one too many is enough to scroll.
    display.setText ("Thirteen long");
    EXPECT_EQ (render (*element, "Thirteen lon", 1), take());
    EXPECT_TRUE (display.isScrolling());
    EXPECT_EQ (MidiText::scrollPeriodMs, display.getTimerInterval());
    display.setText ("Thirteen long");
    EXPECT_EQ ("", take());

    display.stop();
    EXPECT_FALSE (display.isTimerRunning());
    EXPECT_FALSE (display.isScrolling());
    // The text is still remembered after the stop, so setting it again counts as no change and
    // neither sends nor starts the timer. A different text, as below, is written.
    display.setText ("Thirteen long");
    EXPECT_EQ ("", take());
    EXPECT_FALSE (display.isTimerRunning());
    display.timerCallback();
    EXPECT_EQ ("", take()) << "a step after the stop has nothing to scroll";

    display.setText ("Short");
    EXPECT_EQ (render (*element, "Short", 1), take());
    EXPECT_FALSE (display.isTimerRunning());
}

TEST_F (MidiTextTest, ALongTextScrollsOnEveryDisplayFromOneTimer)
{
    read (R"(<mapping>
      <miditext kind="DENONS3700_1" channel="1"/>
      <miditext kind="DENONHC4500_2" channel="2"/>
      <miditext kind="DENONS3700_2" channel="3"/>
    </mapping>)");
    const auto& s3700 = *MidiTextElement::findKind ("DENONS3700_1");
    const auto& hc4500 = *MidiTextElement::findKind ("DENONHC4500_2");
    const auto& s3700Lower = *MidiTextElement::findKind ("DENONS3700_2");
    const juce::String text ("Twenty characters!!!");
    ASSERT_EQ (20, text.length());

    // The displays write one after the other in the order of the mapping, so the expected bytes
    // are joined in that order.
    const auto shows = [&] (const juce::String& upper, const juce::String& lower, const juce::String& lowest)
    { return render (s3700, upper, 1) + " " + render (hc4500, lower, 2) + " " + render (s3700Lower, lowest, 3); };

    display.setText (text);
    EXPECT_EQ (shows ("Twenty character", "Twenty chara", "Twenty character"), take());
    EXPECT_TRUE (display.isTimerRunning());

    // The start stays for a second step, then the text moves left one character a step.
    display.timerCallback();
    EXPECT_EQ (shows ("Twenty character", "Twenty chara", "Twenty character"), take());
    display.timerCallback();
    EXPECT_EQ (shows ("wenty characters", "wenty charac", "wenty characters"), take());
    // The first step showed offset 0 again and the second offset 1. These 17 steps go through
    // offsets 2 to 18, so the next one shows offset 19, the last of the 20 characters, and the one
    // after it offset 0.
    for (int step = 2; step < 19; ++step)
        display.timerCallback();
    take();
    display.timerCallback();
    EXPECT_EQ (shows ("!", "!", "!"), take()) << "the end runs out into spaces";
    display.timerCallback();
    EXPECT_EQ (shows ("Twenty character", "Twenty chara", "Twenty character"), take()) << "and starts again";

    display.setText ("Fits");
    EXPECT_EQ (shows ("Fits", "Fits", "Fits"), take());
    EXPECT_FALSE (display.isTimerRunning());
    EXPECT_FALSE (display.isScrolling());
}

TEST_F (MidiTextTest, OnlyTheDisplaysTheTextDoesNotFitScroll)
{
    read (R"(<mapping><miditext kind="DENONHC4500_1" channel="1"/><miditext kind="DENONS3700_1" channel="1"/></mapping>)");
    const auto& hc4500 = *MidiTextElement::findKind ("DENONHC4500_1");
    const auto& s3700 = *MidiTextElement::findKind ("DENONS3700_1");

    // Fourteen characters overflow the display of 12 but fit the one of 16, so a step sends the
    // bytes of the first display alone.
    display.setText ("Fourteen chars");
    take();
    display.timerCallback();
    EXPECT_EQ (render (hc4500, "Fourteen cha", 1), take()) << "the wider display is not written again";
    display.timerCallback();
    EXPECT_EQ (render (hc4500, "ourteen char", 1), take());

    read (R"(<mapping><miditext kind="DENONS3700_1" channel="1"/></mapping>)");
    EXPECT_FALSE (display.isTimerRunning()) << "a re-read forgets the displays that scrolled";
    display.timerCallback();
    EXPECT_EQ ("", take());
    // The new text has 18 characters, too long even for 16 positions. The expected bytes hold one
    // display, which shows that the second reading replaced the first list instead of adding to
    // it.
    display.setText ("Fourteen chars too");
    EXPECT_EQ (render (s3700, "Fourteen chars t", 1), take());
}
// If a step took the two locks in the opposite order, each thread could hold one and wait for the
// other, and the test would hang instead of failing an expectation.
TEST_F (MidiTextTest, ScrollStepsTakeTheCircuitLockThenTheOwnersLockAsTheStateThreadDoes)
{
    juce::CriticalSection ownerLock;
    display.setOwnerLock (&ownerLock);
    read (R"(<mapping><miditext kind="DENONHC4500_1" channel="1"/></mapping>)");

    // The state thread shows texts under the circuit lock and then the owner's lock, as
    // the output set is driven.
    std::thread stateThread ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            const mapping::CircuitLock::ScopedLockType circuit (source.getCircuitLock());
            const juce::ScopedLock hold (ownerLock);
            // The texts alternate because setting the same text twice sends nothing. This way all
            // 300 calls write the display.
            display.setText (i % 2 == 0 ? "A text longer than twelve" : "Another long text to scroll");
        }
    });
    for (int step = 0; step < 300; ++step)
        display.timerCallback();
    stateThread.join();

    const auto& received = receiver.received;
    // Twelve positions make 24 messages, so the 300 shows alone give 7200. Steps that run before
    // the first text add nothing, hence a lower bound. A remainder would mean that a write was cut
    // short. The thread has been joined, so the list no longer changes.
    EXPECT_GE (received.size(), 300 * 24);
    EXPECT_EQ (0, received.size() % 24) << "every show and every step writes the whole display";
}
} // namespace midi::texttest
