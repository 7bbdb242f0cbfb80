/*
 * Checks how a MidiSequence turns its XML into messages and when it sends them. The fixture wires
 * a source chip's output to a receiver that keeps what arrives as hex strings, and the sequences
 * under test send through that output. A sending test reads XML into a sequence, starts it and
 * compares the received text, so the read has to come before the start. Later tests step loops by
 * hand through blink, let one run on its own timer, and hold the owner's lock on a second thread.
 */
#include "midi/devices/MidiSequence.h"
#include "midi/devices/tests/MidiBufferTestChips.h"
#include "midi/devices/tests/StringArrayPrinting.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace midi::sequencetest
{
using Source = testing::BufferSource;
using Receiver = testing::HexBufferReceiver;

// The first half of the notes gets velocity 127 and the rest 0, which gives on-messages followed
// by their off-messages. With count 8, notes 1 to 4 carry 127 and 5 to 8 carry 0, so position 2
// owns notes 2 and 6. An odd count rounds the half down: 3 gives one note at 127 and two at 0. In
// simpleMap each note carries 127, since a position has a single message there.
juce::String notes (const juce::String& mode, int count)
{
    juce::String text = "<s>";
    if (mode.isNotEmpty())
        text << "<midi " << mode << "=\"1\"/>";
    for (int i = 0; i < count; ++i)
        text << "<midi type=\"Note\" parameter=\"" << (i + 1) << "\" channel=\"1\" value=\"" << (i < count / 2 || mode == "simpleMap" ? 127 : 0) << "\"/>";
    return text + "</s>";
}

class MidiSequenceTest : public ::testing::Test
{
protected:
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return from the function
    // and cannot be used in a constructor.
    MidiSequenceTest() { EXPECT_TRUE (source.output->connect (receiver.input)); }

    // A failed assertion leaves only this helper; the calling test goes on with the sequence as
    // the read left it.
    void read (const juce::String& text)
    {
        const auto element = juce::parseXML (text);
        ASSERT_NE (nullptr, element);
        ASSERT_TRUE (sequence.readXml (*element)) << text;
    }

    Source source;
    Receiver receiver;
    // Declared after the source, as it is built from the source's output and has to be destroyed
    // before it.
    MidiSequence sequence { source.output };
};

TEST_F (MidiSequenceTest, AFilledValuePicksTheMessagesOfItsMode)
{
    struct Case
    {
        juce::String xml;
        double value;
        // Zero takes the value as a proportion from 0 to 1 and clamps what lies outside. A
        // positive span wraps the value first: with 100, 150 becomes 50, or 0.5, and -30 becomes
        // 70, or 0.7.
        int span;
        juce::StringArray expected;
    };
    // The % takes the filled value, scaled to the range of the message and cut to a whole number:
    // 0.5 of 127 is 63.5, sent as 63 or 3f. The PW case scales over 14 bits, so 0.5 of 16383 gives
    // 8191, sent low seven bits first as 7f 3f.
    const juce::String variableCc = R"(<s><midi type="CC" parameter="7" channel="1" value="%"/></s>)";
    // In the two maps with off-messages, 0.0 selects no position, so only off-messages go out. For
    // map, 0.9 over 4 positions is 3.6 and selects the third: note 3 on, then 5, 6 and 8 off,
    // without 7 because it belongs to position 3.
    const std::vector<Case> cases {
        // fillingMap of 4 positions: on-messages up to the position, then the off-messages of the rest
        { notes ("fillingMap", 8), 0.0, 0, { "900500", "900600", "900700", "900800" } },
        { notes ("fillingMap", 8), 0.5, 0, { "90017f", "90027f", "900700", "900800" } },
        { notes ("fillingMap", 8), 1.0, 0, { "90017f", "90027f", "90037f", "90047f" } },
        { notes ("fillingMap", 8), 3.0, 0, { "90017f", "90027f", "90037f", "90047f" } },
        { notes ("fillingMap", 8), -1.0, 0, { "900500", "900600", "900700", "900800" } },
        // map: the position's on-message, then the off-messages of every other one
        { notes ("map", 8), 0.9, 0, { "90037f", "900500", "900600", "900800" } },
        { notes ("map", 8), 7.0, 0, { "90047f", "900500", "900600", "900700" } },
        { notes ("map", 8), 0.0, 0, { "900500", "900600", "900700", "900800" } },
        { notes ("simpleMap", 5), 1.0, 0, { "90057f" } },
        { notes ("simpleMap", 5), 0.5, 0, { "90037f" } },
        { variableCc, 0.5, 0, { "b0073f" } },
        { variableCc, 2.0, 0, { "b0077f" } },
        { variableCc, -0.5, 0, { "b00700" } },
        { R"(<s><midi type="PW" channel="1" value="%"/></s>)", 0.5, 0, { "e07f3f" } },
        { variableCc, 150.0, 100, { "b0073f" } },
        { variableCc, -30.0, 100, { "b00758" } },
        { R"(<s><midi type="Note" parameter="1" channel="1" value="9"/><midi type="Note" parameter="2" channel="1" value="%"/></s>)", 1.0, 0,
          { "900109", "90027f" } },
    };
    for (const auto& c : cases)
    {
        // A fresh sequence per case keeps the mode, span and filled value of one case out of the
        // next.
        MidiSequence s (source.output);
        const auto element = juce::parseXML (c.xml);
        ASSERT_TRUE (s.readXml (*element)) << c.xml;
        s.setValueSpan (c.span);
        s.fill (c.value);
        s.start (false);
        EXPECT_EQ (c.expected, receiver.take()) << c.xml << " filled with " << c.value;
    }
}

TEST_F (MidiSequenceTest, ReadingFollowsTheModeInForceAndWritesBackWhatItReadsAgain)
{
    // Note 2 has a duration while the sequence is still plain, and note 5 lacks one once the loop
    // is in force, so neither stays. Note 1 was read without a duration and goes when the mode
    // changes. Note 3 sits on the element that sets the mode. That leaves note 4.
    read (R"(<s><midi type="Note" parameter="1" channel="1" value="1"/><midi type="Note" parameter="2" channel="1" value="1" duration="300"/>
             <midi loop="1" type="Note" parameter="3" channel="1"/><midi type="Note" parameter="4" channel="1" value="1" duration="250"/>
             <midi type="Note" parameter="5" channel="1" value="1"/></s>)");
    EXPECT_EQ (MidiSequence::Mode::loop, sequence.getMode());
    ASSERT_EQ (1, sequence.size()) << "durations suit only the mode in force, and the final mode drops what came before it "
                                      "without a duration; a mode element carries no message";
    EXPECT_EQ (4, sequence.getEvent (0).getMessage().getNoteNumber());
    EXPECT_EQ (250, sequence.getDuration (0));

    juce::XmlElement written ("s");
    sequence.createXml (written);
    // The mode is written as an element of its own ahead of the message, so a reader knows the
    // loop before it meets the duration.
    ASSERT_EQ (2, written.getNumChildElements());
    EXPECT_EQ (1, written.getChildElement (0)->getIntAttribute ("loop"));
    EXPECT_EQ (250, written.getChildElement (1)->getIntAttribute ("duration"));

    MidiSequence copy (source.output);
    ASSERT_TRUE (copy.readXml (written));
    juce::XmlElement again ("s");
    copy.createXml (again);
    // The false makes the order of attributes count as well.
    EXPECT_TRUE (again.isEquivalentTo (&written, false)) << "what was written reads back the same: " << again.toString();

    const auto asEvent = sequence.createXml();
    EXPECT_EQ ("MidiSequence", asEvent->getTagName());
    // The clone comes back as a raw pointer that the caller owns.
    std::unique_ptr<MidiSequence> clone (sequence.clone());
    EXPECT_EQ (sequence.getKey(), clone->getKey());
    EXPECT_EQ (1, clone->size());

    MidiSequence odd (source.output);
    const auto oddMap = juce::parseXML (notes ("map", 3));
    EXPECT_FALSE (odd.readXml (*oddMap)) << "a map needs an on and an off message per position";
    const auto bad = juce::parseXML (R"(<s><midi type="Sysex" channel="1"/></s>)");
    EXPECT_FALSE (odd.readXml (*bad));
    // A device event keeps what a failed read read; that suits the mode as well.
    const auto cut = juce::parseXML (R"(<s><midi type="CC" parameter="7" channel="1" value="%"/><midi loop="1"/><midi type="Sysex" channel="1"/></s>)");
    EXPECT_FALSE (odd.readXml (*cut));
    // The mode element came before the failing one, so its change stays in force.
    EXPECT_EQ (MidiSequence::Mode::loop, odd.getMode());
    EXPECT_EQ (0, odd.size()) << "the plain message read before the loop began does not stay in the loop";
}

TEST_F (MidiSequenceTest, APlainSequenceSendsEverythingAtOnceInOrder)
{
    read (notes ({}, 3));
    sequence.start (false);
    EXPECT_EQ (juce::StringArray ({ "90017f", "900200", "900300" }), receiver.take());

    // The list is read straight after the call, with nothing run in between; that is what shows
    // the delivery happened inside start.
    sequence.start (true);
    EXPECT_EQ (juce::StringArray ({ "90017f", "900200", "900300" }), receiver.received) << "a flush delivers on the calling thread";
    receiver.received.clear();
}

TEST_F (MidiSequenceTest, LoopsOfBlinkerPeriodsBlinkWithTheBlinkerAndOthersRunTheirOwnTimer)
{
    // Durations of 500 put a loop on the slow blinker and 300 on the fast one, while 20 suits
    // neither and needs a timer. In each case start sends the first message at once, and the ticks
    // move on from there.
    read (R"(<s><midi loop="1"/><midi type="Note" parameter="1" channel="1" value="127" duration="500"/>
             <midi type="Note" parameter="1" channel="1" value="0" duration="500"/></s>)");
    sequence.start (false);
    ASSERT_EQ (kelt::SlowBlinker::getInstance(), sequence.getBlinker());
    // Taken off before the blinker's first tick, so the test gives the phases itself.
    kelt::SlowBlinker::getInstance()->removeElement (&sequence);
    EXPECT_EQ (juce::StringArray ("90017f"), receiver.take());
    // With two messages the phase decides which one is shown, so off gives the second.
    sequence.blink (false);
    EXPECT_EQ (juce::StringArray ("900100"), receiver.take());
    sequence.blink (true);
    EXPECT_EQ (juce::StringArray ("90017f"), receiver.take()) << "the phase on shows the first message";
    EXPECT_TRUE (sequence.isBlinking());
    sequence.stop();
    EXPECT_FALSE (sequence.isBlinking());

    MidiSequence chase (source.output);
    const auto three = juce::parseXML (R"(<s><midi loop="1"/><midi type="Note" parameter="1" channel="1" value="1" duration="300"/>
        <midi type="Note" parameter="2" channel="1" value="1" duration="300"/><midi type="Note" parameter="3" channel="1" value="1" duration="300"/></s>)");
    ASSERT_TRUE (chase.readXml (*three));
    chase.start (false);
    ASSERT_EQ (kelt::FastBlinker::getInstance(), chase.getBlinker());
    kelt::FastBlinker::getInstance()->removeElement (&chase);
    // Three messages cannot map onto two phases, so each tick just steps on. The ticks come as on,
    // off, on, and after note 1 from the start they give notes 2, 3 and 1.
    for (int tick = 0; tick < 3; ++tick)
        chase.blink (tick % 2 == 0);
    EXPECT_EQ (juce::StringArray ({ "900101", "900201", "900301", "900101" }), receiver.take());
    chase.stop();

    MidiSequence mixed (source.output);
    // The first message lasts 500 and the others 300, so the step to position 1 reaches a duration
    // that would suit the fast blinker; the loop must not change over in mid-run.
    const auto slowThenFast = juce::parseXML (R"(<s><midi loop="1"/><midi type="Note" parameter="1" channel="1" value="1" duration="500"/>
        <midi type="Note" parameter="2" channel="1" value="1" duration="300"/><midi type="Note" parameter="3" channel="1" value="1" duration="300"/></s>)");
    ASSERT_TRUE (mixed.readXml (*slowThenFast));
    mixed.start (false);
    mixed.blink (true);
    EXPECT_EQ (kelt::SlowBlinker::getInstance(), mixed.getBlinker()) << "a loop stays on the blinker it joined";
    EXPECT_EQ (1, mixed.getPosition());
    mixed.stop();
    // Discards the messages of this loop, so the next part counts from an empty list.
    receiver.take();

    MidiSequence own (source.output);
    const auto timed = juce::parseXML (R"(<s><midi loop="1"/><midi type="Note" parameter="1" channel="1" value="1" duration="20"/>
        <midi type="Note" parameter="2" channel="1" value="1" duration="20"/></s>)");
    ASSERT_TRUE (own.readXml (*timed));
    own.start (false);
    EXPECT_EQ (nullptr, own.getBlinker());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return receiver.received.size() >= 3; }));
    own.stop();
    // The loop may have sent more before it was stopped, so only the first three are compared.
    EXPECT_EQ (juce::StringArray ({ "900101", "900201", "900101" }), juce::StringArray (receiver.received.begin(), 3));
    receiver.take();
}

TEST_F (MidiSequenceTest, ABlinkWhileTheOwnersLockIsBusyLeavesTheSequenceAloneAndPlaysOnceItIsFree)
{
    juce::CriticalSection owner;
    sequence.setOwnerLock (&owner);
    read (R"(<s><midi loop="1"/><midi type="Note" parameter="1" channel="1" value="127" duration="500"/>
             <midi type="Note" parameter="1" channel="1" value="0" duration="500"/></s>)");
    sequence.start (false);
    kelt::SlowBlinker::getInstance()->removeElement (&sequence);
    EXPECT_EQ (juce::StringArray ("90017f"), receiver.take());

    std::atomic<bool> held { false }, release { false };
    // The lock has to be held by another thread: a juce::CriticalSection is re-entrant, so holding
    // it on the test's own thread would not keep blink out.
    std::thread stateThread ([&]
    {
        const juce::ScopedLock hold (owner);
        held = true;
        while (! release)
            std::this_thread::yield();
    });
    // Without this wait, blink could run before the thread has the lock and step as usual.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return held.load(); }));
    sequence.blink (false);
    EXPECT_EQ (0, sequence.getPosition()) << "the blink must not step while the owner drives the sequence";
    release = true;
    stateThread.join();

    // The blink that found the lock busy is put off, not lost, and needs messages pumped to play.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! receiver.received.isEmpty(); }));
    EXPECT_EQ (1, sequence.getPosition());
    EXPECT_EQ (juce::StringArray ("900100"), receiver.take());
    sequence.stop();
}
} // namespace midi::sequencetest
