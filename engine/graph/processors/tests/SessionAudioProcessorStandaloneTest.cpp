#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"

#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/device/VirtualAudioIO.h"
#include "engine/graph/device/tests/FakeAudioDeviceType.h"
#include "framework/settings/tests/SettingsTestProviders.h"

#include <gtest/gtest.h>

#include <thread>

using quelbrane_engine::SessionParameters;

namespace
{
/** The standalone path of the tests' own: the audio host over the fake device type, the
    fixed-block adapter on it and the session processor behind the adapter. */
struct StandaloneSessionRig
{
    StandaloneSessionRig()
    {
        provider.add (quelbrane_engine::VantorAudioIO::deviceStateKey, [] (settings::SettingsRegistrar& r) {
            r.declare ("AudioDeviceState", settings::PropertyValue (juce::String()));
        });
        settingsManager.addProvider (provider);
        quelbrane_engine::AudioHostEnvironment environment;
        environment.settings = &settingsManager;
        environment.deviceTypes = [rules = rules] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        { types.add (new device_test::FakeAudioDeviceType (rules)); };
        host = std::make_unique<quelbrane_engine::VantorAudioIO> (std::move (environment));
        adapter.setProcessor (session.processor.get());
        host->setCallback (&adapter);
    }

    ~StandaloneSessionRig()
    {
        host->setCallback (nullptr);
        adapter.setProcessor (nullptr);
        host.reset();
        settingsManager.removeProvider (provider);
    }

    device_test::FakeAudioDevice* device()
    {
        return dynamic_cast<device_test::FakeAudioDevice*> (host->getDeviceManager().getCurrentAudioDevice());
    }

    session_test::SessionRig session;
    settings_testing::TableProvider provider;
    settings_testing::CountingManager settingsManager;
    std::shared_ptr<device_test::FakeDeviceRules> rules = std::make_shared<device_test::FakeDeviceRules>();
    quelbrane_engine::VirtualAudioIO adapter { 2, 2 };
    std::unique_ptr<quelbrane_engine::VantorAudioIO> host;
};
} // namespace

TEST (SessionStandalone, TheCallbackLockIsNeverTheHostsDeviceLock)
{
    // The device thread waits for the host's lock; the processor's own is only tried.
    StandaloneSessionRig rig;
    auto& processor = *rig.session.processor;
    ASSERT_NE (rig.device(), nullptr);
    EXPECT_NE (&processor.getCallbackLock(), &rig.host->getDeviceManager().getAudioCallbackLock());
    EXPECT_TRUE (processor.isPrepared());
}

TEST (SessionStandalone, APadPlaysThroughTheDeviceWhileTheMessageThreadWrites)
{
    StandaloneSessionRig rig;
    auto& processor = *rig.session.processor;
    auto* device = rig.device();
    ASSERT_NE (device, nullptr);
    processor.setParameterValue (SessionParameters::activeColumns, 1.0f, false);
    processor.setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
    auto* pad = rig.session.loadConstantPad (0, 0, 0.5f);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread deviceThread ([&]
                              {
                                  while (! stop.load())
                                  {
                                      device->render (512);
                                      blocks.fetch_add (1);
                                      std::this_thread::yield();
                                  }
                              });
    const auto waitBlocks = [&] (int n)
    {
        const int target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
    };
    waitBlocks (2);
    for (int round = 0; round < 20; ++round)
    {
        processor.setPadPlayState (0, 0, round % 2 == 0, true);
        processor.setPreviewState (false, true);
        processor.queuePadMove (1, 1, 2, 2);
        waitBlocks (3);
    }
    processor.setPadPlayState (0, 0, true, true);
    waitBlocks (12);
    stop = true;
    deviceThread.join();

    EXPECT_TRUE (pad->isPlaying());
    EXPECT_GT (device->getLastOutput().getMagnitude (0, 0, 512), 0.01f);
    // Writers took no lock a block needs: no block was skipped.
    EXPECT_EQ (processor.getSkippedBlockCount(), 0);
}
