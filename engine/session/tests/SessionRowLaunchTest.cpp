// A row launched through its pad line in the whole session (the program's own focused pads
// and pad lines): every pad of the row starts on one sample, on the quantise boundary or at
// the next block, the stopped clock starts once with them, playing pads are left alone, and
// a pad's "State" with the row gesture held launches its row.

#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/pads/PadLine.h"
#include "engine/pads/SessionFocusedPad.h"
#include "engine/pads/SessionPadLine.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/tests/SessionTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace session_row_launch_test
{
using quelbrane_engine::Pad;

constexpr double rowLaunchRate = 44100.0;
constexpr int rowLaunchRow = 5;
constexpr int rowLaunchColumns = 3;
/** One beat at 120 bpm in samples. */
constexpr std::int64_t rowLaunchBeat = 22050;

session_rig::SessionTestRig::Options rowLaunchOptions()
{
    session_rig::SessionTestRig::Options options;
    options.realParts = true;
    return options;
}

/** The session with the program's own parts, a pack of three loaded columns and the pads
    of one row loaded with a constant media, rendered offline with a count of its samples. */
struct RowLaunchRig : session_rig::SessionTestRig
{
    explicit RowLaunchRig (int blockSize) : session_rig::SessionTestRig (session_rig::withoutDrumming(), rowLaunchOptions())
    {
        prepare (blockSize, rowLaunchRate);
        session->setLoadedGrid (rowLaunchColumns, 10);
        processor().setParameterValue (quelbrane_engine::SessionParameters::activeColumns, 1.0f, false);
        processor().setParameterValue (quelbrane_engine::SessionParameters::activePadsPerColumn, 1.0f, false);
        const auto media = writeWav ("row.wav", 8.0, 0.25f);
        for (int c = 0; c < rowLaunchColumns; ++c)
        {
            auto& pad = loop (c);
            pad.loadMedia (media.getFullPathName());
            EXPECT_TRUE (pad_load_wait::waitForPadLoad (pad));
            pad.setPlayModeId (Pad::loopMode);
            pad.getAudioProcessor()->setTimeStretch (false);
        }
        step();
    }

    Pad& loop (int column, int row = rowLaunchRow) { return *session->getPad (column, row); }

    void setQuantize (int quantizeIndex)
    {
        for (int c = 0; c < rowLaunchColumns; ++c)
            loop (c).setOwnQuantize (quantizeIndex, false);
    }

    /** One block and the message thread's share of it (the pads' relay). */
    void step()
    {
        render();
        rendered += buffer.getNumSamples();
        advanceTimers (10.0);
    }

    void stepUntil (const std::function<bool()>& condition, int limit = 400)
    {
        for (int i = 0; i < limit && ! condition(); ++i)
            step();
    }

    /** The output sample at which the pad began to sound, from its processor's elapsed time. */
    std::int64_t startSampleOf (Pad& pad)
    {
        return rendered - std::llround (pad.getAudioProcessor()->getElapsedMs() * rowLaunchRate / 1000.0);
    }

    bool allPlaying()
    {
        for (int c = 0; c < rowLaunchColumns; ++c)
            if (! loop (c).isPlaying())
                return false;
        return true;
    }

    quelbrane_engine::SessionPadLine& line() { return *session->getPadLinePart (rowLaunchRow); }

    std::int64_t rendered = 0;
};

struct RowLaunchCase
{
    int blockSize;
    int quantizeIndex;
};

class SessionRowLaunch : public ::testing::TestWithParam<RowLaunchCase>
{
};

TEST_P (SessionRowLaunch, EveryPadOfTheRowStartsOnTheSameSample)
{
    const auto c = GetParam();
    RowLaunchRig rig (c.blockSize);
    rig.setQuantize (c.quantizeIndex);
    rig.session->startClockOnPlay();
    for (int i = 0; i < 7; ++i)
        rig.step();
    ASSERT_TRUE (rig.clock().isRunning());

    const auto launchedAt = rig.rendered;
    const double beatPosition = rig.clock().getBeatPositionInPeriod();
    EXPECT_FALSE (rig.line().setLineState (true));
    rig.stepUntil ([&] { return rig.allPlaying(); });
    rig.step();
    ASSERT_TRUE (rig.allPlaying());

    const auto first = rig.startSampleOf (rig.loop (0));
    for (int column = 1; column < rowLaunchColumns; ++column)
        EXPECT_NEAR (rig.startSampleOf (rig.loop (column)), first, 1) << column;
    const auto expected = c.quantizeIndex == Pad::quantizeNone
                              ? launchedAt
                              : launchedAt + std::llround ((std::ceil (beatPosition) - beatPosition) * rowLaunchBeat);
    EXPECT_NEAR (first, expected, 2);
    EXPECT_TRUE (rig.line().isLineOn());
    auto* focused = rig.session->getFocusedPad (0);
    ASSERT_NE (focused, nullptr);
    EXPECT_TRUE (focused->isTargetAt (1, rowLaunchRow + 1)) << "the row's first column is focused";
}

INSTANTIATE_TEST_SUITE_P (Table, SessionRowLaunch,
                          ::testing::Values (RowLaunchCase { 512, 4 }, RowLaunchCase { 441, 4 }, RowLaunchCase { 512, Pad::quantizeNone },
                                             RowLaunchCase { 441, Pad::quantizeNone }));

TEST (SessionRowLaunchStopped, AStoppedClockStartsOnceWithEveryPadOfTheRow)
{
    for (const int blockSize : { 512, 441 })
    {
        SCOPED_TRACE (blockSize);
        RowLaunchRig rig (blockSize);
        rig.setQuantize (4);
        ASSERT_FALSE (rig.clock().isRunning());

        const auto launchedAt = rig.rendered;
        rig.line().setLineState (true);
        rig.stepUntil ([&] { return rig.allPlaying(); });
        for (int i = 0; i < 20; ++i)
            rig.step();
        ASSERT_TRUE (rig.allPlaying());
        ASSERT_TRUE (rig.clock().isRunning());

        // The pads start together on the first sample of a block: the stopped clock's
        // pad-state table takes the starts at the block after the clock's.
        const auto first = rig.startSampleOf (rig.loop (0));
        for (int column = 1; column < rowLaunchColumns; ++column)
            EXPECT_NEAR (rig.startSampleOf (rig.loop (column)), first, 1) << column;
        EXPECT_EQ ((first - launchedAt) % blockSize, 0);
        EXPECT_GE (first, launchedAt);
        EXPECT_LE (first, launchedAt + 2 * blockSize);
        // Started once, at the launch: the clock has counted every beat rendered since.
        EXPECT_NEAR (static_cast<double> (rig.rendered - launchedAt) / rowLaunchBeat, rig.clock().getBeatCount(), 0.01);
    }
}

TEST (SessionRowLaunchPlaying, PlayingPadsAreSkippedAndTheRowThenStops)
{
    RowLaunchRig rig (512);
    rig.setQuantize (Pad::quantizeNone);
    rig.loop (1).setState (true);
    rig.loop (1).setState (false);
    rig.stepUntil ([&] { return rig.loop (1).isPlaying(); });
    rig.step();
    const auto playingFrom = rig.startSampleOf (rig.loop (1));

    EXPECT_FALSE (rig.line().setLineState (true));
    rig.stepUntil ([&] { return rig.allPlaying(); });
    rig.step();
    EXPECT_NEAR (rig.startSampleOf (rig.loop (1)), playingFrom, 1) << "not restarted";
    EXPECT_TRUE (rig.line().isLineOn());

    EXPECT_TRUE (rig.line().setLineState (true));
    rig.stepUntil ([&] { return ! rig.loop (0).isPlaying() && ! rig.loop (1).isPlaying() && ! rig.loop (2).isPlaying(); });
    for (int column = 0; column < rowLaunchColumns; ++column)
        EXPECT_FALSE (rig.loop (column).isPlaying()) << column;
    EXPECT_FALSE (rig.line().isLineOn());
}

TEST (SessionRowLaunchGesture, StateWithTheGestureLaunchesTheRow)
{
    RowLaunchRig rig (512);
    rig.setQuantize (Pad::quantizeNone);
    rig.rowGestureHeld = true;
    rig.loop (2).setState (true);
    rig.loop (2).setState (false);
    rig.stepUntil ([&] { return rig.allPlaying(); });
    EXPECT_TRUE (rig.allPlaying()) << "the whole row, not only the pad pressed";
    EXPECT_TRUE (rig.session->getFocusedPad (0)->isTargetAt (1, rowLaunchRow + 1));
    rig.rowGestureHeld = false;
}
TEST (SessionRowLaunchFocus, WithFocusOnPressTheLaunchsPressesLeaveTheFocusOnTheRowsFirstColumn)
{
    RowLaunchRig rig (512);
    rig.setQuantize (Pad::quantizeNone);
    rig.settingsManager->setValue (quelbrane_engine::engine_settings::focusPadOnPlay, settings::PropertyValue (true));
    ASSERT_TRUE (rig.loop (rowLaunchColumns - 1).isFocusOnPress());
    auto* focused = rig.session->getFocusedPad (0);
    ASSERT_NE (focused, nullptr);

    rig.line().setLineState (true);
    EXPECT_TRUE (focused->isTargetAt (1, rowLaunchRow + 1));
    // Well past the 200 ms a press's delayed focus waits: the presses made while the focus
    // was suspended were dropped, not kept for later.
    for (int i = 0; i < 50; ++i)
        rig.step();
    EXPECT_TRUE (rig.allPlaying());
    EXPECT_TRUE (focused->isTargetAt (1, rowLaunchRow + 1));

    // A press outside a launch still focuses its pad after the delay.
    rig.loop (2, 1).setState (true);
    rig.loop (2, 1).setState (false);
    for (int i = 0; i < 25; ++i)
        rig.step();
    EXPECT_TRUE (focused->isTargetAt (3, 2));
}
} // namespace session_row_launch_test
