/*
 * Runs MidiInputs against fake devices, a hand-moved clock and a listener on its "midiInputs" pin,
 * so polling, publishing and routing are checked without hardware or real waiting. A test plugs
 * names into the fake, calls startTracking() for the first pass and moves the clock for later
 * ones, flushing posted messages before it reads what was published. Notes played on a fake device
 * then pass through the input registered under that name to the callbacks routed to it. MidiInputs
 * is one shared instance, so the fixture deletes it before and after each test to keep names and
 * routes from leaking into the next.
 */
#include "foundation/core/TimerSource.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "midi/devices/tests/RecordingMidiInCallback.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using midi::MidiInputs;
using midi::testing::RecordingMidiInCallback;

/** Counts what "midiInputs" publishes and keeps the last value. */
struct Publications final : mapping::ChipPinListener
{
    void pinChanged (mapping::ChipPin* pin) override
    {
        ++count;
        // The cast holds because the fixture adds this listener to the "midiInputs" pin alone,
        // whose value is a string array.
        last = static_cast<mapping::StringArrayPin*> (pin)->getValue();
    }
    // Counts notifications, not distinct values, so a poll that published the same list again
    // would show up here.
    int count = 0;
    juce::StringArray last;
};

class MidiInputsTest : public ::testing::Test
{
protected:
    // The members are already built when this body runs, so the instance created by the first
    // inputs() call finds the fake devices and the manual clock in place. Deleting first drops an
    // instance that an earlier test may have left.
    MidiInputsTest()
    {
        MidiInputs::deleteInstance();
        inputs().getOutputPin ("midiInputs")->addListener (&published);
    }
    // Runs before the members are destroyed, so the inputs go while their listener, clock and
    // devices still exist.
    ~MidiInputsTest() override { MidiInputs::deleteInstance(); }

    static MidiInputs& inputs() { return MidiInputs::getInstance(); }

    /** One poll, and the publication it may have posted. */
    void poll()
    {
        // A whole interval makes exactly one pass due. The publication arrives as a posted
        // message, so without the flush the listener would still hold the old list.
        clock.advance (MidiInputs::pollIntervalMs);
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }
    // Makes the first pass and delivers its publication. With scan false the system's devices are
    // left out and just the permanent names are published.
    void startTracking (bool scan = true)
    {
        inputs().setRoutingMode (scan);
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    // Order matters from here on: the provider refers to devices and the timer scope to clock, so
    // each must be declared after what it uses and is destroyed before it.
    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    core::ManualTimerSource clock;
    core::ScopedTimerSource timers { clock };
    Publications published;
};

juce::MidiMessage note() { return juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100); }

//==============================================================================
TEST_F (MidiInputsTest, NothingIsRegisteredBeforeTheFirstPass)
{
    // Plugging in changes the fake system alone; the registry stays empty until startTracking()
    // makes it look.
    devices.plugInput ("Pads");
    EXPECT_TRUE (inputs().getNames().isEmpty());
    EXPECT_EQ (inputs().getInput ("Pads"), nullptr);
}

TEST_F (MidiInputsTest, EachPollFollowsTheSystemsDevicesAndPublishesOnlyChanges)
{
    devices.plugInput ("Pads");
    devices.plugInput ("Keys");
    startTracking();
    // Two devices found in one pass make one publication, in the order they were plugged in.
    EXPECT_EQ (published.count, 1);
    EXPECT_EQ (published.last, juce::StringArray ({ "Pads", "Keys" }));

    devices.plugInput ("Knobs");
    // Stops one millisecond short of the interval, then adds the last one, to show that the pass
    // falls exactly on pollIntervalMs and not before.
    clock.advance (MidiInputs::pollIntervalMs - 1);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (published.count, 1);
    clock.advance (1);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (published.count, 2);
    EXPECT_EQ (published.last, juce::StringArray ({ "Pads", "Keys", "Knobs" }));

    // Both removals fall into the same pass, so the count goes from 2 to 3 and not to 4.
    devices.unplugInput ("Pads");
    devices.unplugInput ("Keys");
    poll();
    EXPECT_EQ (published.last, juce::StringArray ({ "Knobs" }));
    EXPECT_EQ (inputs().getInput ("Pads"), nullptr);
    EXPECT_NE (inputs().getInput ("Knobs"), nullptr);

    // Nothing changed since the last pass, so the count must stay at 3.
    poll();
    EXPECT_EQ (published.count, 3);
}

TEST_F (MidiInputsTest, HotPlugTakesTheRoutesAwayAndAReturningDeviceOpensWhenRoutedAgain)
{
    devices.plugInput ("Pads");
    startTracking();
    RecordingMidiInCallback queue;
    ASSERT_TRUE (inputs().addCallback ("Pads", &queue));
    EXPECT_EQ (devices.openInputCount ("Pads"), 1);
    ASSERT_TRUE (devices.play ("Pads", note()));
    EXPECT_EQ (queue.getCount(), 1);

    // Losing the device removes its input along with the routes and closes it; from then on the
    // name is unknown and addCallback() answers false.
    devices.unplugInput ("Pads");
    poll();
    EXPECT_TRUE (published.last.isEmpty());
    EXPECT_EQ (inputs().getInput ("Pads"), nullptr);
    EXPECT_EQ (devices.openInputCount ("Pads"), 0);
    EXPECT_FALSE (inputs().addCallback ("Pads", &queue));

    devices.plugInput ("Pads");
    poll();
    EXPECT_EQ (published.last, juce::StringArray ({ "Pads" }));
    ASSERT_NE (inputs().getInput ("Pads"), nullptr);
    // The name is back but its old route is not, and an input without a route stays closed, so the
    // note played next goes nowhere.
    EXPECT_FALSE (inputs().getInput ("Pads")->isOpen());
    EXPECT_FALSE (devices.play ("Pads", note()));

    ASSERT_TRUE (inputs().addCallback ("Pads", &queue));
    EXPECT_EQ (devices.openInputCount ("Pads"), 1);
    ASSERT_TRUE (devices.play ("Pads", note()));
    // One note from before the unplugging and one after the new route; the note played in between
    // was not delivered.
    EXPECT_EQ (queue.getCount(), 2);
}

// Inputs are registered by name, so the second device adds no entry, and opening the name opens
// the device that was plugged in first.
TEST_F (MidiInputsTest, TwoDevicesOfOneNameShareOneInput)
{
    devices.plugInput ("Pads", "first");
    devices.plugInput ("Pads", "second");
    startTracking();
    EXPECT_EQ (published.last, juce::StringArray ({ "Pads" }));
    RecordingMidiInCallback queue;
    ASSERT_TRUE (inputs().addCallback ("Pads", &queue));
    EXPECT_EQ (devices.openInputCount ("Pads"), 1);
    ASSERT_TRUE (devices.play ("Pads", note()));
    ASSERT_EQ (queue.getCount(), 1);
    EXPECT_EQ (queue.getSources()[0]->getDeviceInfo().identifier, "first");
}

// "Aa" and "BB" have the same JUCE hash code: a registry keyed by it would take them for one.
TEST_F (MidiInputsTest, NamesWithTheSameHashCodeAreTwoInputs)
{
    // Checks the premise of the test: with JUCE's multiplier of 31, "Aa" gives 65 * 31 + 97 = 2112
    // and "BB" gives 66 * 31 + 66 = 2112.
    ASSERT_EQ (juce::String ("Aa").hashCode(), juce::String ("BB").hashCode());
    devices.plugInput ("Aa");
    devices.plugInput ("BB");
    startTracking();
    EXPECT_EQ (published.last, juce::StringArray ({ "Aa", "BB" }));
    RecordingMidiInCallback aa, bb;
    ASSERT_TRUE (inputs().addCallback ("Aa", &aa));
    ASSERT_TRUE (inputs().addCallback ("BB", &bb));
    ASSERT_TRUE (devices.play ("BB", note()));
    // Had the two names been merged, the note played on "BB" would have reached the callback of
    // "Aa" as well.
    EXPECT_EQ (aa.getCount(), 0);
    EXPECT_EQ (bb.getCount(), 1);
}

TEST_F (MidiInputsTest, ADeviceWithoutANameIsNotRegistered)
{
    devices.plugInput ("");
    devices.plugInput ("Pads");
    startTracking();
    // A second pass shows that the skipped nameless device is not taken for a change each time:
    // the count stays at 1.
    poll();
    EXPECT_EQ (published.last, juce::StringArray ({ "Pads" }));
    EXPECT_EQ (published.count, 1);
}

//==============================================================================
TEST_F (MidiInputsTest, APermanentNameIsRegisteredWithoutScanningAndNeverRemoved)
{
    inputs().addPermanentInput ("VST MIDI");
    devices.plugInput ("Pads");
    // Without scanning, the permanent name is still published, while the plugged-in "Pads" is
    // ignored here and in the later poll.
    startTracking (false);
    EXPECT_EQ (published.last, juce::StringArray ({ "VST MIDI" }));
    poll();
    EXPECT_EQ (inputs().getNames(), juce::StringArray ({ "VST MIDI" }));
    EXPECT_EQ (inputs().getInput ("Pads"), nullptr);
}

TEST_F (MidiInputsTest, APermanentNameKeepsTheSystemsInputsWithABracketedSuffix)
{
    inputs().addPermanentInput ("VST MIDI");
    devices.plugInput ("VST MIDI (2)");
    devices.plugInput ("VST MIDI 3");
    startTracking();
    EXPECT_EQ (published.last, juce::StringArray ({ "VST MIDI", "VST MIDI (2)", "VST MIDI 3" }));
    // Both devices go, but "VST MIDI (2)" matches the permanent name and stays listed, while "VST
    // MIDI 3" is removed like an ordinary input.
    devices.unplugInput ("VST MIDI (2)");
    devices.unplugInput ("VST MIDI 3");
    poll();
    EXPECT_EQ (published.last, juce::StringArray ({ "VST MIDI", "VST MIDI (2)" }));
}

struct PermanentCase
{
    // Doubles as the failure text, so a failing row can be told from the others.
    const char* name;
    bool kept;
};

// Needs no fixture because matchesPermanentName() is static and works without an instance.
class PermanentNameMatch : public ::testing::TestWithParam<PermanentCase>
{
};

TEST_P (PermanentNameMatch, KeepsTheNameItselfAndBracketedSuffixesOnly)
{
    EXPECT_EQ (MidiInputs::matchesPermanentName (GetParam().name, "VST MIDI"), GetParam().kept) << GetParam().name;
}

// After the permanent name may come nothing or a closed pair of brackets. The rows show that
// spaces before the bracket are optional, that its content need not be a number, that case counts,
// and that the name must start the text: "VST MIDIX (2)" and "My VST MIDI (2)" both fail.
INSTANTIATE_TEST_SUITE_P (Table, PermanentNameMatch,
                          ::testing::Values (PermanentCase { "VST MIDI", true }, PermanentCase { "VST MIDI (2)", true },
                                             PermanentCase { "VST MIDI(2)", true }, PermanentCase { "VST MIDI  (two)", true },
                                             PermanentCase { "VST MIDI 2", false }, PermanentCase { "VST MIDI (2", false },
                                             PermanentCase { "VST MIDIX (2)", false }, PermanentCase { "My VST MIDI (2)", false },
                                             PermanentCase { "vst midi", false }, PermanentCase { "VST MID", false }));

//==============================================================================
TEST_F (MidiInputsTest, AnInputOpensWithItsFirstRouteAndClosesWithItsLast)
{
    devices.plugInput ("Pads");
    startTracking();
    RecordingMidiInCallback first, second;
    ASSERT_TRUE (inputs().addCallback ("Pads", &first));
    // Adding the same callback twice is accepted but makes one route: the device is started once
    // and the note arrives once.
    ASSERT_TRUE (inputs().addCallback ("Pads", &first));
    EXPECT_EQ (devices.startCount ("Pads"), 1);
    ASSERT_TRUE (devices.play ("Pads", note()));
    EXPECT_EQ (first.getCount(), 1);

    ASSERT_TRUE (inputs().addCallback ("Pads", &second));
    // A single removal undoes both additions of the first callback. The second route still holds
    // the device open, so the next note reaches that one alone.
    inputs().removeCallback ("Pads", &first);
    EXPECT_EQ (devices.openInputCount ("Pads"), 1);
    ASSERT_TRUE (devices.play ("Pads", note()));
    EXPECT_EQ (first.getCount(), 1);
    EXPECT_EQ (second.getCount(), 1);

    inputs().removeCallback ("Pads", &second);
    EXPECT_EQ (devices.openInputCount ("Pads"), 0);
    EXPECT_FALSE (inputs().getInput ("Pads")->isOpen());
}

TEST_F (MidiInputsTest, OpenAndCloseAnswerForRegisteredNamesOnly)
{
    devices.plugInput ("Pads");
    // The device is listed but declines to open, which separates "the name is registered" from
    // "the device could be opened".
    devices.setRefusing ("Pads", true);
    startTracking();
    RecordingMidiInCallback queue;
    EXPECT_FALSE (inputs().openInput ("Pads", true));
    // Closing answers true for a registered name even though the input was not open.
    EXPECT_TRUE (inputs().closeInput ("Pads"));
    EXPECT_TRUE (inputs().addCallback ("Pads", &queue)); // routed, closed
    EXPECT_FALSE (inputs().getInput ("Pads")->isOpen());

    // For a name that is not registered all three calls answer false, and removing a route from it
    // does nothing.
    EXPECT_FALSE (inputs().openInput ("Keys", false));
    EXPECT_FALSE (inputs().closeInput ("Keys"));
    EXPECT_FALSE (inputs().addCallback ("Keys", &queue));
    inputs().removeCallback ("Keys", &queue);

    devices.setRefusing ("Pads", false);
    // The route added while the device refused is still there, so the next event reaches it.
    // Opened with true, controller 7 arrives marked hiResMsb.
    EXPECT_TRUE (inputs().openInput ("Pads", true));
    ASSERT_TRUE (devices.play ("Pads", juce::MidiMessage::controllerEvent (1, 7, 100)));
    ASSERT_EQ (queue.getCount(), 1);
    EXPECT_EQ (queue.getEvents()[0].getPairing(), midi::MidiEvent::hiResMsb);

    // An explicit close takes effect although a callback is still routed to the input.
    EXPECT_TRUE (inputs().closeInput ("Pads"));
    EXPECT_EQ (devices.openInputCount ("Pads"), 0);
    EXPECT_FALSE (devices.play ("Pads", note()));
}

struct SystemCase
{
    const char* name;
    juce::MidiMessage message;
    // Expected event counts for the callback that ignores system messages and for the one that
    // takes them.
    int toIgnoring, toAll;
};

// Uses WithParamInterface and not TestWithParam, because the fixture already derives from
// ::testing::Test and a second Test base would be ambiguous.
class MidiInputsSystemMessages : public MidiInputsTest, public ::testing::WithParamInterface<SystemCase>
{
};

TEST_P (MidiInputsSystemMessages, ReachOnlyCallbacksThatDoNotIgnoreThem)
{
    devices.plugInput ("Pads");
    startTracking();
    RecordingMidiInCallback ignoring (true), all (false);
    ASSERT_TRUE (inputs().addCallback ("Pads", &ignoring));
    ASSERT_TRUE (inputs().addCallback ("Pads", &all));
    ASSERT_TRUE (devices.play ("Pads", GetParam().message));
    EXPECT_EQ (ignoring.getCount(), GetParam().toIgnoring);
    EXPECT_EQ (all.getCount(), GetParam().toAll);
}

// Active sensing reaches neither callback; clock, start and SysEx reach the one that does not
// ignore them; channel messages reach both. The names become test name suffixes, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Table, MidiInputsSystemMessages,
                          ::testing::Values (SystemCase { "ActiveSensing", juce::MidiMessage (0xfe), 0, 0 },
                                             SystemCase { "Clock", juce::MidiMessage::midiClock(), 0, 1 },
                                             SystemCase { "Start", juce::MidiMessage::midiStart(), 0, 1 },
                                             SystemCase { "SysEx", juce::MidiMessage::createSysExMessage ("\x01\x02", 2), 0, 1 },
                                             SystemCase { "Note", juce::MidiMessage::noteOn (2, 60, (juce::uint8) 1), 1, 1 },
                                             SystemCase { "Controller", juce::MidiMessage::controllerEvent (16, 1, 1), 1, 1 }),
                          [] (const ::testing::TestParamInfo<SystemCase>& info) { return std::string (info.param.name); });

TEST_F (MidiInputsTest, EachInputsEventsReachOnlyItsOwnRoutes)
{
    devices.plugInput ("Pads");
    devices.plugInput ("Keys");
    startTracking();
    RecordingMidiInCallback pads, keys;
    ASSERT_TRUE (inputs().addCallback ("Pads", &pads));
    ASSERT_TRUE (inputs().addCallback ("Keys", &keys));
    // Playing two notes on one device and one on the other gives different counts, so swapped
    // routes could not pass.
    ASSERT_TRUE (devices.play ("Keys", note()));
    ASSERT_TRUE (devices.play ("Keys", note()));
    ASSERT_TRUE (devices.play ("Pads", note()));
    EXPECT_EQ (pads.getCount(), 1);
    EXPECT_EQ (keys.getCount(), 2);
}

TEST_F (MidiInputsTest, AVirtualInputGetsTheEventsWithoutASource)
{
    inputs().addPermanentInput ("VST MIDI");
    devices.plugInput ("Pads");
    startTracking();
    auto vst = inputs().getInput ("VST MIDI");
    ASSERT_NE (vst, nullptr);
    // No system device has this name; as a virtual input it accepts events handed to it with a
    // null source.
    vst->setVirtual (true);
    RecordingMidiInCallback host, pads;
    ASSERT_TRUE (inputs().addCallback ("VST MIDI", &host));
    ASSERT_TRUE (inputs().addCallback ("Pads", &pads));

    vst->handleIncomingMidiMessage (nullptr, note());
    EXPECT_EQ (host.getCount(), 1);
    EXPECT_EQ (pads.getCount(), 0);

    // Once it is no longer virtual the same call is dropped, so the count stays at 1 although the
    // route is still there.
    vst->setVirtual (false);
    vst->handleIncomingMidiMessage (nullptr, note());
    EXPECT_EQ (host.getCount(), 1);
}

// A callback may change routes while it is called (the lock is re-entrant): the route
// it removed is not called for that event, and nothing breaks.
TEST_F (MidiInputsTest, ARouteRemovedDuringADeliveryIsNotCalled)
{
    devices.plugInput ("Pads");
    startTracking();
    RecordingMidiInCallback later;
    struct Remover final : midi::MidiInCallback
    {
        bool midiEventReceived (midi::MidiInputDevice*, const midi::MidiEvent&) override
        {
            ++calls;
            // Changes the routes three times within one delivery and ends with the other callback
            // removed, so the delivery must cope with a list that shrinks and grows under it.
            MidiInputs::getInstance().removeCallback ("Pads", other);
            MidiInputs::getInstance().addCallback ("Pads", other);
            MidiInputs::getInstance().removeCallback ("Pads", other);
            return true;
        }
        midi::MidiInCallback* other = nullptr;
        int calls = 0;
    } remover;
    remover.other = &later;
    // Must be routed before the other callback: it has to be called first to remove that one in
    // time.
    ASSERT_TRUE (inputs().addCallback ("Pads", &remover));
    ASSERT_TRUE (inputs().addCallback ("Pads", &later));
    ASSERT_TRUE (devices.play ("Pads", note()));
    EXPECT_EQ (remover.calls, 1);
    EXPECT_EQ (later.getCount(), 0);
    // The remover's own route is still there, so the device must not have been closed during the
    // delivery.
    EXPECT_EQ (devices.openInputCount ("Pads"), 1);
}

TEST_F (MidiInputsTest, DeletingTheInputsClosesEveryDevice)
{
    devices.plugInput ("Pads");
    devices.plugInput ("Keys");
    startTracking();
    RecordingMidiInCallback queue;
    // One device is opened by a route and the other by a direct call, so that both ways of opening
    // are covered by the deletion.
    ASSERT_TRUE (inputs().addCallback ("Pads", &queue));
    ASSERT_TRUE (inputs().openInput ("Keys", false));
    // Kept across the deletion so that the input's own state can be checked beside the device's.
    const auto kept = inputs().getInput ("Pads");
    MidiInputs::deleteInstance();
    EXPECT_EQ (devices.openInputCount ("Pads"), 0);
    EXPECT_EQ (devices.openInputCount ("Keys"), 0);
    EXPECT_FALSE (kept->isOpen());
}

//==============================================================================
// A device thread plays controllers while the message thread applies pair tables and
// adds and removes routes, closing and reopening the device (run it under TSan).
TEST_F (MidiInputsTest, PlayingWhileTablesAndRoutesChangeIsSafe)
{
    devices.plugInput ("Pads");
    startTracking();
    RecordingMidiInCallback steady (false), passing (false);
    ASSERT_TRUE (inputs().addCallback ("Pads", &steady));
    auto pads = inputs().getInput ("Pads");
    pads->setHighResolution (true);

    std::atomic<bool> stop { false };
    std::atomic<int> played { 0 };
    // Walks through the channels, controllers 0 to 63 and all values; i = 70 gives channel 7,
    // controller 6, value 70. Plays that find the device closed return false and are not counted.
    std::thread player ([&] {
        for (int i = 0; ! stop.load(); ++i)
            if (devices.play ("Pads", juce::MidiMessage::controllerEvent (1 + i % 16, i % 64, i % 128)))
                played.fetch_add (1);
    });

    midi::MidiInputPairing reversed;
    reversed.clear();
    for (int n = 0; n < 32; ++n)
        reversed.addPair (1, n, n + 32, true);
    for (int round = 0; round < 300; ++round)
    {
        // Swaps whole tables, empties them and then adds pairs one at a time, so the player can
        // meet a table in each of these states. For n = 17 the pair is 17 and 49 on channel 2.
        pads->setPairs (round % 2 == 0 ? reversed : midi::MidiInputPairing());
        pads->clearPairs();
        for (int n = 0; n < 32; ++n)
            pads->addPair (1 + n % 16, n, n + 32, n % 3 == 0);
        inputs().addCallback ("Pads", &passing);
        inputs().removeCallback ("Pads", &passing);
        // At this point steady is the only route, so removing it closes the device and adding it
        // reopens it, 30 times in the 300 rounds.
        if (round % 10 == 0)
        {
            inputs().removeCallback ("Pads", &steady);
            inputs().addCallback ("Pads", &steady);
        }
    }
    // The rounds may end before the player's thread has delivered anything, so wait for one event
    // before stopping it.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return steady.getCount() > 0; }));
    stop.store (true);
    player.join();

    EXPECT_GT (played.load(), 0);
    // Read after the join, when nothing is being added. Only controllers were played, so another
    // kind of message would mean a damaged event.
    for (const auto& event : steady.getEvents())
        EXPECT_TRUE (event.getMessage().isController());
}
} // namespace
