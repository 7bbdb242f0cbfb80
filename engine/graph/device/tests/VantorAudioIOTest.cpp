/*
 * Drives VantorAudioIO against a fake audio device, so that opening, reopening, callback swaps and
 * error messages can be checked without hardware. The fixture builds an environment from its own
 * settings manager, notifier, session hooks and device rules, and a host made from it opens its
 * device while it is constructed. A test sets the rules first, triggers an opening through the
 * settings, a power event or a direct call, then reads the counters in the rules and in the
 * recording doubles. Blocks run when a test calls render on the fake device or calls the host's
 * device callback itself.
 */
#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/device/VirtualAudioIO.h"
#include "engine/graph/device/tests/DeviceTestProcessors.h"
#include "engine/graph/device/tests/FakeAudioDeviceType.h"
#include "foundation/core/RealtimeChecks.h"
#include "framework/services/PowerEvents.h"
#include "framework/settings/tests/SettingsTestProviders.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using quelbrane_engine::VantorAudioIO;

// Keeps each warning's title and text at the same index of the two arrays, so titles[0] belongs to
// texts[0].
struct HostTestNotifier : quelbrane_engine::AudioHostNotifier
{
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        titles.add (title);
        texts.add (text);
    }
    juce::StringArray titles, texts;
};

// Counts the two notifications apart, so that a test can tell a device that stopped from a host
// that is going away.
struct HostTestSessionHooks : quelbrane_engine::AudioHostSessionHooks
{
    void stopRecordingIfRunning() override { ++stops; }
    void recordingEnded() override { ++endings; }
    int stops = 0, endings = 0;
};

/** An engine callback that logs what it hears and checks the order: blocks only between
    its start and stop notifications, and no stop notification while a block runs. */
struct HostTestCallback : juce::AudioIODeviceCallback
{
    // Sets running last, so a block that sees the flag set comes after the start was counted and
    // the device stored.
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        ++starts;
        lastDevice = device;
        running.store (true);
    }

    // Raises inBlock before it looks at running and lowers it after its last write, so a stop
    // notification that overlaps any part of the work is caught. The constant 0.25 lets a test
    // tell this callback's output from the silence of a host without a callback. Null output
    // channels are skipped.
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        inBlock.store (true);
        if (! running.load())
            ++blocksWhileStopped;
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::fill (outputs[c], 0.25f, numSamples);
        ++blocks;
        inBlock.store (false);
    }

    // Looks at inBlock before clearing running: a stop that arrives in the middle of a block is
    // counted here, and a block that begins after the stop is counted by the block callback.
    void audioDeviceStopped() override
    {
        if (inBlock.load())
            ++stopsDuringBlock;
        running.store (false);
        ++stops;
    }

    // The counters and flags are atomic because the swap test renders on a thread of its own while
    // the test thread installs and removes callbacks.
    std::atomic<int> starts { 0 }, stops { 0 }, blocks { 0 };
    std::atomic<int> blocksWhileStopped { 0 }, stopsDuringBlock { 0 };
    std::atomic<bool> running { false }, inBlock { false };
    juce::AudioIODevice* lastDevice = nullptr;
};

/** A host over the fake device type, with the device state setting declared on a settings
    manager of the test's own. */
class VantorAudioIOTest : public testing::Test
{
protected:
    // Declares the device state with an empty string as its default, so a host made by a test
    // finds the key known and no saved state.
    VantorAudioIOTest()
    {
        provider.add (VantorAudioIO::deviceStateKey,
                      [] (settings::SettingsRegistrar& r) { r.declare ("AudioDeviceState", settings::PropertyValue (juce::String())); });
        settingsManager.addProvider (provider);
    }

    // The host goes first because its environment points to settingsManager and its key comes from
    // provider. Member destruction would come too late for that, as it runs after this body has
    // already removed the provider.
    ~VantorAudioIOTest() override
    {
        host.reset();
        settingsManager.removeProvider (provider);
        power::PowerEventRegistry::getInstance().reset();
    }

    // Builds a fresh environment on each call. The settings manager is passed as a plain pointer
    // and must outlive the host; the notifier and hooks are shared pointers, so the test can still
    // read them after the host is gone.
    quelbrane_engine::AudioHostEnvironment makeEnvironment()
    {
        quelbrane_engine::AudioHostEnvironment environment;
        environment.settings = &settingsManager;
        environment.notifier = notifier;
        environment.sessionHooks = hooks;
        environment.applicationName = "Quelbrane Test";
        // Captures a copy of the shared pointer, not the fixture, so the device type and the test
        // look at the same rules object: a rule changed after the host was made still affects the
        // next opening.
        environment.deviceTypes = [rules = rules] (juce::OwnedArray<juce::AudioIODeviceType>& types) {
            types.add (new device_test::FakeAudioDeviceType (rules));
        };
        return environment;
    }

    // The host tries to open a device in its constructor, so rules for the first opening must be
    // set before this call.
    VantorAudioIO& makeHost()
    {
        host = std::make_unique<VantorAudioIO> (makeEnvironment());
        return *host;
    }

    // Looks the device up anew each time, as a reopening may replace it. Answers null when no
    // device is open, and needs a host to have been made.
    device_test::FakeAudioDevice* fakeDevice()
    {
        return dynamic_cast<device_test::FakeAudioDevice*> (host->getDeviceManager().getCurrentAudioDevice());
    }

    // Writes a saved state in the XML form of JUCE's device manager, with the same name for input
    // and output. For 256 it asks for 48000 Hz and a buffer of 256 samples, which differs from the
    // 512 the fake device opens with when no state is given.
    static juce::String stateWithBufferSize (int bufferSize, const juce::String& deviceName = "Fake Device")
    {
        return "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"" + deviceName + "\" audioInputDeviceName=\""
               + deviceName + "\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"" + juce::String (bufferSize) + "\"/>";
    }

    settings_testing::TableProvider provider;
    settings_testing::CountingManager settingsManager;
    std::shared_ptr<device_test::FakeDeviceRules> rules = std::make_shared<device_test::FakeDeviceRules>();
    std::shared_ptr<HostTestNotifier> notifier = std::make_shared<HostTestNotifier>();
    std::shared_ptr<HostTestSessionHooks> hooks = std::make_shared<HostTestSessionHooks>();
    // Stays null until makeHost or a test fills it.
    std::unique_ptr<VantorAudioIO> host;
};

TEST_F (VantorAudioIOTest, OpensTheDeviceWithTwoInputsAndTwoOutputs)
{
    auto& audioHost = makeHost();
    ASSERT_NE (fakeDevice(), nullptr);
    EXPECT_EQ (audioHost.getCurrentDevice(), fakeDevice());
    EXPECT_EQ (rules->lastInputCount.load(), 2);
    EXPECT_EQ (fakeDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_TRUE (audioHost.getLastError().isEmpty());
    EXPECT_TRUE (notifier->texts.isEmpty());
    // One block of 512 samples at 48000 Hz lasts about 10.67 ms.
    EXPECT_DOUBLE_EQ (audioHost.getBlockLengthMs(), 512 * 1000.0 / 48000.0);
}

TEST_F (VantorAudioIOTest, ADeviceWithoutInputsOpensWithNoInputsAndNoMessage)
{
    rules->refuseInputs = true;
    auto& audioHost = makeHost();
    ASSERT_NE (fakeDevice(), nullptr);
    // The attempt with inputs fails once, then a second attempt with no inputs succeeds, so the
    // failure is not reported to the user.
    EXPECT_EQ (rules->failedOpens.load(), 1);
    EXPECT_EQ (rules->lastInputCount.load(), 0);
    EXPECT_EQ (fakeDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_TRUE (audioHost.getLastError().isEmpty());
    EXPECT_TRUE (notifier->texts.isEmpty());
}

TEST_F (VantorAudioIOTest, WhenNoDeviceOpensTheUserIsToldAndTheProgramRunsOn)
{
    rules->refuseAll = true;
    auto& audioHost = makeHost();
    // Both attempts fail, first with inputs and then without, yet the user gets a single warning.
    EXPECT_EQ (rules->failedOpens.load(), 2);
    EXPECT_EQ (audioHost.getCurrentDevice(), nullptr);
    ASSERT_EQ (notifier->texts.size(), 1);
    EXPECT_EQ (notifier->texts[0], "Couldn't open an output device!\n\nThe fake device is unplugged");
    EXPECT_EQ (notifier->titles[0], "Quelbrane Test");
    EXPECT_EQ (audioHost.getLastError(), "The fake device is unplugged");

    // Without a device the engine callback simply never runs.
    HostTestCallback callback;
    audioHost.setCallback (&callback);
    EXPECT_EQ (callback.starts.load(), 0);
    audioHost.setCallback (nullptr);
    // The removed callback is told to stop even though it was never started, so callbacks must
    // accept a stop without a start.
    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_EQ (callback.blocks.load(), 0);
    EXPECT_EQ (audioHost.getElapsedMs(), 0.0);

    // Opening from settings without a saved state warns again and keeps the last error.
    rules->refuseAll = false;
    // The opening now succeeds through the attempt without inputs, so the count of warnings below
    // stays at one.
    rules->refuseInputs = true;
    audioHost.openDeviceFromSettings();
    EXPECT_NE (fakeDevice(), nullptr);
    EXPECT_EQ (notifier->texts.size(), 1);
    rules->refuseAll = true;
    audioHost.getDeviceManager().closeAudioDevice();
    audioHost.openDeviceFromSettings();
    EXPECT_EQ (notifier->texts.size(), 2);
    EXPECT_EQ (audioHost.getLastError(), "The fake device is unplugged");
}

TEST_F (VantorAudioIOTest, AMachineWithoutAnyDeviceIsToldSoToo)
{
    auto environment = makeEnvironment();
    // With no device type there is no driver to supply an error, so the host must give its own
    // text.
    environment.deviceTypes = [] (juce::OwnedArray<juce::AudioIODeviceType>&) {};
    host = std::make_unique<VantorAudioIO> (std::move (environment));
    EXPECT_EQ (host->getCurrentDevice(), nullptr);
    ASSERT_EQ (notifier->texts.size(), 1);
    EXPECT_EQ (notifier->texts[0], "Couldn't open an output device!\n\nNo audio device was found");
    EXPECT_EQ (host->getLastError(), "No audio device was found");
}

TEST_F (VantorAudioIOTest, WithoutEngineCallbackTheDeviceOutputsSilenceAndTimeStillAdvances)
{
    auto& audioHost = makeHost();
    auto* device = fakeDevice();
    ASSERT_NE (device, nullptr);
    // The thread is unknown until a first block has run.
    EXPECT_EQ (audioHost.getAudioThreadId(), nullptr);
    ASSERT_TRUE (device->render (480));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 480; ++i)
            ASSERT_EQ (device->getLastOutput().getSample (c, i), 0.0f);
    // 480 samples at 48000 Hz are 10 ms, and the 240 that follow add 5 ms, making 15 in total.
    EXPECT_DOUBLE_EQ (audioHost.getElapsedMs(), 10.0);
    ASSERT_TRUE (device->render (240));
    EXPECT_DOUBLE_EQ (audioHost.getElapsedMs(), 15.0);
    // render runs the callback on the calling thread, so here the test's own thread counts as the
    // audio thread.
    EXPECT_EQ (audioHost.getAudioThreadId(), juce::Thread::getCurrentThreadId());
}

TEST_F (VantorAudioIOTest, SetCallbackStartsTheNewCallbackFirstAndStopsTheReplacedOne)
{
    auto& audioHost = makeHost();
    auto* device = fakeDevice();
    ASSERT_NE (device, nullptr);
    HostTestCallback first, second;

    audioHost.setCallback (&first);
    EXPECT_EQ (first.starts.load(), 1);
    EXPECT_EQ (first.lastDevice, device);
    // Installing a callback starts it but renders nothing; a block comes only with the render call
    // below.
    EXPECT_EQ (first.blocks.load(), 0);
    ASSERT_TRUE (device->render (512));
    EXPECT_EQ (first.blocks.load(), 1);
    EXPECT_EQ (device->getLastOutput().getSample (1, 100), 0.25f);

    // Installing the installed callback again changes nothing.
    audioHost.setCallback (&first);
    EXPECT_EQ (first.starts.load(), 1);
    EXPECT_EQ (first.stops.load(), 0);

    audioHost.setCallback (&second);
    EXPECT_EQ (second.starts.load(), 1);
    EXPECT_EQ (first.stops.load(), 1);
    ASSERT_TRUE (device->render (512));
    EXPECT_EQ (first.blocks.load(), 1);
    EXPECT_EQ (second.blocks.load(), 1);

    audioHost.setCallback (nullptr);
    EXPECT_EQ (second.stops.load(), 1);
    ASSERT_TRUE (device->render (512));
    EXPECT_EQ (second.blocks.load(), 1);
    // With the callback removed the output returns to zero, so the 0.25 of the previous block is
    // not left in the buffer.
    EXPECT_EQ (device->getLastOutput().getSample (0, 7), 0.0f);
    EXPECT_EQ (first.blocksWhileStopped.load() + second.blocksWhileStopped.load(), 0);
}

TEST_F (VantorAudioIOTest, CallbackSwapsWhileTheDeviceRendersNeverStopACallbackInItsBlock)
{
    auto& audioHost = makeHost();
    auto* device = fakeDevice();
    ASSERT_NE (device, nullptr);
    HostTestCallback callbacks[2];
    std::atomic<bool> stop { false };
    // Renders small blocks without a pause, to make swaps fall inside a block as often as
    // possible.
    std::thread deviceThread ([&] {
        while (! stop.load())
            device->render (64);
    });

    // Swaps go on until the callbacks have rendered a good many blocks among them.
    const auto blocksRendered = [&] { return callbacks[0].blocks.load() + callbacks[1].blocks.load(); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    // Runs at least 300 rounds and goes on until 500 blocks were rendered, with the deadline as
    // the way out. Rounds alternate between the two callbacks, and every third also removes the
    // one just installed: round 0 installs the first and removes it, round 1 installs the second,
    // round 2 replaces it with the first.
    for (int round = 0; (round < 300 || blocksRendered() < 500) && std::chrono::steady_clock::now() < deadline; ++round)
    {
        audioHost.setCallback (&callbacks[round % 2]);
        if (round % 3 == 0)
            audioHost.setCallback (nullptr);
    }
    // Removes the last callback while the device thread still renders, so this final stop is
    // tested too and each start has its matching stop in the counts below.
    audioHost.setCallback (nullptr);
    stop.store (true);
    deviceThread.join();

    for (auto& callback : callbacks)
    {
        EXPECT_EQ (callback.stopsDuringBlock.load(), 0);
        EXPECT_EQ (callback.blocksWhileStopped.load(), 0);
        EXPECT_EQ (callback.starts.load(), callback.stops.load());
    }
    // Fails a run that reached the deadline with too few blocks to say anything about the swaps.
    EXPECT_GE (blocksRendered(), 500);
}

TEST_F (VantorAudioIOTest, TheDeviceCallbackNeitherAllocatesNorBlocks)
{
    auto& audioHost = makeHost();
    ASSERT_NE (fakeDevice(), nullptr);
    quelbrane_engine::VirtualAudioIO adapter (2, 2);
    device_test::RecurrenceProcessor processor;
    adapter.setProcessor (&processor);
    // Installing the adapter prepares the processor here, before the counting begins, as
    // preparation may allocate.
    audioHost.setCallback (&adapter);
    EXPECT_TRUE (adapter.isRunning());
    EXPECT_EQ (processor.prepares.load(), 1);

    std::vector<float> in (512, 0.1f), o1 (512), o2 (512);
    const float* inputs[2] = { in.data(), in.data() };
    float* outputs[2] = { o1.data(), o2.data() };
    const auto blockingBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    {
        const quelbrane_testing::AllocationCounter counter;
        // Calls the host's callback directly, with buffers allocated beforehand, so the count
        // covers the host, the adapter and the processor.
        for (int i = 0; i < 20; ++i)
            audioHost.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, 512, {});
        // The count is read inside the scope, before the test macros, which may allocate
        // themselves, come into play.
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), blockingBefore);
    // 20 callbacks of 512 samples make 10240, which the adapter hands on in fixed blocks of 256:
    // 40 in all.
    EXPECT_EQ (processor.blocks.load(), 40);
    EXPECT_EQ (processor.unmarkedBlocks.load(), 0);
    audioHost.setCallback (nullptr);
    EXPECT_FALSE (adapter.isRunning());
    EXPECT_EQ (processor.releases.load(), 1);
}

TEST_F (VantorAudioIOTest, AChangedDeviceStateSettingReopensTheDevice)
{
    auto& audioHost = makeHost();
    HostTestCallback callback;
    audioHost.setCallback (&callback);
    // Taken after the host's own first opening, so the differences below count only what the
    // setting causes.
    const int opensBefore = rules->opens.load();

    settingsManager.setValue (VantorAudioIO::deviceStateKey, settings::PropertyValue (stateWithBufferSize (256)));
    EXPECT_EQ (rules->opens.load(), opensBefore + 1);
    EXPECT_EQ (rules->lastBufferSize.load(), 256);
    EXPECT_EQ (fakeDevice()->getCurrentBufferSizeSamples(), 256);
    // The first start came from setCallback and the second from the reopening, which stopped the
    // callback once in between.
    EXPECT_EQ (callback.starts.load(), 2);
    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_TRUE (audioHost.getLastError().isEmpty());
    ASSERT_TRUE (fakeDevice()->render (256));
    EXPECT_EQ (callback.blocks.load(), 1);

    // An empty value and other keys open nothing.
    settingsManager.setValue (VantorAudioIO::deviceStateKey, settings::PropertyValue (juce::String()));
    // Calls the listener directly with a neighbouring key, to show that the host compares the key
    // and does not reopen on any change.
    audioHost.settingChanged (&settingsManager, VantorAudioIO::deviceStateKey + 1);
    EXPECT_EQ (rules->opens.load(), opensBefore + 1);

    // A state that does not open leaves its error for the preferences page, without a message.
    rules->refuseAll = true;
    settingsManager.setValue (VantorAudioIO::deviceStateKey, settings::PropertyValue (stateWithBufferSize (512)));
    EXPECT_EQ (audioHost.getLastError(), "The fake device is unplugged");
    EXPECT_TRUE (notifier->texts.isEmpty());
    // The old device is not kept when the new state fails to open.
    EXPECT_EQ (audioHost.getCurrentDevice(), nullptr);
    // The callback is a local that dies before the fixture destroys the host, so it has to be
    // removed here; otherwise the host would be left with a dangling pointer.
    audioHost.setCallback (nullptr);
}

// The stored state comes from the settings file or a plug-in host: one that
// would crash the XML parser is not read, and the device opens as with none.
TEST_F (VantorAudioIOTest, AHostileDeviceStateIsNotReadAndTheDeviceOpensAsWithNone)
{
    auto& audioHost = makeHost();
    const int opensBefore = rules->opens.load();

    // Each tag is closed, so the text is well formed and its depth of 400000 elements is what must
    // keep it from being read.
    std::string nesting;
    for (int i = 0; i < 400000; ++i)
        nesting += "<n>";
    for (int i = 0; i < 400000; ++i)
        nesting += "</n>";
    const auto state = "<DEVICESETUP deviceType=\"Fake\" audioDeviceBufferSize=\"256\">" + juce::String (nesting) + "</DEVICESETUP>";
    settingsManager.setValue (VantorAudioIO::deviceStateKey, settings::PropertyValue (state));

    // The change still causes one reopening; a buffer of 512 instead of the 256 asked for shows
    // that the state's attributes were not used.
    EXPECT_EQ (rules->opens.load(), opensBefore + 1);
    ASSERT_NE (fakeDevice(), nullptr);
    EXPECT_EQ (fakeDevice()->getCurrentBufferSizeSamples(), 512);
    EXPECT_TRUE (audioHost.getLastError().isEmpty());
}

TEST_F (VantorAudioIOTest, APowerResumeReopensTheDeviceFromTheSavedState)
{
    auto& power = power::PowerEventRegistry::getInstance();
    power.designateReceiver();
    auto& audioHost = makeHost();
    HostTestCallback callback;
    audioHost.setCallback (&callback);
    settingsManager.setValue (VantorAudioIO::deviceStateKey, settings::PropertyValue (stateWithBufferSize (256)));
    // Taken after the settings change, which has already reopened the device once, so the one
    // further opening below belongs to the resume.
    const int opensBefore = rules->opens.load();
    const int startsBefore = callback.starts.load();

    // Being asked about a suspend must leave the device as it is; the reopening belongs to the
    // resume.
    power.deliver (power::querySuspend);
    EXPECT_EQ (rules->opens.load(), opensBefore);

    power.deliver (power::resumeSuspend);
    EXPECT_EQ (rules->opens.load(), opensBefore + 1);
    EXPECT_EQ (rules->lastBufferSize.load(), 256);
    EXPECT_EQ (callback.starts.load(), startsBefore + 1);
    ASSERT_NE (fakeDevice(), nullptr);
    ASSERT_TRUE (fakeDevice()->render (256));
    EXPECT_EQ (callback.blocks.load(), 1);
    audioHost.setCallback (nullptr);
}

TEST_F (VantorAudioIOTest, ResetToDefaultDeviceForgetsTheSavedStateOnlyWhenADeviceOpens)
{
    auto& audioHost = makeHost();
    settingsManager.setValue (VantorAudioIO::deviceStateKey, settings::PropertyValue (stateWithBufferSize (256)));

    rules->refuseAll = true;
    // Closes the running device first, so that a successful result could come only from a new
    // opening.
    audioHost.getDeviceManager().closeAudioDevice();
    EXPECT_FALSE (audioHost.resetToDefaultDevice());
    // After a failed reset the user's saved choice must still be there for a later attempt.
    EXPECT_EQ (settingsManager.getValue (VantorAudioIO::deviceStateKey).getString(), stateWithBufferSize (256));

    rules->refuseAll = false;
    EXPECT_TRUE (audioHost.resetToDefaultDevice());
    EXPECT_TRUE (settingsManager.getValue (VantorAudioIO::deviceStateKey).getString().isEmpty());
    EXPECT_NE (fakeDevice(), nullptr);
    EXPECT_TRUE (notifier->texts.isEmpty());
}

TEST_F (VantorAudioIOTest, RestartDeviceClosesAndReopensTheRunningDevice)
{
    auto& audioHost = makeHost();
    HostTestCallback callback;
    audioHost.setCallback (&callback);
    const int opensBefore = rules->opens.load();
    audioHost.restartDevice();
    EXPECT_EQ (rules->opens.load(), opensBefore + 1);
    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_EQ (callback.starts.load(), 2);
    // The host must report the device now open, not a pointer kept from before the restart.
    EXPECT_EQ (audioHost.getCurrentDevice(), fakeDevice());
    audioHost.setCallback (nullptr);

    // Nothing to restart while no device runs.
    audioHost.getDeviceManager().closeAudioDevice();
    audioHost.restartDevice();
    EXPECT_EQ (rules->opens.load(), opensBefore + 1);
    EXPECT_EQ (audioHost.getCurrentDevice(), nullptr);
}

TEST_F (VantorAudioIOTest, TheSessionHearsDeviceStopsAndTheHostGoing)
{
    makeHost();
    HostTestCallback callback;
    host->setCallback (&callback);
    host->getDeviceManager().closeAudioDevice();
    // A closed device stops a recording but does not end the session's recording for good; that
    // second notification comes when the host is destroyed.
    EXPECT_EQ (hooks->stops, 1);
    EXPECT_EQ (hooks->endings, 0);
    EXPECT_EQ (callback.stops.load(), 1);
    // Opens the device again so that the host is destroyed with a running device and an installed
    // callback, which must then receive its second stop.
    host->openDeviceFromSettings();
    EXPECT_EQ (callback.starts.load(), 2);
    host.reset();
    EXPECT_EQ (hooks->endings, 1);
    // Sets just a lower bound: at least one more stop must come as the host goes, and further ones
    // are allowed.
    EXPECT_GE (hooks->stops, 2);
    EXPECT_EQ (callback.stops.load(), 2);
}

TEST_F (VantorAudioIOTest, TheProcessWideHostUsesTheEnvironmentSetBeforeItsFirstUse)
{
    // Must come before getInstance, which creates the shared host from the environment set at that
    // time. The fake device found below shows that it was used.
    VantorAudioIO::setEnvironment (makeEnvironment());
    auto& shared = VantorAudioIO::getInstance();
    EXPECT_EQ (&shared, VantorAudioIO::getInstanceWithoutCreating());
    EXPECT_EQ (&VantorAudioIO::getInstance(), &shared);
    EXPECT_NE (dynamic_cast<device_test::FakeAudioDevice*> (shared.getCurrentDevice()), nullptr);
    // The shared host is not the fixture's host member, so it is deleted here, while the settings
    // manager it points to still exists.
    VantorAudioIO::deleteInstance();
    EXPECT_EQ (VantorAudioIO::getInstanceWithoutCreating(), nullptr);
    // Replaces the stored environment with an empty one, as the old one points to this fixture's
    // settings manager and would dangle in later tests.
    VantorAudioIO::setEnvironment ({});
}
} // namespace

namespace
{
// Uses a manager of its own without a host or the fake type, so the list is the one the manager
// builds itself. The driver host type must come last, after the platform's types.
TEST (VantorDeviceManagerTest, ListsThePlatformTypesThenTheDriverHostType)
{
    quelbrane_engine::VantorDeviceManager manager;
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());
    // An assertion rather than an expectation, as the next line indexes the last name and needs a
    // list that is not empty.
    ASSERT_GE (names.size(), 2);
    EXPECT_EQ (names[names.size() - 1], "ASIO");
    EXPECT_TRUE (names.contains ("ALSA"));
    EXPECT_TRUE (names.contains ("JACK"));
    // This platform's driver host lists no drivers.
    EXPECT_TRUE (manager.getAvailableDeviceTypes().getLast()->getDeviceNames (false).isEmpty());
}
} // namespace
