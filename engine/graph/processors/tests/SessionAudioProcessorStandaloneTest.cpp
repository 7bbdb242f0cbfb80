#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"
#include "engine/graph/processors/tests/StandaloneHostRig.h"

#include <gtest/gtest.h>

#include <thread>

using quelbrane_engine::SessionParameters;

namespace
{
/** The standalone path of the tests' own: the audio host over the fake device type, the
    fixed-block adapter on it and the session processor behind the adapter. */
struct StandaloneSessionRig
{
    device_test::FakeAudioDevice* device() { return standalone.device(); }

    session_test::SessionRig session;
    standalone_test::StandaloneHostRig standalone { session.processor.get() };
};
} // namespace

TEST (SessionStandalone, TheCallbackLockIsNeverTheHostsDeviceLock)
{
    // The device thread waits for the host's lock; the processor's own is only tried.
    StandaloneSessionRig rig;
    auto& processor = *rig.session.processor;
    ASSERT_NE (rig.device(), nullptr);
    EXPECT_NE (&processor.getCallbackLock(), &rig.standalone.audioHost().getDeviceManager().getAudioCallbackLock());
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
