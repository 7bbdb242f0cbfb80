// A pad's destruction leaves its processor, clock, relay and control centre without any
// reference to it.

#include "engine/pads/tests/PadTestSupport.h"

#include "testing/TempFolder.h"

namespace pad_lifecycle_test
{
using pad_session_test::PadSessionDouble;
using pad_session_test::PadStateLog;
using quelbrane_engine::Pad;

TEST (PadLifecycle, DestroyingAnArmedRecordingPadDisarmsItsProcessorAndStopsTheRecorder)
{
    // Declared first, so it is destroyed last, after the pad and the rig that use the file written
    // into it.
    quelbrane_testing::TempFolder temp;
    PadStateLog log;
    pad_test::PadRig rig (44100.0, 512);
    PadSessionDouble session (rig.session);
    rig.session.clock.start (-1.0);
    // Held by pointer so the pad can be destroyed partway through, while the rig and session live
    // on to be inspected.
    auto pad = std::make_unique<Pad> (session, 0, Pad::loopPad, 0);
    pad->setAudioProcessor (&rig.pad);
    pad->registerControls();
    log.finishRegistration();
    pad->loadMedia (pad_session_test::writePadLevelWav (temp.folder, 44100.0, 100000, 0.5f).getFullPathName());
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (*pad));
    rig.pad.setTimeStretch (false);
    rig.render();
    pad->setPlayModeId (Pad::loopMode);
    pad->setOwnQuantize (4, false);
    // The clock has moved on from its start, so the quantized play is armed for a later boundary
    // instead of firing at once.
    rig.session.clock.advance (5000);
    pad->setPlay (true);
    // Without an armed action and a registered pad, the checks after the reset would pass without
    // proving anything.
    ASSERT_TRUE (rig.pad.isQuantizedActionArmed());
    ASSERT_EQ (1, session.relay.getNumPads());
    rig.pad.setRecordingOn();

    pad.reset();
    EXPECT_FALSE (rig.pad.isQuantizedActionArmed());
    EXPECT_EQ (1, session.recorderStops.load());
    EXPECT_EQ (0, session.relay.getNumPads());
    EXPECT_EQ (nullptr, rig.pad.getMediaSource()) << "unloaded";

    // Past the boundary nothing fires into the pad that is gone.
    rig.played[0].clear();
    // At 512 samples a block, 60 blocks are 30720 samples, about 0.7 s at 44100 Hz.
    rig.renderBlocks (60);
    for (const float sample : rig.played[0])
        ASSERT_EQ (0.0f, sample);
}
} // namespace pad_lifecycle_test
