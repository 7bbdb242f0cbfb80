#include "engine/graph/device/tests/AudioHostHarness.h"
#include "engine/graph/device/tests/DeviceTestProcessors.h"
#include "testing/JackDummyServer.h"
#include "framework/services/PowerEvents.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using quelbrane_engine::VantorAudioIO;

/** Counts, between two moments when the device is closed (so that no callback is half
    counted), the samples the processor rendered against the time the host counted: equal
    to the sample when every device callback reached the processor whole. Reopens in
    between (settings, power) keep the count, as the engine callback stays installed.

    It also checks that the device played on at its own pace over the whole span: the dummy
    driver's clock follows the wall clock and catches up after a stall (a client opening,
    a loaded test machine), so only a gross shortfall fails. */
class LostCallbackCounter
{
public:
    LostCallbackCounter (VantorAudioIO& audioHost, const device_test::RecurrenceProcessor& rendered)
        : host (audioHost), processor (rendered)
    {
        host.getDeviceManager().closeAudioDevice();
        framesBefore = processor.samplesRendered.load();
        elapsedBefore = host.getElapsedMs();
        start = std::chrono::steady_clock::now();
        host.openDeviceFromSettings();
    }

    void expectNoLostCallback (double rate)
    {
        host.getDeviceManager().closeAudioDevice();
        const double wallMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        const auto frames = static_cast<double> (processor.samplesRendered.load() - framesBefore);
        EXPECT_NEAR (frames, (host.getElapsedMs() - elapsedBefore) * rate / 1000.0, 1.0);
        const double paced = wallMs * rate / 1000.0;
        EXPECT_GT (frames, 0.5 * paced);
        EXPECT_LT (frames, 1.1 * paced + 4096.0);
        host.openDeviceFromSettings();
    }

private:
    VantorAudioIO& host;
    const device_test::RecurrenceProcessor& processor;
    juce::int64 framesBefore = 0;
    double elapsedBefore = 0.0;
    std::chrono::steady_clock::time_point start;
};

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

    /** Plays for the given time; answers the samples the processor rendered meanwhile. */
    juce::int64 play (int milliseconds)
    {
        const auto before = processor.samplesRendered.load();
        harness->play (milliseconds);
        return processor.samplesRendered.load() - before;
    }

    device_test::RecurrenceProcessor processor;
    std::unique_ptr<device_test::JackDummyServer> server;
    std::unique_ptr<device_test::AudioHostHarness> harness;
};

TEST_F (JackDummyDeviceTest, TheHostRunsTheAdapterAndProcessorWithoutLosingACallback)
{
    harness = std::make_unique<device_test::AudioHostHarness> (&device_test::JackDummyServer::addJackType, processor);
    auto& host = *harness->host;
    auto* device = host.getCurrentDevice();
    ASSERT_NE (device, nullptr) << host.getLastError().toStdString();
    EXPECT_EQ (device->getTypeName(), "JACK");
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512);
    EXPECT_TRUE (harness->notifier->texts.isEmpty());
    EXPECT_EQ (processor.prepares.load(), 1);
    EXPECT_EQ (processor.preparedBlock.load(), 512);

    LostCallbackCounter counter (host, processor);
    ASSERT_NE (host.getCurrentDevice(), nullptr);
    EXPECT_GT (play (3000), 0);
    EXPECT_NE (host.getAudioThreadId(), nullptr);
    EXPECT_NE (host.getAudioThreadId(), juce::Thread::getCurrentThreadId());
    counter.expectNoLostCallback (48000.0);

    for (int size : processor.loggedBlockSizes())
        ASSERT_EQ (size, 256);
    EXPECT_EQ (processor.unmarkedBlocks.load(), 0);
    EXPECT_EQ (processor.oversizedBlocks.load(), 0);
}

TEST_F (JackDummyDeviceTest, TheDeviceReopensAfterASettingsChangeAndAfterAPowerResume)
{
    auto& power = power::PowerEventRegistry::getInstance();
    power.designateReceiver();
    harness = std::make_unique<device_test::AudioHostHarness> (&device_test::JackDummyServer::addJackType, processor);
    auto& host = *harness->host;
    ASSERT_NE (host.getCurrentDevice(), nullptr) << host.getLastError().toStdString();
    EXPECT_EQ (host.getCurrentDevice()->getActiveInputChannels().countNumberOfSetBits(), 2);
    LostCallbackCounter counter (host, processor);
    EXPECT_GT (play (500), 0);
    const int preparesBefore = processor.prepares.load();

    // The preferences page stores a state with one input: the device opens again with it.
    harness->storeDeviceState ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                               "audioInputDeviceName=\"system\" audioDeviceInChans=\"1\" audioDeviceOutChans=\"11\"/>");
    EXPECT_TRUE (host.getLastError().isEmpty()) << host.getLastError().toStdString();
    ASSERT_NE (host.getCurrentDevice(), nullptr);
    EXPECT_EQ (host.getCurrentDevice()->getActiveInputChannels().countNumberOfSetBits(), 1);
    EXPECT_EQ (processor.prepares.load(), preparesBefore + 1);
    EXPECT_GT (play (1500), 0);

    // After a sleep the device is closed and opened again from the saved state.
    power.deliver (power::resumeSuspend);
    ASSERT_NE (host.getCurrentDevice(), nullptr);
    EXPECT_EQ (host.getCurrentDevice()->getActiveInputChannels().countNumberOfSetBits(), 1);
    EXPECT_EQ (processor.prepares.load(), preparesBefore + 2);
    EXPECT_GT (play (1500), 0);
    counter.expectNoLostCallback (48000.0);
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

    device_test::RecurrenceProcessor processor;
    device_test::AudioHostHarness harness (
        [] (juce::OwnedArray<juce::AudioIODeviceType>& types) { types.add (juce::AudioIODeviceType::createAudioIODeviceType_ALSA()); },
        processor);
    auto* device = harness.host->getCurrentDevice();
    if (device == nullptr)
        GTEST_SKIP() << "no ALSA device opens here: " << harness.host->getLastError().toStdString();
    const double rate = device->getCurrentSampleRate();
    LostCallbackCounter counter (*harness.host, processor);
    harness.play (1000);
    counter.expectNoLostCallback (rate);
    EXPECT_EQ (processor.unmarkedBlocks.load(), 0);
}
} // namespace
