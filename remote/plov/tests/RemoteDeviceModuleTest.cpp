/*
 * Drives the module through its life with a device library: finding and binding it, connecting a
 * device, losing it, unbinding and deletion, mostly against a fake library that records its calls
 * and calls back from threads of its own. The connection callback needs the message thread for its
 * answer, and the tests run on that thread, so finishActions runs the message loop while it waits.
 * With a device connected, unbinding is put off until the device has reported that it is gone,
 * unless the module is deleted. Several tests check this through the order of the recorded calls.
 */
#include "remote/plov/tests/PlovTestSupport.h"

#include "midi/devices/MidiEventQueue.h"
#include "midi/devices/MidiInputs.h"

#include <dlfcn.h>

namespace plov_testing
{
using Calls = std::vector<std::string>;

TEST (RemoteDeviceBinding, AnAbsentLibraryLeavesTheModuleUnboundWithTheFileNamed)
{
    plov::RemoteDeviceModule module;
    juce::String error;
    EXPECT_FALSE (module.setConnected (true, error));
    EXPECT_EQ (error, "Can't find libPlov.so.");
    EXPECT_FALSE (module.isBound());
}

TEST (RemoteDeviceBinding, ALibraryWithoutADeviceTypeIsInvalidAndClosedAgain)
{
    plov::RemoteDeviceModule module (FAKE_PLOV_UNTYPED_LIBRARY);
    juce::String error;
    EXPECT_FALSE (module.setConnected (true, error));
    EXPECT_EQ (error, juce::String ("Invalid ") + FAKE_PLOV_UNTYPED_LIBRARY + ".");
    EXPECT_FALSE (module.isBound());
    // RTLD_NOLOAD opens only what is already loaded, so null shows that the failed binding gave
    // its handle back.
    EXPECT_EQ (dlopen (FAKE_PLOV_UNTYPED_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
}

TEST (RemoteDeviceBinding, TheProcessWideModuleIsTheOneTheMidiLayerFinds)
{
    auto& module = plov::RemoteDeviceModule::getInstance();
    EXPECT_EQ (&plov::Module::get(), &module);
    plov::RemoteDeviceModule::deleteInstance();
    // With the instance gone, the lookup falls back to a module that stands for no device, so
    // callers still get a usable reference.
    EXPECT_NE (dynamic_cast<plov::NoDeviceModule*> (&plov::Module::get()), nullptr);
}

// The slots tried here hold a function from the start, so a caller can load and call them without
// a null check, bound or not.
TEST (RemoteDeviceBinding, EveryEntryPointStartsDoingNothing)
{
    plov::PlovEntryPoints entries;
    EXPECT_EQ (entries.getDeviceType.load()(), -1);
    EXPECT_EQ (entries.getDeviceName.load()(), nullptr);
    EXPECT_EQ (entries.getDeviceId.load()(), nullptr);
    const std::int16_t samples[2] = { 1, 2 };
    entries.sendAudio.load() (samples, 2);
    entries.sendMidiSysexBpm.load() (1.0f, 0);
    entries.initPlov.load()();
    EXPECT_EQ (std::string (plov::PlovEntryPoints::names[17]), "getDeviceType");
    EXPECT_EQ (std::string (plov::PlovEntryPoints::names[13]), "sendMidiMessage") << "slot 14 has no name";
}

TEST (RemoteDeviceBinding, AnUnboundModuleCallsNothingAndQueuesNothing)
{
    plov::RemoteDeviceModule module (FAKE_PLOV_LIBRARY);
    juce::String error = "old";
    // False is the resulting state, not a failure; the emptied error tells the two apart.
    EXPECT_FALSE (module.setConnected (false, error));
    EXPECT_EQ (error, "");
    juce::MidiBuffer buffer;
    buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    module.sendMidiBuffer (buffer);
    module.setBpm (120.0f, 0);
    EXPECT_FALSE (module.isBound());
    EXPECT_FALSE (module.isDeviceReady());
    EXPECT_FALSE (module.getImpl().isRequestThreadRunning());
}

TEST_F (PlovModuleTest, ConnectingBindsInitialisesHandsTheCallbacksAndWaitsForADevice)
{
    juce::String error = "old";
    EXPECT_TRUE (module->setConnected (true, error));
    EXPECT_EQ (error, "");
    EXPECT_TRUE (module->isBound());
    EXPECT_TRUE (fake->hasCallbacks());
    // The library is initialised before it gets the callbacks, and has them before it starts to
    // wait for a device, which could call back at once.
    EXPECT_EQ (takeCalls(), (Calls { "initPlov", "setPlovCallbacks module", "waitForIPadConnection" }));

    EXPECT_TRUE (module->setConnected (true, error)) << "already bound";
    EXPECT_TRUE (takeCalls().empty());
}

TEST_F (PlovModuleTest, AListenerThatAcceptsGetsTheDeviceAndTheRequestThreadRuns)
{
    NoteTaker refuses (false), accepts (true), after (true);
    bind();
    module->addListener (&refuses);
    module->addListener (&accepts);
    module->addListener (&after);
    fake->setDevice ("Tablet", "T-1");
    // deviceConnected runs on the fake's thread and waits there for the message thread, so
    // finishActions must keep the loop running; a plain join here would block both.
    fake->connect();
    finishActions();

    EXPECT_EQ (fake->lastConnectAnswer(), 1);
    EXPECT_EQ (takeCalls(), (Calls { "getDeviceName", "getDeviceId", "getDeviceType" }));
    EXPECT_EQ (refuses.offered, (std::vector<std::string> { "Tablet|T-1" }));
    EXPECT_EQ (accepts.offered, (std::vector<std::string> { "Tablet|T-1" }));
    EXPECT_TRUE (after.offered.empty()) << "the first that accepts takes it";
    EXPECT_EQ (refuses.connected + accepts.connected + after.connected, 3) << "every listener is told";
    EXPECT_TRUE (module->isDeviceReady());
    EXPECT_TRUE (impl().isRequestThreadRunning());

    module->setBpm (120.0f, 1);
    EXPECT_EQ (takeSentUpTo ("sendMidiSysexBpm 120 1"), (Calls { "sendMidiSysexBpm 120 1" }));
    module->removeListener (&refuses);
    module->removeListener (&accepts);
    module->removeListener (&after);
}

TEST_F (PlovModuleTest, ADeviceWithoutNameOrIdIsOfferedAsUnknown)
{
    NoteTaker listener (false);
    bind();
    module->addListener (&listener);
    // No setDevice call: SetUp's reset left both texts empty, and the fake answers with them.
    fake->connect();
    finishActions();
    EXPECT_EQ (listener.offered, (std::vector<std::string> { "-- Unknown --|-- Unknown --" }));
    module->removeListener (&listener);
}

TEST_F (PlovModuleTest, ADeviceNoListenerTakesIsSentNothing)
{
    NoteTaker listener (false);
    bind();
    // The first round has no listener at all, the second one that refuses. The cast gives both
    // list elements one type, which the loop needs to deduce the list.
    for (auto* listening : { (NoteTaker*) nullptr, &listener })
    {
        if (listening != nullptr)
            module->addListener (listening);
        fake->connect();
        finishActions();
        EXPECT_EQ (fake->lastConnectAnswer(), 0);
        EXPECT_FALSE (module->isDeviceReady());
        EXPECT_FALSE (impl().isRequestThreadRunning());
        EXPECT_EQ (listener.connected, 0);
    }
    // The send slots stay the do-nothing ones, and nothing is queued.
    module->setBpm (120.0f, 0);
    module->setIndicator (true);
    module->resendAll();
    // Goes past the queue to the bpm slot itself, which would record a call if it had been bound
    // to the library.
    impl().dispatch ({ plov::RemoteDeviceModule::Impl::Request::bpm, nullptr, 0, 1.0f, 0, 0, {} });
    EXPECT_EQ (takeCalls(), (Calls { "getDeviceName", "getDeviceId", "getDeviceType", "getDeviceName", "getDeviceId", "getDeviceType" }));
    module->removeListener (&listener);
}

TEST_F (PlovModuleTest, DisconnectingKeepsTheLibraryUntilTheDeviceIsGoneThenUnbindsOnTheMessageThread)
{
    NoteTaker listener;
    connectDevice (listener);
    juce::String error = "old";
    EXPECT_FALSE (module->setConnected (false, error)) << "a disconnection is pending";
    EXPECT_EQ (error, "");
    EXPECT_TRUE (module->isBound());
    EXPECT_EQ (takeCalls(), (Calls { "disconnectPlov" }));

    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (module->isBound()) << "until the device reports its disconnection";

    fake->disconnect();
    finishActions();
    EXPECT_EQ (listener.disconnected, 1);
    EXPECT_FALSE (module->isDeviceReady());
    // The unbinding is carried out on the message thread a little later. It calls deletePlov,
    // which joins the fake's threads, so it could not be done from inside the callback that
    // reports the disconnection.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! module->isBound(); }));
    // disconnectPlov comes a second time as the first step of unbinding, and the callbacks are
    // taken away before deletePlov.
    EXPECT_EQ (takeCalls(), (Calls { "disconnectPlov", "setPlovCallbacks none", "deletePlov" }));
    EXPECT_FALSE (fake->hasCallbacks());
    EXPECT_FALSE (impl().isRequestThreadRunning());
    module->removeListener (&listener);
}

TEST_F (PlovModuleTest, ADeviceThatLeavesOnItsOwnIsFollowedByWaitingForTheNext)
{
    NoteTaker listener;
    connectDevice (listener);
    fake->disconnect();
    finishActions();
    EXPECT_EQ (listener.disconnected, 1);
    EXPECT_TRUE (module->isBound());
    EXPECT_FALSE (module->isDeviceReady());
    EXPECT_EQ (takeCalls(), (Calls { "waitForIPadConnection" }));

    module->setBpm (99.0f, 0);
    EXPECT_TRUE (impl().isRequestThreadRunning()) << "kept for the next device";
    fake->requestDisconnect();
    finishActions();
    EXPECT_EQ (takeCalls(), (Calls { "disconnectPlov" })) << "nothing queued while no device is ready";
    module->removeListener (&listener);
}

TEST_F (PlovModuleTest, ReconnectingCancelsAPendingDisconnection)
{
    NoteTaker listener;
    connectDevice (listener);
    juce::String error;
    EXPECT_FALSE (module->setConnected (false, error));
    EXPECT_TRUE (module->setConnected (true, error));
    // With the disconnection cancelled, the device leaving counts as one that left on its own, so
    // the module waits for the next.
    fake->disconnect();
    finishActions();
    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (module->isBound());
    EXPECT_EQ (takeCalls(), (Calls { "disconnectPlov", "waitForIPadConnection" }));
    module->removeListener (&listener);
}

TEST_F (PlovModuleTest, DeletingABoundModuleUnbindsTheLibrary)
{
    NoteTaker listener;
    connectDevice (listener);
    module->removeListener (&listener);
    // Deletion does not wait for deviceDisconnected, unlike setConnected (false).
    module.reset();
    EXPECT_EQ (takeCalls(), (Calls { "disconnectPlov", "setPlovCallbacks none", "deletePlov" }));
}

TEST_F (PlovModuleTest, ACallbackWaitingForTheMessageThreadGivesUpWhenTheModuleGoes)
{
    // The device connects while the message thread is busy deleting the module: the
    // library's thread must not wait for an answer that never comes.
    NoteTaker listener;
    bind();
    module->addListener (&listener);
    // Nothing runs the message loop between here and the reset, so the callback stays without an
    // answer until the deletion releases it with a refusal, 0; deletePlov can then join the
    // thread.
    fake->connect();
    module->removeListener (&listener);
    module.reset();
    EXPECT_TRUE (fake->finished()) << "deletePlov waited for the library's thread";
    EXPECT_EQ (fake->lastConnectAnswer(), 0);
    EXPECT_TRUE (listener.offered.empty());
    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (listener.offered.empty()) << "the abandoned call stays undone";
}

TEST_F (PlovModuleTest, MidiFromTheDeviceReachesEveryListenerInSecondsOnTheLibrarysThread)
{
    // Neither takes the device: MIDI does not depend on an accepted one.
    NoteTaker first (false), second (false);
    bind();
    module->addListener (&first);
    module->addListener (&second);
    const double before = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    fake->sendMidi ({ 0x90, 64, 100 }, 3);
    finishActions();
    const double after = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    EXPECT_EQ (first.midi.load(), 3);
    EXPECT_EQ (second.midi.load(), 3);
    EXPECT_EQ (first.lastNote.load(), 64);
    EXPECT_GE (first.lastTimeStamp.load(), before);
    EXPECT_LE (first.lastTimeStamp.load(), after);
    module->removeListener (&first);
    module->removeListener (&second);
}

TEST_F (PlovModuleTest, MidiFromTheDeviceReachesAQueueListeningOnPlov)
{
    struct Heard final : mapping::ChipPinListener
    {
        void pinChanged (mapping::ChipPin* pin) override
        {
            // This listener sits on the event output pin alone, so the cast holds. The bytes b0 07
            // 2a are a controller change with value 42.
            notes.push_back (static_cast<midi::MidiEventPin*> (pin)->getEvent().getMessage().getControllerValue());
        }
        std::vector<int> notes;
    } heard;

    bind();
    core::Ref<midi::MidiEventQueue> queue (new midi::MidiEventQueue());
    queue->getEventOutputPin()->addListener (&heard);
    // Choosing this device name is what makes the queue listen to the module.
    queue->getDeviceNamePin()->setValue (midi::MidiEventQueue::remoteDeviceName);
    EXPECT_TRUE (module->hasListener (queue.get()));

    fake->sendMidi ({ 0xB0, 7, 42 }, 1);
    finishActions();
    EXPECT_EQ (heard.notes, (std::vector<int> { 42 }));

    fake->connect();
    finishActions();
    EXPECT_EQ (fake->lastConnectAnswer(), 0) << "the queue does not take the device";

    queue->getEventOutputPin()->removeListener (&heard);
    // Converted while the queue is alive; afterwards the pointer only serves to ask whether it is
    // still listed.
    auto* listener = static_cast<plov::ModuleListener*> (queue.get());
    queue = nullptr;
    EXPECT_FALSE (module->hasListener (listener));
    midi::MidiInputs::deleteInstance();
}

TEST_F (PlovModuleTest, ListenersComeAndGoWhileTheDeviceSendsMidi)
{
    NoteTaker steady (false);
    bind();
    // Added before the first message is sent, so it must count all 2000.
    module->addListener (&steady);
    fake->sendMidi ({ 0x90, 60, 100 }, 2000);
    for (int i = 0; i < 2000; ++i)
    {
        // Destroyed at the end of each round, so removeListener must not return while the fake's
        // thread can still call it.
        NoteTaker passing (false);
        module->addListener (&passing);
        module->removeListener (&passing);
    }
    finishActions();
    EXPECT_EQ (steady.midi.load(), 2000);
    module->removeListener (&steady);
}
} // namespace plov_testing
