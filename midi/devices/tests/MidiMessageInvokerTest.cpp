/*
 * Follows MIDI buffers from an output chip through MidiMessageInvoker to a device, a registered
 * virtual output or the remote-device module. The invoker's name pin picks the target and its
 * enabling pin lets a device open, while fakes and recorders at the far end keep what arrives.
 * Further tests cover the registry of virtual outputs alone, the refresh that posts control states
 * when a device is chosen, and sending on one thread while another swaps the outputs. The device
 * provider is in place before an invoker is built and outlives it.
 */
#include "midi/devices/MidiMessageInvoker.h"
#include "midi/devices/PlovModule.h"
#include "midi/devices/VirtualMidiOut.h"
#include "midi/devices/tests/FakeMidiDevices.h"

#include "control/centre/tests/CentreTestSupport.h"
#include "testing/CapturedLog.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace midi::invokertest
{
// Channel and velocity are fixed, so messages are told apart by note number alone.
juce::MidiMessage note (int number)
{
    return juce::MidiMessage::noteOn (1, number, (juce::uint8) 100);
}

std::vector<int> notesOf (const std::vector<juce::MidiMessage>& messages)
{
    std::vector<int> notes;
    for (const auto& m : messages)
        notes.push_back (m.getNoteNumber());
    return notes;
}

/** A virtual output of the test's own; the registry calls `send` on the sending thread. */
class RecordingVirtualOut final : public VirtualMidiOut
{
public:
    explicit RecordingVirtualOut (juce::String outputName) : name (std::move (outputName)) {}
    juce::String getName() const override { return name; }
    void send (const juce::MidiBuffer& buffer) override
    {
        // Sending and reading may happen on different threads, so both take the lock.
        const std::lock_guard<std::mutex> hold (lock);
        for (const auto metadata : buffer)
            received.push_back (metadata.getMessage());
    }
    std::vector<int> notes() const
    {
        // The numbers are extracted under the lock and returned by value, so the caller never
        // looks into `received` unprotected.
        const std::lock_guard<std::mutex> hold (lock);
        return notesOf (received);
    }

private:
    const juce::String name;
    mutable std::mutex lock;
    std::vector<juce::MidiMessage> received;
};

/** Stands for the remote-device module. */
class RecordingRemoteModule final : public plov::Module
{
public:
    void sendMidiBuffer (const juce::MidiBuffer& buffer) override
    {
        for (const auto metadata : buffer)
            received.push_back (metadata.getMessage());
    }
    // Has no lock: the tests that use it play and read on one thread.
    std::vector<juce::MidiMessage> received;
};

/** The output mapping set's side: a chip whose buffer pin feeds the invoker. */
struct BufferSource : mapping::Chip
{
    // Member initialisers run before the constructor's body, so `output` is already set here
    // although it is declared below.
    BufferSource() { addOutputPin ("output", output); }
    void inputChanged (mapping::ChipPin*) override {}

    MidiBufferPin* const output = new MidiBufferPin (this);
};

/** Registers for the test's life, as "VST MIDI" does for its own. */
struct RegisteredOut
{
    explicit RegisteredOut (const juce::String& name) : out (name) { registerVirtualOutput (&out); }
    // The registry keeps the output's address. This body runs before `out` is destroyed, so the
    // entry is gone before the object is.
    ~RegisteredOut() { unregisterVirtualOutput (&out); }
    RecordingVirtualOut out;
};

class MidiMessageInvokerTest : public ::testing::Test
{
protected:
    MidiMessageInvokerTest()
    {
        devices.plugOutput ("Deck");
        devices.plugOutput ("Broken");
        // "Broken" is plugged in like any other device but fails to open, which separates choosing
        // a device from having one open.
        devices.setRefusing ("Broken", true);
        // Delivers each message within `addMessage`, so a test can check the targets right after
        // `play`.
        source.output->setDeliverAtOnce (true);
        source.output->connect (invoker->getMidiBufferPin());
    }

    // Both pins take effect at once: the tests look at the open devices straight after, without
    // pumping messages.
    void choose (const juce::String& name, bool enabled = true)
    {
        invoker->getOutputNamePin()->setValue (name);
        invoker->getEnablingPin()->setValue (enabled);
    }

    void play (int number) { source.output->addMessage (note (number)); }

    // The order of these members matters. They are destroyed from the bottom up, so the invoker
    // goes first and closes its device while the provider and the fake devices still exist.
    testing::FakeMidiDevices devices;
    MidiDeviceProvider::ScopedProvider useDevices { devices };
    RecordingRemoteModule remote;
    plov::Module::ScopedModule useRemote { remote };
    BufferSource source;
    std::unique_ptr<MidiMessageInvoker> invoker = std::make_unique<MidiMessageInvoker>();
};

struct ChoiceCase
{
    // Becomes part of the test's name, where GoogleTest allows no spaces; `outputName` is what
    // goes into the name pin.
    const char* name;
    const char* outputName;
    // Being sent to and having an open output are separate: "PLOV" receives the buffer while
    // `hasOpenOutput` stays false.
    bool toDevice, toVirtual, toRemote, refreshRuns, hasOpenOutput;
};

class OutputChoiceTest : public MidiMessageInvokerTest, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P (OutputChoiceTest, BuffersGoWhereTheNameLeads)
{
    const auto& c = GetParam();
    // Registered in every case, so the cases with other names also show that nothing strays to it.
    RegisteredOut host ("Host");

    choose (c.outputName);
    play (60);

    EXPECT_EQ (c.toDevice ? std::vector<int> { 60 } : std::vector<int> {}, notesOf (devices.sentTo (c.outputName)));
    EXPECT_EQ (c.toDevice ? 1 : 0, devices.openOutputCount (c.outputName));
    EXPECT_EQ (c.toVirtual ? std::vector<int> { 60 } : std::vector<int> {}, host.out.notes());
    EXPECT_EQ (c.toRemote ? std::vector<int> { 60 } : std::vector<int> {}, notesOf (remote.received));
    EXPECT_EQ (c.refreshRuns, invoker->isRefreshRunning());
    EXPECT_EQ (c.hasOpenOutput, invoker->hasOpenOutput());
}

// The flags follow the order of ChoiceCase. For "Host" they are false, true, false, false, true:
// note 60 reaches the virtual output alone, no refresh runs, and an output counts as open.
INSTANTIATE_TEST_SUITE_P (Names, OutputChoiceTest,
                          ::testing::Values (ChoiceCase { "Remote", "PLOV", false, false, true, false, false },
                                             ChoiceCase { "RemoteIsCaseSensitive", "plov", false, false, false, false, false },
                                             ChoiceCase { "Device", "Deck", true, false, false, true, true },
                                             ChoiceCase { "Virtual", "Host", false, true, false, false, true },
                                             ChoiceCase { "UnknownNameDrops", "Nowhere", false, false, false, false, false },
                                             // The refresh starts with the choice of a device, whether it opened or not.
                                             ChoiceCase { "DeviceThatRefuses", "Broken", false, false, false, true, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiMessageInvokerTest, NothingIsOpenedBeforeTheOutputIsEnabled)
{
    choose ("Deck", false);
    play (60);
    EXPECT_EQ (0, devices.openOutputCount ("Deck"));
    // The refresh comes with the opening of a device, so it has to wait for the enabling too.
    EXPECT_FALSE (invoker->isRefreshRunning());
}

TEST_F (MidiMessageInvokerTest, DisablingClosesTheDeviceButKeepsTheVirtualLink)
{
    RegisteredOut host ("Host");
    choose ("Host");
    // Choosing a device does not drop the link to "Host", so from here on there are two targets.
    choose ("Deck");
    ASSERT_EQ (1, devices.openOutputCount ("Deck"));

    invoker->getEnablingPin()->setValue (false);
    // The first note of the test, played after the disabling: an empty "Deck" shows that the
    // device was closed before anything was sent.
    play (61);

    EXPECT_EQ (0, devices.openOutputCount ("Deck"));
    EXPECT_TRUE (devices.sentTo ("Deck").empty());
    EXPECT_EQ ((std::vector<int> { 61 }), host.out.notes());
    // True through the virtual link alone, as no device is open any more.
    EXPECT_TRUE (invoker->hasOpenOutput());
}

TEST_F (MidiMessageInvokerTest, ADeviceChosenAfterAVirtualOutputSharesTheBuffersUntilTheVirtualOutputGoes)
{
    auto host = std::make_unique<RegisteredOut> ("Host");
    choose ("Host");
    choose ("Deck");
    play (60);
    EXPECT_EQ ((std::vector<int> { 60 }), notesOf (devices.sentTo ("Deck")));
    EXPECT_EQ ((std::vector<int> { 60 }), host->out.notes());

    // Unregisters the output and deletes it. The invoker is not told; it finds out when it sends
    // note 62, which then reaches the device only.
    host.reset();
    play (62);
    EXPECT_EQ ((std::vector<int> { 60, 62 }), notesOf (devices.sentTo ("Deck")));

    // The link was dropped at the first buffer after it went: registering the same name
    // again is not enough to be sent to.
    RegisteredOut again ("Host");
    play (64);
    EXPECT_TRUE (again.out.notes().empty());
    // It is the device that counts here, since the virtual link is gone.
    EXPECT_TRUE (invoker->hasOpenOutput());
}

TEST_F (MidiMessageInvokerTest, ReopeningReplacesTheDeviceAndDeletingClosesIt)
{
    devices.plugOutput ("Other");
    choose ("Deck");
    choose ("Other");
    EXPECT_EQ (0, devices.openOutputCount ("Deck"));
    EXPECT_EQ (1, devices.openOutputCount ("Other"));
    play (60);
    EXPECT_EQ ((std::vector<int> { 60 }), notesOf (devices.sentTo ("Other")));

    // The source outlives the invoker in this test, so the link is cut before the pin's owner
    // goes.
    source.output->disconnect (invoker->getMidiBufferPin());
    invoker.reset();
    EXPECT_EQ (0, devices.openOutputCount ("Other"));
}

TEST_F (MidiMessageInvokerTest, TheRemoteDeviceWithoutAModuleSendsNothingAndSaysSoOnce)
{
    plov::NoDeviceModule none;
    // Takes the place of the fixture's `remote` until the test ends, so `remote` must stay empty.
    plov::Module::ScopedModule useNone (none);
    quelbrane_testing::CapturedLog log;

    choose ("PLOV");
    play (60);
    play (61);

    EXPECT_TRUE (remote.received.empty());
    // Two notes but a single line: the message is not repeated for each buffer.
    EXPECT_EQ (juce::StringArray (plov::NoDeviceModule::logLine), log.lines);
}

TEST (VirtualOutputRegistryTest, RegisteringTwiceKeepsOneEntryAndUnregisteringTheSecondOfThreeRemovesOnlyIt)
{
    // Two outputs share a name, so the tests below can tell a lookup by name from one by address.
    RecordingVirtualOut a ("Same"), b ("Same"), c ("C");
    registerVirtualOutput (&a);
    registerVirtualOutput (&a);
    registerVirtualOutput (&b);
    registerVirtualOutput (&c);
    // Null is ignored, both here and when unregistering.
    registerVirtualOutput (nullptr);

    // Removes one entry. Had the second registration added another, `a` would still be found
    // afterwards.
    unregisterVirtualOutput (&a);
    EXPECT_FALSE (isVirtualOutputRegistered (&a)) << "a second registration left no second entry";

    // Goes to the end of the list rather than back to its old place, which makes `b` the first
    // "Same".
    registerVirtualOutput (&a);
    // Now b, c, a: the second is c.
    unregisterVirtualOutput (&c);
    EXPECT_TRUE (isVirtualOutputRegistered (&b));
    EXPECT_FALSE (isVirtualOutputRegistered (&c));
    EXPECT_TRUE (isVirtualOutputRegistered (&a));
    EXPECT_EQ (&b, findVirtualOutput ("Same")) << "the first of that name in registration order";
    // Names are compared with regard to case.
    EXPECT_EQ (nullptr, findVirtualOutput ("same"));
    EXPECT_EQ (nullptr, findVirtualOutput ("C"));

    // Unregistering an output that is no longer listed leaves the others alone.
    unregisterVirtualOutput (&c);
    unregisterVirtualOutput (nullptr);
    EXPECT_TRUE (isVirtualOutputRegistered (&b));

    juce::MidiBuffer buffer;
    buffer.addEvent (note (70), 0);
    // The output is looked up by address before it is used. `c` still exists but is not
    // registered, so the call returns false and `send` is not reached.
    EXPECT_FALSE (sendToVirtualOutput (&c, buffer));
    EXPECT_TRUE (c.notes().empty());
    EXPECT_TRUE (sendToVirtualOutput (&b, buffer));
    EXPECT_EQ ((std::vector<int> { 70 }), b.notes());

    // The registry holds plain addresses, so these local objects must leave it before the test
    // returns.
    unregisterVirtualOutput (&a);
    unregisterVirtualOutput (&b);
}

using namespace control::centre_testing;

class InvokerRefreshTest : public CentreTest
{
protected:
    void SetUp() override
    {
        // Only `first` and `last` get a value; `withoutState` lies between them and has none.
        root.setValue (first, control::ControlValue::integer (3));
        root.setValue (last, control::ControlValue::integer (5));
        centre->setRootControllable (&root);
        centre->addStateChangeListener (&listener);
    }
    void TearDown() override
    {
        // The invoker goes while the centre is still there, before the base class takes it down.
        invoker.reset();
        centre->removeStateChangeListener (&listener);
        CentreTest::TearDown();
    }

    const control::ControlAddress first = ctl (3, 1, 1), withoutState = ctl (3, 1, 2), last = ctl (3, 1, 3);
    FakeControllable root;
    RecordingStateListener listener;
    testing::FakeMidiDevices devices;
    MidiDeviceProvider::ScopedProvider useDevices { devices };
    std::unique_ptr<MidiMessageInvoker> invoker = std::make_unique<MidiMessageInvoker>();
};

TEST_F (InvokerRefreshTest, RefreshPostsTheCurrentStatesAsSourceOneAndSkipsAddressesWithoutState)
{
    devices.plugOutput ("Deck");
    // Set before the device is chosen, because that choice starts the refresh. The list begins
    // with `last`, yet `first` arrives first below: the states do not come in the order of this
    // list.
    invoker->setRefreshAddresses ({ last, withoutState, first });
    invoker->getOutputNamePin()->setValue ("Deck");
    invoker->getEnablingPin()->setValue (true);

    // States of one refresh arrive in posting order: once the last address is there,
    // the one without a state would have come before it.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() >= 2; }));
    const auto states = listener.copy();
    // Fatal on failure, as the lines below index both entries.
    ASSERT_EQ (2u, states.size());
    EXPECT_EQ (first, states[0].getAddress());
    EXPECT_EQ (3, states[0].getValue().getInteger());
    EXPECT_EQ (last, states[1].getAddress());
    for (const auto& state : states)
        EXPECT_EQ (MidiMessageInvoker::refreshSourceId, state.getSource());
}

TEST (MidiMessageInvokerThreadsTest, SendsOnAnotherThreadNeverMeetAClosedOutputOrAGoneVirtualOutput)
{
    testing::FakeMidiDevices devices;
    devices.plugOutput ("Deck");
    MidiDeviceProvider::ScopedProvider useDevices (devices);
    MidiMessageInvoker invoker;
    BufferSource source;
    source.output->setDeliverAtOnce (true);
    source.output->connect (invoker.getMidiBufferPin());
    invoker.getEnablingPin()->setValue (true);

    std::atomic<bool> stop { false };
    std::atomic<int> sent { 0 };
    // The state thread's side: the output set hands buffers on under its own circuit's lock.
    std::thread stateThread ([&]
    {
        while (! stop)
        {
            const mapping::CircuitLock::ScopedLockType circuit (source.getCircuitLock());
            // Plays notes 60 to 71 in turn. The counter rises before the message is delivered, so
            // the latest number counted may still be on its way.
            source.output->addMessage (note (60 + (sent++ % 12)));
        }
    });

    // Enough rounds that the sends and the swaps interleave, however the threads are scheduled.
    for (int round = 0; round < 200 || (sent < 5000 && round < 100000); ++round)
    {
        // The loop runs at least 200 rounds and goes on until 5000 messages are sent, with 100000
        // rounds as the limit. Each round has a new output, so a link kept from an earlier one
        // would point at a deleted object.
        auto host = std::make_unique<RecordingVirtualOut> ("Host");
        registerVirtualOutput (host.get());
        invoker.getOutputNamePin()->setValue ("Host");
        invoker.getOutputNamePin()->setValue ("Deck");
        // Even rounds enable, odd rounds disable. In round 1 the output is still enabled from
        // round 0, so the device is chosen while enabled and then closed by this line; round 2
        // chooses it while disabled and opens it here.
        invoker.getEnablingPin()->setValue (round % 2 == 0);
        // As "VST MIDI" going away: unregistered, then deleted at once.
        unregisterVirtualOutput (host.get());
        host.reset();
    }

    // Last, the device stays open until the state thread has sent through it: on a loaded
    // machine that thread may not have run at all while the rounds above had it open.
    invoker.getOutputNamePin()->setValue ("Deck");
    invoker.getEnablingPin()->setValue (true);
    // Read after the device was opened. Once the counter is 100 higher, at least 99 messages have
    // gone out with it open, the last one perhaps still under way. The deadline of 20 seconds
    // keeps a stalled thread from hanging the test.
    const auto sentBefore = sent.load();
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (sent.load() < sentBefore + 100 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();

    stop = true;
    // The thread uses the locals by reference, so it must end before the source is disconnected
    // and they are destroyed.
    stateThread.join();
    source.output->disconnect (invoker.getMidiBufferPin());
    EXPECT_GT (sent.load(), 0);
    EXPECT_FALSE (devices.sentTo ("Deck").empty());
}
} // namespace midi::invokertest
