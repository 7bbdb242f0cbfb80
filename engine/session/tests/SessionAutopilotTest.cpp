/*
 * Drives the autopilot inside a whole session and checks what reaches the pads: which are armed,
 * when a start or stop takes effect, and what is left after a stop, a new pack or a new pattern.
 * Commands enter through the control centre; audio blocks and manual timers are then advanced in
 * turn, because a step taken while rendering reaches the pads when the relay's timer runs. A check
 * made before that timer tick sees the state before the hand-over. The pattern tests follow one
 * value through the setting, the autopilot's selection and the post back to the centre.
 */
#include "engine/session/Autopilot.h"
#include "engine/session/tests/PackTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"
#include "engine/pads/tests/PadLoadWait.h"

#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace
{
using control::ControlAction;
using control::ControlValue;
using quelbrane_engine::Autopilot;
using quelbrane_engine::Pad;
using quelbrane_engine::Session;

/** A whole session with the program's autopilot over a loaded 4 x 4 grid of generated
    WAVs (columns 0 and 1 one-shot, 2 and 3 LOOP), rendered offline while the clock runs at
    120 bpm; the relay runs on the rig's manual timers. */
class SessionAutopilotFixture : public ::testing::Test
{
protected:
    static session_rig::SessionTestRig::Options autopilotOptions()
    {
        session_rig::SessionTestRig::Options options;
        options.realAutopilot = true;
        // A fixed seed keeps the random choices repeatable. The tests still compare counts and
        // sets of columns, not particular picks, so another seed should not need new expectations.
        options.randomSeed = 7;
        return options;
    }

    SessionAutopilotFixture()
    {
        // The block size has to match the 512 that renderBeats divides by, or its beat counts no
        // longer hold.
        rig.prepare (512);
        rig.session->setLoadedGrid (4, 4);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                rig.loadPadWav (c, r, 0.05f, 12.0, c < 2 ? Pad::oneShotMode : Pad::loopMode);
        rig.parts.beatController->runClock (true);
        rig.render();
    }

    // A fatal assertion cannot stand in a constructor, so the check is made here. When it fails,
    // gtest skips the test body, and autopilot() is not used on a null cast.
    void SetUp() override { ASSERT_NE (dynamic_cast<Autopilot*> (rig.session->getAutopilot()), nullptr) << "the program's autopilot"; }

    Autopilot& autopilot() { return *dynamic_cast<Autopilot*> (rig.session->getAutopilot()); }
    // The pointer is used without a null check, so pass positions that exist in the loaded grid.
    Pad& pad (int column, int row) { return *rig.session->getPad (column, row); }

    bool setAutopilot (bool on)
    {
        return pack_testing::performSessionControl (*rig.centre, Session::autopilotControl, ControlAction (ControlAction::SetLogic, ControlValue::logic (on)));
    }

    /** Renders the given beats at 120 bpm (22050 samples a beat), then lets the pads' and
        the autopilot's relays run. */
    void renderBeats (double beats)
    {
        // The cast drops the part block and the + 1 makes up for it, so at least the asked time
        // passes: one beat is 43.07 blocks, so 44 are rendered, or 22528 samples. The surplus adds
        // up over repeated calls.
        rig.renderBlocks (static_cast<int> (beats * 22050.0 / 512.0) + 1);
        rig.advanceTimers (20.0);
    }

    std::vector<int> rowPadsWith (int row, const std::function<bool (Pad&)>& test)
    {
        // Columns are collected in ascending order, so two results can be compared directly, as
        // the pads armed and later the pads playing.
        std::vector<int> columns;
        for (int c = 0; c < 4; ++c)
            if (test (pad (c, row)))
                columns.push_back (c);
        return columns;
    }

    session_rig::SessionTestRig rig { session_rig::standardSwitches(), autopilotOptions() };
};
} // namespace

TEST_F (SessionAutopilotFixture, TheSessionRegistersTheThreeModelsAndTheAdvanceChoices)
{
    // The order counts: the pattern setting is an index into this list, 0 for "Lines", 1 for
    // "Bounce Lines" and 2 for "Random".
    EXPECT_EQ (rig.session->getAutopilotModelNames(), (juce::StringArray { "Lines", "Bounce Lines", "Random" }));
    EXPECT_EQ (rig.session->getAutopilotAdvanceChoices(), (juce::Array<int> { 4, 8, 16, 32, 64, 128 }));
    EXPECT_EQ (autopilot().getCurrentModelName(), "Lines");
}

TEST_F (SessionAutopilotFixture, StartingThroughTheCentreStopsTheGridAtFourBeatsThenPlaysTheFirstLinesPicks)
{
    // A LOOP pad outside the first line is started without quantize, so that the autopilot finds
    // something playing that it has to stop.
    pad (3, 3).launchState (true, Pad::quantizeNone);
    renderBeats (0.5);
    ASSERT_TRUE (pad (3, 3).isPlaying());
    EXPECT_TRUE (rig.session->canPlay());

    ASSERT_TRUE (setAutopilot (true));
    EXPECT_TRUE (autopilot().isRunning());
    EXPECT_TRUE (rig.session->isAutopilotRunning());
    EXPECT_FALSE (rig.session->canPlay()) << "the performer does not play pads while it runs";

    // The block lets the running autopilot take its first step, and the timer tick then lets the
    // relay arm the pads. Without either one, nothing would be pending below.
    rig.render();
    rig.advanceTimers (Autopilot::relayIntervalMs);
    EXPECT_TRUE (pad (3, 3).isQuantizePending());
    EXPECT_EQ (pad (3, 3).getTargetState(), 0) << "armed to stop at the 4-beat boundary";
    // Kept for the comparison after the boundary: the pads that play then must be exactly the ones
    // armed now.
    const auto picked = rowPadsWith (0, [] (Pad& p) { return p.isStartPending(); });
    EXPECT_EQ (picked.size(), 2u) << "two pads of the first line (max playing pads 2)";
    EXPECT_TRUE (rowPadsWith (1, [] (Pad& p) { return p.isStartPending(); }).empty());

    // This renders 173 blocks, 88576 samples against 88200 for four beats, so a 4-beat boundary is
    // crossed wherever the stretch begins.
    renderBeats (4.0);
    EXPECT_FALSE (pad (3, 3).isPlaying());
    EXPECT_EQ (rowPadsWith (0, [] (Pad& p) { return p.isPlaying(); }), picked);
    // The 10 x 10 range may be larger than the drum grid; positions without a pad come back null
    // and are passed over.
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 10; ++r)
            if (auto* drumPad = rig.session->getPadOfGrid (1, c, r))
            {
                EXPECT_FALSE (drumPad->isActionArmed()) << "drum pads are never touched";
            }
}

TEST_F (SessionAutopilotFixture, StoppingLeavesLoopPadsPlayingAndStopsTheOthersAtOneBeat)
{
    // Four playing pads: Lines starts every pad of its line, two one-shot and two LOOP.
    rig.settingsManager->setValue (quelbrane_engine::engine_settings::autopilotMaxPlayingPads, settings::PropertyValue (3));
    // The setting is written before this start, so the run begins with it. The loop below renders
    // beat by beat to let the relay run after each one. Its 30 calls come to about 30.65 beats,
    // still inside the stretch from 24 to 32 that belongs to row 3.
    ASSERT_TRUE (setAutopilot (true));
    // Lines moves a row every 8 beats; at beat 30 it plays row 3.
    for (int beat = 0; beat < 30; ++beat)
        renderBeats (1.0);
    // Counts over all four rows, so a pad of an earlier line that was still playing would show up
    // too.
    const auto playingLoop = [this] {
        int count = 0;
        for (int c = 2; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                count += pad (c, r).isPlaying() ? 1 : 0;
        return count;
    };
    const auto playingOneShot = [this] {
        int count = 0;
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < 4; ++r)
                count += pad (c, r).isPlaying() ? 1 : 0;
        return count;
    };
    const int loopBefore = playingLoop();
    ASSERT_EQ (loopBefore, 2);
    // Both one-shots must still sound here; otherwise the check that they are stopped later would
    // pass without proving anything.
    ASSERT_EQ (playingOneShot(), 2);

    ASSERT_TRUE (setAutopilot (false));
    EXPECT_FALSE (autopilot().isRunning());
    EXPECT_TRUE (rig.session->canPlay());
    // The stop of the run is known at once, but the pads are armed to stop by the relay, which
    // needs this tick.
    rig.advanceTimers (Autopilot::relayIntervalMs);
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 4; ++r)
            if (pad (c, r).isPlaying())
            {
                EXPECT_TRUE (pad (c, r).isQuantizePending()) << c << "," << r;
                EXPECT_EQ (pad (c, r).getTargetState(), 0) << c << "," << r;
            }

    // 65 blocks, about 1.51 beats, are enough to cross a one-beat boundary from any starting
    // point.
    renderBeats (1.5);
    EXPECT_EQ (playingOneShot(), 0);
    EXPECT_EQ (playingLoop(), loopBefore) << "LOOP pads keep playing";
}

TEST_F (SessionAutopilotFixture, APackLoadedWhileItRunsRestartsItOnTheNewGridAndPlaysItsFirstLineOnceLoaded)
{
    ASSERT_TRUE (setAutopilot (true));
    renderBeats (1.0);
    // The pointer is kept across the pack change, so the checks below show that the same model
    // object was set up again for the 3 x 2 grid.
    auto* lines = autopilot().getModel ("Lines");
    ASSERT_EQ (lines->getColumns(), 4);

    const auto made = pack_testing::makeFilledPack (rig, "Autopilot", 3, 2);
    rig.session->loadSamplePack (made.packId);
    // Nothing is rendered and no timer advanced since the load, so the restart has to happen
    // within loadSamplePack itself.
    EXPECT_TRUE (autopilot().isRunning());
    EXPECT_EQ (lines->getColumns(), 3);
    EXPECT_EQ (lines->getRows(), 2);
    EXPECT_FALSE (lines->isIdle());

    // The new run's first step starts two pads of the new grid's first line: held back
    // until the relay has dropped what the stopped run left, then handed over while the
    // pads' media still loads (the readers arrive on the message loop, not run yet).
    rig.render();
    // Two ticks are needed in all: the first clears what the stopped run left, and after the next
    // block the events have gone out, which brings the count from 2 to 0.
    EXPECT_EQ (lines->getPendingEventCount(), 2);
    rig.advanceTimers (Autopilot::relayIntervalMs);
    rig.render();
    EXPECT_EQ (lines->getPendingEventCount(), 0);
    rig.advanceTimers (Autopilot::relayIntervalMs);
    rig.renderBlocks (2);
    // Proves that the picks were handed over before the media was ready. If a pad had loaded
    // already, the test would no longer cover a start that waits for its media.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r)
            ASSERT_TRUE (pad (c, r).isMediaLoading()) << c << "," << r;

    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r)
            ASSERT_TRUE (pad_load_wait::waitForPadLoad (pad (c, r))) << c << "," << r;
    // The pack's pads are 0.25 s one-shots: watch every block of the next half beat.
    std::set<int> startedInRow0, startedInRow1;
    // 24 blocks are 12288 samples, about 0.28 s at 44.1 kHz, longer than a 0.25 s pad. A single
    // look at the end could miss a pad that had already finished, so each block adds to the sets.
    for (int tick = 0; tick < 24; ++tick)
    {
        rig.render();
        rig.advanceTimers (Autopilot::relayIntervalMs);
        for (int c = 0; c < 3; ++c)
        {
            // An armed pad counts as well as a playing one, and the set keeps a column once
            // however many blocks it is seen in.
            if (pad (c, 0).isPlaying() || pad (c, 0).isActionArmed())
                startedInRow0.insert (c);
            if (pad (c, 1).isPlaying() || pad (c, 1).isActionArmed())
                startedInRow1.insert (c);
        }
    }
    EXPECT_EQ (startedInRow0.size(), 2u) << "the two picked pads of the first line play";
    EXPECT_TRUE (startedInRow1.empty());
    EXPECT_TRUE (rig.session->getBeatClock()->isRunning());
}

// "AutopilotPattern" writes the pattern setting as an integer (the autopilot reads nothing else),
// clamped to the three models, and reads it back; the autopilot selects it.
TEST_F (SessionAutopilotFixture, ThePatternControlWritesTheIntegerSettingWithinTheModels)
{
    struct PatternCase
    {
        int given;
        int stored;
    };
    // The cases run in this order on one session. 0 comes after 2, so it passes only if it is
    // really written, and 5, -3 and the largest integer show the clamp to 0..2.
    const PatternCase cases[] { { 1, 1 }, { 2, 2 }, { 0, 0 }, { 5, 2 }, { -3, 0 }, { std::numeric_limits<std::int32_t>::max(), 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        ASSERT_TRUE (pack_testing::performSessionControl (*rig.centre, Session::autopilotPatternControl,
                                                          ControlAction (ControlAction::SetInteger, ControlValue::integer (c.given))));
        // Posted messages are delivered first, so that the setting, the control and the autopilot
        // are compared after the change has gone through.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        const auto stored = rig.settingsManager->getValue (quelbrane_engine::engine_settings::autopilotPattern);
        // The type is checked apart from the number, because the setting has to be stored as an
        // integer.
        EXPECT_TRUE (stored.isInt()) << stored.getTypeName();
        EXPECT_EQ (stored.getInt(), c.stored);
        EXPECT_EQ (pack_testing::readSessionControl (*rig.centre, Session::autopilotPatternControl).getInteger(), c.stored);
        EXPECT_EQ (autopilot().getSelectedModelIndex(), c.stored);
    }
}

// The next start plays the pattern the control chose.
TEST_F (SessionAutopilotFixture, TheNextStartPlaysThePatternTheControlChose)
{
    // "Lines" is also the model of a fresh session, so it comes last, where reaching it takes a
    // real change from "Random".
    const std::pair<int, const char*> cases[] { { 1, "Bounce Lines" }, { 2, "Random" }, { 0, "Lines" } };
    for (const auto& [pattern, name] : cases)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (pack_testing::performSessionControl (*rig.centre, Session::autopilotPatternControl,
                                                          ControlAction (ControlAction::SetInteger, ControlValue::integer (pattern))));
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        ASSERT_TRUE (setAutopilot (true));
        renderBeats (1.0);
        EXPECT_TRUE (autopilot().isRunning());
        EXPECT_EQ (autopilot().getCurrentModelName(), name);
        EXPECT_FALSE (autopilot().getModel (name)->isIdle());
        ASSERT_TRUE (setAutopilot (false));
        // Gives the relay time to finish the stopped run before the next case chooses a pattern
        // and starts again.
        renderBeats (1.0);
    }
}

// A change of the setting (the preferences page writes it) posts "AutopilotPattern"; a value
// the control leaves unchanged is answered with the kept one.
TEST_F (SessionAutopilotFixture, ASettingChangePostsThePattern)
{
    // The session's posts of its start (its settings replayed) are delivered and left out.
    pack_testing::SessionStateLog log (*rig.centre);
    // The queue is emptied first, then the centre's undelivered states, and then the log is
    // cleared. A late post from the start would otherwise be counted among those below.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return rig.centre->getNumUndeliveredStates() == 0; }));
    log.clear();
    rig.settingsManager->setValue (quelbrane_engine::engine_settings::autopilotPattern, settings::PropertyValue (2));
    ASSERT_TRUE (log.waitFor (Session::autopilotPatternControl, 1));
    EXPECT_EQ (log.last (Session::autopilotPatternControl).getInteger(), 2);

    rig.settingsManager->setValue (quelbrane_engine::engine_settings::autopilotPattern, settings::PropertyValue (1));
    ASSERT_TRUE (log.waitFor (Session::autopilotPatternControl, 2));
    EXPECT_EQ (log.last (Session::autopilotPatternControl).getInteger(), 1);

    // 7 is clamped to 2, a change from the 1 set above. The command after it sends 2 again, which
    // changes nothing and must still be answered, giving the fourth post.
    ASSERT_TRUE (pack_testing::performSessionControl (*rig.centre, Session::autopilotPatternControl,
                                                      ControlAction (ControlAction::SetInteger, ControlValue::integer (7))));
    ASSERT_TRUE (log.waitFor (Session::autopilotPatternControl, 3));
    EXPECT_EQ (log.last (Session::autopilotPatternControl).getInteger(), 2);
    ASSERT_TRUE (pack_testing::performSessionControl (*rig.centre, Session::autopilotPatternControl,
                                                      ControlAction (ControlAction::SetInteger, ControlValue::integer (2))));
    ASSERT_TRUE (log.waitFor (Session::autopilotPatternControl, 4));
    EXPECT_EQ (log.last (Session::autopilotPatternControl).getInteger(), 2);
    // Waiting for the fourth post shows that at least four came. This flush lets a surplus one
    // arrive before the exact count is checked.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (log.of (Session::autopilotPatternControl).size(), 4u) << "one post per change or answer";
}
