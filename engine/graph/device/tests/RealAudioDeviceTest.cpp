#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/device/VirtualAudioIO.h"
#include "engine/graph/device/tests/DeviceTestProcessors.h"
#include "engine/graph/device/tests/JackDummyServer.h"
#include "framework/services/PowerEvents.h"
#include "framework/settings/tests/SettingsTestProviders.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace
{
using quelbrane_engine::VantorAudioIO;

struct RealDeviceNotifier : quelbrane_engine::AudioHostNotifier
{
    void showWarning (const juce::String&, const juce::String& text) override { texts.add (text); }
    juce::StringArray texts;
};

/** The audio host over real device types, with the adapter and a deterministic processor
    installed as the session installs them, and the device state setting declared on a
    settings manager of the test's own. */
class RealAudioDeviceHarness
{
public:
    explicit RealAudioDeviceHarness (std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)> types)
    {
        provider.add (VantorAudioIO::deviceStateKey,
                      [] (settings::SettingsRegistrar& r) { r.declare ("AudioDeviceState", settings::PropertyValue (juce::String())); });
        settingsManager.addProvider (provider);
        quelbrane_engine::AudioHostEnvironment environment;
        environment.settings = &settingsManager;
        environment.notifier = notifier;
        environment.deviceTypes = std::move (types);
        host = std::make_unique<VantorAudioIO> (std::move (environment));
        adapter.setProcessor (&processor);
        host->setCallback (&adapter);
    }

    ~RealAudioDeviceHarness()
    {
        host->setCallback (nullptr);
        adapter.setProcessor (nullptr);
        host.reset();
        settingsManager.removeProvider (provider);
    }

    /** Runs the message loop for the given time; answers the samples the processor
        rendered meanwhile and, through wallMs, the time that passed. */
    juce::int64 play (int milliseconds, double& wallMs)
    {
        const auto before = processor.samplesRendered.load();
        const auto start = std::chrono::steady_clock::now();
        quelbrane_testing::pumpFor (milliseconds);
        wallMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        return processor.samplesRendered.load() - before;
    }

    settings_testing::TableProvider provider;
    settings_testing::CountingManager settingsManager;
    std::shared_ptr<RealDeviceNotifier> notifier = std::make_shared<RealDeviceNotifier>();
    device_test::RecurrenceProcessor processor;
    quelbrane_engine::VirtualAudioIO adapter { 2, 2 };
    std::unique_ptr<VantorAudioIO> host;
};

/** Every device callback reached the processor whole: the samples it rendered equal the
    time the host counted, to the sample. And the device played on at its own pace: the
    dummy driver's clock follows the wall clock, though a test machine running many tests
    at once may hold its thread back for a while, so only a gross stall fails. */
void expectNoLostCallback (RealAudioDeviceHarness& harness, juce::int64 frames, double wallMs, double rate)
{
    EXPECT_NEAR (static_cast<double> (harness.processor.samplesRendered.load()), harness.host->getElapsedMs() * rate / 1000.0, 1.0);
    const double expected = wallMs * rate / 1000.0;
    EXPECT_GT (static_cast<double> (frames), 0.5 * expected);
    EXPECT_LT (static_cast<double> (frames), 1.1 * expected + 4096.0);
}

class JackDummyDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! device_test::JackDummyServer::isInstalled())
            GTEST_SKIP() << "jackd is not installed (Debian's jackd2, listed in scripts/setup): the real device test needs a JACK server with its dummy driver";
        server = std::make_unique<device_test::JackDummyServer> (48000, 512);
        ASSERT_TRUE (server->start()) << server->getError().toStdString();
    }

    void TearDown() override
    {
        harness.reset();
        server.reset();
        power::PowerEventRegistry::getInstance().reset();
    }

    std::unique_ptr<device_test::JackDummyServer> server;
    std::unique_ptr<RealAudioDeviceHarness> harness;
};

TEST_F (JackDummyDeviceTest, TheHostRunsTheAdapterAndProcessorWithoutLosingACallback)
{
    harness = std::make_unique<RealAudioDeviceHarness> (&device_test::JackDummyServer::addJackType);
    auto* device = harness->host->getCurrentDevice();
    ASSERT_NE (device, nullptr) << harness->host->getLastError().toStdString();
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512);
    EXPECT_TRUE (harness->notifier->texts.isEmpty());
    EXPECT_EQ (harness->processor.prepares.load(), 1);
    EXPECT_EQ (harness->processor.preparedBlock.load(), 512);

    double wallMs = 0.0;
    const auto frames = harness->play (3000, wallMs);
    expectNoLostCallback (*harness, frames, wallMs, 48000.0);

    for (int size : harness->processor.loggedBlockSizes())
        ASSERT_EQ (size, 256);
    EXPECT_EQ (harness->processor.unmarkedBlocks.load(), 0);
    EXPECT_EQ (harness->processor.oversizedBlocks.load(), 0);
    EXPECT_NE (harness->host->getAudioThreadId(), nullptr);
    EXPECT_NE (harness->host->getAudioThreadId(), juce::Thread::getCurrentThreadId());
}

TEST_F (JackDummyDeviceTest, TheDeviceReopensAfterASettingsChangeAndAfterAPowerResume)
{
    auto& power = power::PowerEventRegistry::getInstance();
    power.designateReceiver();
    harness = std::make_unique<RealAudioDeviceHarness> (&device_test::JackDummyServer::addJackType);
    ASSERT_NE (harness->host->getCurrentDevice(), nullptr) << harness->host->getLastError().toStdString();
    EXPECT_EQ (harness->host->getCurrentDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);
    double wallMs = 0.0;
    EXPECT_GT (harness->play (500, wallMs), 0);

    // The preferences page stores a state with one input: the device opens again with it.
    const juce::String oneInput = "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                  "audioInputDeviceName=\"system\" audioDeviceInChans=\"1\" audioDeviceOutChans=\"11\"/>";
    harness->settingsManager.setValue (VantorAudioIO::deviceStateKey, settings::PropertyValue (oneInput));
    EXPECT_TRUE (harness->host->getLastError().isEmpty()) << harness->host->getLastError().toStdString();
    ASSERT_NE (harness->host->getCurrentDevice(), nullptr);
    EXPECT_EQ (harness->host->getCurrentDevice()->getActiveInputChannels().countNumberOfSetBits(), 1);
    EXPECT_EQ (harness->processor.prepares.load(), 2);
    auto frames = harness->play (1500, wallMs);
    expectNoLostCallback (*harness, frames, wallMs, 48000.0);

    // After a sleep the device is closed and opened again from the saved state.
    power.deliver (power::resumeSuspend);
    ASSERT_NE (harness->host->getCurrentDevice(), nullptr);
    EXPECT_EQ (harness->host->getCurrentDevice()->getActiveInputChannels().countNumberOfSetBits(), 1);
    EXPECT_EQ (harness->processor.prepares.load(), 3);
    frames = harness->play (1500, wallMs);
    expectNoLostCallback (*harness, frames, wallMs, 48000.0);
    EXPECT_TRUE (harness->notifier->texts.isEmpty());
}

TEST (AlsaDeviceTest, TheHostPlaysAnAlsaDeviceWhereTheMachineHasOne)
{
    if (! juce::File ("/dev/snd").isDirectory())
        GTEST_SKIP() << "this machine has no ALSA devices (/dev/snd is missing)";
    std::unique_ptr<juce::AudioIODeviceType> probe (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    ASSERT_NE (probe, nullptr);
    probe->scanForDevices();
    if (probe->getDeviceNames (false).isEmpty())
        GTEST_SKIP() << "ALSA lists no output devices here";

    RealAudioDeviceHarness harness ([] (juce::OwnedArray<juce::AudioIODeviceType>& types) {
        types.add (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    });
    auto* device = harness.host->getCurrentDevice();
    if (device == nullptr)
        GTEST_SKIP() << "no ALSA device opens here: " << harness.host->getLastError().toStdString();
    double wallMs = 0.0;
    const auto frames = harness.play (1000, wallMs);
    expectNoLostCallback (harness, frames, wallMs, device->getCurrentSampleRate());
    EXPECT_EQ (harness.processor.unmarkedBlocks.load(), 0);
}
} // namespace
