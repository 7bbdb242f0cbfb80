// A light show on the session's first pack load: which one plays, how it ends, that later loads
// play none, and a session torn down while a show and the autopilot run. The session's
// "LightShow" and "LightShowModel" controls: the chosen show repeats until switched off, from
// any thread.

#include "engine/pads/Pad.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "engine/session/Autopilot.h"
#include "engine/session/SessionAnimation.h"
#include "engine/session/tests/PackTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <thread>

namespace session_animation_playback_test
{
using quelbrane_engine::Pad;
using session_rig::SessionTestRig;

constexpr std::int64_t playbackSeed = 20261218;

SessionTestRig::Options playbackOptions()
{
    SessionTestRig::Options options;
    options.randomSeed = playbackSeed;
    return options;
}

/** Loads the pack and waits until every loop pad of its grid holds its media. */
void loadPackAndWait (SessionTestRig& rig, std::int64_t packId, int columns, int rows)
{
    rig.session->loadSamplePack (packId);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            EXPECT_TRUE (pad_load_wait::waitForPadLoad (*rig.session->getPad (c, r))) << c << "," << r;
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
}

/** Ticks the running show at its interval until it stops (bounded); answers the ticks. */
int playShowToItsEnd (SessionTestRig& rig)
{
    auto* show = rig.session->getAnimation (rig.session->getCurrentAnimation());
    int ticks = 0;
    while (show != nullptr && rig.session->isAnimationRunning() && ticks < 1000)
    {
        rig.advanceTimers (show->getStepInterval());
        ++ticks;
    }
    return ticks;
}

/** The first seed whose pick (the session's `juce::Random (seed).nextInt (3)`) is the show
    (0 top to bottom, 1 down and back up, 2 the diagonal). */
std::int64_t playbackSeedPicking (int show)
{
    for (std::int64_t seed = 1;; ++seed)
        if (juce::Random (seed).nextInt (3) == show)
            return seed;
}

/** Whether any loop pad of the row (of the whole N x N grid) shows itself lit. */
bool playbackRowLit (const quelbrane_engine::Session& session, int row)
{
    const int n = session.getFeatures().getGridSize();
    for (int c = 0; c < n; ++c)
        if (session.getPadOfGrid (0, c, row)->getState())
            return true;
    return false;
}

/** Each loop pad's posts of one of its outputs. */
std::map<std::pair<int, int>, std::size_t> playbackPostsOf (const pack_testing::SessionStateLog& log, int n, int number)
{
    std::map<std::pair<int, int>, std::size_t> counts;
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            counts[{ c, r }] = log.ofAddress (Pad::firstPadFamily + c, r + 1, number).size();
    return counts;
}

/** A 4 x 3 loaded grid (no pack) whose pad (0, 0) plays and pad (1, 0) is idle, for the shows
    the session's controls start. */
struct LightShowStage
{
    explicit LightShowStage (std::int64_t seed = playbackSeed)
    {
        SessionTestRig::Options options;
        options.randomSeed = seed;
        rig = std::make_unique<SessionTestRig> (session_rig::standardSwitches(), options);
        log = std::make_unique<pack_testing::SessionStateLog> (*rig->centre);
        rig->prepare (512);
        rig->session->setLoadedGrid (4, 3);
        playingPad = rig->loadPadWav (0, 0, 0.25f, 4.0);
        idlePad = rig->loadPadWav (1, 0, 0.25f, 4.0);
        if (playingPad == nullptr || idlePad == nullptr)
            return;
        playingPad->launchState (true, Pad::quantizeNone);
        for (int block = 0; block < 20 && ! playingPad->isPlaying(); ++block)
            rig->render();
    }

    bool perform (int number, const control::ControlAction& action)
    {
        return pack_testing::performSessionControl (*rig->centre, number, action);
    }
    bool setModel (int model)
    {
        return perform (quelbrane_engine::Session::lightShowModelControl,
                        control::ControlAction (control::ControlAction::SetInteger, control::ControlValue::integer (model)));
    }
    bool setShow (bool on)
    {
        return perform (quelbrane_engine::Session::lightShowControl,
                        control::ControlAction (control::ControlAction::SetLogic, control::ControlValue::logic (on)));
    }
    /** The posts of "LightShow" once every posted state has been delivered. */
    std::vector<bool> showPosts()
    {
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
        EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return rig->centre->getNumUndeliveredStates() == 0; }));
        std::vector<bool> posts;
        for (const auto& value : log->of (quelbrane_engine::Session::lightShowControl))
            posts.push_back (value.getLogic());
        return posts;
    }

    std::unique_ptr<SessionTestRig> rig;
    std::unique_ptr<pack_testing::SessionStateLog> log;
    Pad* playingPad = nullptr;
    Pad* idlePad = nullptr;
};

/** Each show's length in ticks on 3 rows x 4 columns: rows + 2, 2 x rows + 1, rows x columns + 2. */
constexpr int showTicksOnFourByThree[] = { 5, 7, 14 };
} // namespace session_animation_playback_test

using control::ControlAction;
using control::ControlValue;
using quelbrane_engine::Pad;
using quelbrane_engine::Session;
using session_animation_playback_test::SessionTestRig;

// The first load plays the show the session's generator picks, at that show's interval; when it
// has ended every loop pad is dark and has posted its media outputs again.
TEST (SessionAnimationPlayback, TheFirstPackLoadPlaysThePickedShowAndEveryPadShowsItsMediaAfterwards)
{
    SessionTestRig rig (session_rig::standardSwitches(), session_animation_playback_test::playbackOptions());
    auto& session = *rig.session;
    const int n = session.getFeatures().getGridSize();
    const auto made = pack_testing::makeFilledPack (rig, "Lights", 4, 3, 120.0, 0);
    pack_testing::SessionStateLog log (*rig.centre);

    EXPECT_FALSE (session.isAnimationRunning()) << "nothing plays before a pack is loaded";
    session_animation_playback_test::loadPackAndWait (rig, made.packId, 4, 3);

    const int picked = juce::Random (session_animation_playback_test::playbackSeed).nextInt (session.getAnimationCount());
    ASSERT_TRUE (session.isAnimationRunning());
    EXPECT_EQ (session.getCurrentAnimation(), picked);
    auto* show = session.getAnimation (picked);
    ASSERT_NE (show, nullptr);
    // Each show's length in ticks on 3 rows x 4 columns: rows + 2, 2 x rows + 1, rows x columns + 2.
    const int expectedTicks[] = { 5, 7, 14 };

    const auto mediaBefore = session_animation_playback_test::playbackPostsOf (log, n, Pad::mediaTypeIdControl);
    // Up to the last tick; what each pad shows and how often it has posted "State" then.
    for (int tick = 0; tick < expectedTicks[picked] - 1; ++tick)
        rig.advanceTimers (show->getStepInterval());
    ASSERT_TRUE (session.isAnimationRunning());
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return rig.centre->getNumUndeliveredStates() == 0; }));
    std::map<std::pair<int, int>, bool> litBeforeLastTick;
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            litBeforeLastTick[{ c, r }] = session.getPad (c, r)->getState();
    const auto statesBefore = session_animation_playback_test::playbackPostsOf (log, n, Pad::stateControl);

    EXPECT_EQ (session_animation_playback_test::playShowToItsEnd (rig), 1);
    EXPECT_FALSE (session.isAnimationRunning());
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return rig.centre->getNumUndeliveredStates() == 0; }));
    const auto statesAfter = session_animation_playback_test::playbackPostsOf (log, n, Pad::stateControl);

    const auto mediaAfter = session_animation_playback_test::playbackPostsOf (log, n, Pad::mediaTypeIdControl);
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
        {
            auto* pad = session.getPad (c, r);
            EXPECT_FALSE (pad->getState()) << c << "," << r;
            EXPECT_GT (mediaAfter.at ({ c, r }), mediaBefore.at ({ c, r })) << "pad " << c << "," << r << " posted its media again";
            const auto states = log.ofAddress (Pad::firstPadFamily + c, r + 1, Pad::stateControl);
            ASSERT_FALSE (states.empty());
            EXPECT_FALSE (states.back().getLogic()) << c << "," << r;
            // The last tick posts a change only, the end posts every pad's state once more.
            const std::size_t lastTickPosts = litBeforeLastTick.at ({ c, r }) ? 1u : 0u;
            EXPECT_EQ (statesAfter.at ({ c, r }) - statesBefore.at ({ c, r }), lastTickPosts + 1u) << "pad " << c << "," << r;
        }
}

// A pad that plays when the show ends shows itself lit again (its last "State" says so), an idle
// pad stays dark, whichever show ran.
TEST (SessionAnimationPlayback, APlayingPadShowsItselfLitWhenTheShowEnds)
{
    for (int picked = 0; picked < 3; ++picked)
    {
        SCOPED_TRACE (picked);
        SessionTestRig::Options options;
        options.randomSeed = session_animation_playback_test::playbackSeedPicking (picked);
        SessionTestRig rig (session_rig::standardSwitches(), options);
        auto& session = *rig.session;
        pack_testing::SessionStateLog log (*rig.centre);
        rig.prepare (512);
        session.setLoadedGrid (4, 3);
        auto* playingPad = rig.loadPadWav (0, 0, 0.25f, 4.0);
        auto* idlePad = rig.loadPadWav (1, 0, 0.25f, 4.0);
        ASSERT_NE (playingPad, nullptr);
        ASSERT_NE (idlePad, nullptr);
        playingPad->launchState (true, Pad::quantizeNone);
        for (int block = 0; block < 20 && ! playingPad->isPlaying(); ++block)
            rig.render();
        ASSERT_TRUE (playingPad->isPlaying());
        ASSERT_TRUE (playingPad->getState());

        session.startAnimation();
        ASSERT_EQ (session.getCurrentAnimation(), picked);
        EXPECT_GT (session_animation_playback_test::playShowToItsEnd (rig), 2);
        EXPECT_FALSE (session.isAnimationRunning());
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return rig.centre->getNumUndeliveredStates() == 0; }));

        EXPECT_TRUE (playingPad->isPlaying());
        EXPECT_TRUE (playingPad->getState());
        EXPECT_FALSE (idlePad->getState());
        const auto playingStates = log.ofAddress (Pad::firstPadFamily + 0, 1, Pad::stateControl);
        const auto idleStates = log.ofAddress (Pad::firstPadFamily + 1, 1, Pad::stateControl);
        ASSERT_FALSE (playingStates.empty());
        ASSERT_FALSE (idleStates.empty());
        EXPECT_TRUE (playingStates.back().getLogic());
        EXPECT_FALSE (idleStates.back().getLogic());
    }
}

// The loaded grid shrinks while the show runs, by a pack with a smaller grid (which empties the
// pads outside it) or by the grid alone (its pads keep their media): from the next tick on no pad
// outside the new grid is lit, and when the show has ended every pad shows itself lit only if it
// plays.
TEST (SessionAnimationPlayback, AGridShrunkDuringTheShowLeavesNoPadLit)
{
    struct ShrinkCase
    {
        const char* name;
        int show;
        int litRow;  // the show runs until this row is lit
        int columns, rows;  // the grid then
        bool byPack;        // a pack of that grid is loaded, else only the grid shrinks
    };
    const ShrinkCase cases[] { { "a 2 x 2 pack after row 2", 0, 2, 2, 2, true },
                               { "a 2-column pack after row 0", 0, 0, 2, 3, true },
                               { "a 2 x 2 grid after row 2", 0, 2, 2, 2, false },
                               { "2 columns after row 0", 0, 0, 2, 3, false },
                               { "2 columns during the way back", 1, 0, 2, 3, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SessionTestRig::Options options;
        options.randomSeed = session_animation_playback_test::playbackSeedPicking (c.show);
        SessionTestRig rig (session_rig::standardSwitches(), options);
        auto& session = *rig.session;
        const int n = session.getFeatures().getGridSize();
        const auto first = pack_testing::makeFilledPack (rig, "Wide", 4, 3, 120.0, 0);
        const auto second = pack_testing::makeFilledPack (rig, "Narrow", c.columns, c.rows, 120.0, 0);

        session_animation_playback_test::loadPackAndWait (rig, first.packId, 4, 3);
        ASSERT_TRUE (session.isAnimationRunning());
        ASSERT_EQ (session.getCurrentAnimation(), c.show);
        auto* show = session.getAnimation (c.show);
        // The way back passes row 0 only after the bottom row.
        bool bottomSeen = c.show != 1;
        for (int ticks = 0; ticks < 50 && ! (bottomSeen && session_animation_playback_test::playbackRowLit (session, c.litRow)); ++ticks)
        {
            rig.advanceTimers (show->getStepInterval());
            bottomSeen = bottomSeen || session_animation_playback_test::playbackRowLit (session, 2);
        }
        ASSERT_TRUE (session_animation_playback_test::playbackRowLit (session, c.litRow));

        if (c.byPack)
            session_animation_playback_test::loadPackAndWait (rig, second.packId, c.columns, c.rows);
        else
            session.setLoadedGrid (c.columns, c.rows);
        ASSERT_EQ (session.getColumnCount(), c.columns);
        ASSERT_EQ (session.getRowCount(), c.rows);
        for (int ticks = 0; ticks < 50 && session.isAnimationRunning(); ++ticks)
        {
            rig.advanceTimers (show->getStepInterval());
            for (int col = 0; col < n; ++col)
                for (int row = 0; row < n; ++row)
                    if (col >= c.columns || row >= c.rows)
                    {
                        ASSERT_FALSE (session.getPadOfGrid (0, col, row)->getState()) << "tick " << ticks << " pad " << col << "," << row;
                    }
        }
        EXPECT_FALSE (session.isAnimationRunning());
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        for (int col = 0; col < n; ++col)
            for (int row = 0; row < n; ++row)
            {
                auto* pad = session.getPadOfGrid (0, col, row);
                EXPECT_EQ (pad->getState(), pad->isPlaying()) << col << "," << row;
            }
    }
}

// Only the session's first pack load plays a show: later loads, of another pack or the same one,
// play none. A first load onto a grid without rows plays nothing and still counts as the first.
TEST (SessionAnimationPlayback, OnlyTheFirstPackLoadPlaysAnAnimation)
{
    struct FirstLoadCase
    {
        const char* name;
        int firstColumns, firstRows;
        bool firstPlays;
    };
    const FirstLoadCase cases[] { { "a filled grid", 4, 3, true }, { "a grid without rows", 4, 0, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SessionTestRig rig (session_rig::standardSwitches(), session_animation_playback_test::playbackOptions());
        auto& session = *rig.session;
        const auto first = pack_testing::makeFilledPack (rig, "First", c.firstColumns, c.firstRows, 120.0, 0);
        const auto second = pack_testing::makeFilledPack (rig, "Second", 2, 2, 100.0, 0);

        session_animation_playback_test::loadPackAndWait (rig, first.packId, c.firstColumns, c.firstRows);
        EXPECT_EQ (session.isAnimationRunning(), c.firstPlays);
        const int firstShow = session.getCurrentAnimation();
        EXPECT_EQ (firstShow >= 0, c.firstPlays);
        session_animation_playback_test::playShowToItsEnd (rig);

        session_animation_playback_test::loadPackAndWait (rig, second.packId, 2, 2);
        EXPECT_EQ (session.getLoadedPackId(), second.packId);
        EXPECT_FALSE (session.isAnimationRunning());
        session_animation_playback_test::loadPackAndWait (rig, first.packId, c.firstColumns, c.firstRows);
        EXPECT_FALSE (session.isAnimationRunning());
        EXPECT_EQ (session.getCurrentAnimation(), firstShow);
    }
}

// A session torn down while a show lights its pads and the autopilot runs with launches waiting
// for its relay: both stop before the pads go, so no tick reaches a deleted pad (run under the
// address sanitizer).
TEST (SessionTeardown, ARunningAutopilotAndAnimationStopBeforeThePadsGo)
{
    for (int round = 0; round < 10; ++round)
    {
        auto options = session_animation_playback_test::playbackOptions();
        options.realAutopilot = true;
        options.randomSeed = session_animation_playback_test::playbackSeed + round;
        SessionTestRig rig (session_rig::standardSwitches(), options);
        auto& session = *rig.session;
        rig.prepare (512);
        session.setLoadedGrid (4, 4);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                rig.loadPadWav (c, r, 0.05f, 4.0, c < 2 ? Pad::oneShotMode : Pad::loopMode);
        rig.parts.beatController->runClock (true);
        rig.render();

        auto* autopilot = dynamic_cast<quelbrane_engine::Autopilot*> (session.getAutopilot());
        ASSERT_NE (autopilot, nullptr);
        session.getPad (3, 3)->launchState (true, Pad::quantizeNone);
        rig.renderBlocks (4);
        autopilot->setRunning (true);
        session.startAnimation();
        ASSERT_TRUE (session.isAnimationRunning());
        ASSERT_TRUE (autopilot->isRunning());
        // Blocks queue the autopilot's launches; the relay and the show tick part of the way.
        rig.renderBlocks (8 + round);
        rig.advanceTimers (5.0 + round);
        ASSERT_TRUE (session.isAnimationRunning());
        ASSERT_TRUE (autopilot->isRunning());

        // Sampled as the first pad line goes, just before the pads.
        struct AtThePadsGoing
        {
            bool sampled = false, animationRunning = true, autopilotRunning = true;
        } atPads;
        ASSERT_FALSE (rig.parts.padLines.empty());
        rig.parts.padLines.front()->onGone = [&]
        {
            if (atPads.sampled)
                return;
            atPads.sampled = true;
            atPads.animationRunning = session.isAnimationRunning();
            atPads.autopilotRunning = autopilot->isRunning();
        };

        rig.session.reset();
        ASSERT_TRUE (atPads.sampled) << round;
        EXPECT_FALSE (atPads.animationRunning) << round;
        EXPECT_FALSE (atPads.autopilotRunning) << round;
        EXPECT_EQ (quelbrane_engine::Session::getInstance(), nullptr) << round;
        // The timers made by the session are gone with it: time passing reaches nothing.
        rig.advanceTimers (1000.0);
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages()) << round;
    }
}

// "LightShow" plays the show "LightShowModel" names (0: the session's pick) and plays it again
// each time it ends, lighting the pads anew, "on" all along; switched off, it stops at once and
// every pad shows its own state again (the playing one lit, the idle one dark) for good.
TEST (SessionLightShowControl, TheChosenShowRepeatsUntilSwitchedOff)
{
    struct ModelCase
    {
        int model;
        int show;  // the animation that plays
    };
    const ModelCase cases[] { { 1, 0 }, { 2, 1 }, { 3, 2 }, { 0, 2 }, { 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "model " << c.model << " show " << c.show);
        session_animation_playback_test::LightShowStage stage (session_animation_playback_test::playbackSeedPicking (c.show));
        auto& session = *stage.rig->session;
        ASSERT_NE (stage.playingPad, nullptr);
        ASSERT_TRUE (stage.playingPad->isPlaying());

        ASSERT_TRUE (stage.setModel (c.model));
        EXPECT_EQ (session.getLightShowModelControl(), c.model);
        EXPECT_FALSE (session.isAnimationRunning()) << "choosing a model starts nothing";
        ASSERT_TRUE (stage.setShow (true));
        ASSERT_TRUE (session.isAnimationRunning());
        EXPECT_EQ (session.getCurrentAnimation(), c.show);
        EXPECT_TRUE (pack_testing::readSessionControl (*stage.rig->centre, Session::lightShowControl).getLogic());

        auto* show = session.getAnimation (c.show);
        ASSERT_NE (show, nullptr);
        const int ticks = session_animation_playback_test::showTicksOnFourByThree[c.show];
        for (int pass = 0; pass < 3; ++pass)
        {
            SCOPED_TRACE (pass);
            bool idleLit = false, playingDark = false;
            for (int tick = 0; tick < ticks; ++tick)
            {
                ASSERT_TRUE (session.isAnimationRunning()) << tick;
                stage.rig->advanceTimers (show->getStepInterval());
                idleLit = idleLit || stage.idlePad->getState();
                playingDark = playingDark || ! stage.playingPad->getState();
            }
            EXPECT_TRUE (idleLit) << "the band passed the idle pad";
            EXPECT_TRUE (playingDark) << "the show darkened the playing pad";
            // Ended and started again: the pads show their own states until the next tick.
            EXPECT_TRUE (session.isAnimationRunning());
            EXPECT_EQ (session.getCurrentAnimation(), c.show);
            EXPECT_EQ (show->getStep(), -1);
            EXPECT_TRUE (stage.playingPad->getState());
            EXPECT_FALSE (stage.idlePad->getState());
        }
        EXPECT_EQ (stage.showPosts(), (std::vector<bool> { true })) << "on from the start, not off between the passes";

        // Off in the middle of a pass, with the band somewhere on the grid.
        stage.rig->advanceTimers (show->getStepInterval() * 2.0);
        ASSERT_TRUE (stage.setShow (false));
        EXPECT_FALSE (session.isAnimationRunning());
        EXPECT_FALSE (pack_testing::readSessionControl (*stage.rig->centre, Session::lightShowControl).getLogic());
        stage.rig->advanceTimers (2000.0);
        EXPECT_FALSE (session.isAnimationRunning());
        EXPECT_TRUE (stage.playingPad->isPlaying());
        EXPECT_TRUE (stage.playingPad->getState());
        EXPECT_FALSE (stage.idlePad->getState());
        EXPECT_EQ (stage.showPosts(), (std::vector<bool> { true, false }));
        const auto idleStates = stage.log->ofAddress (Pad::firstPadFamily + 1, 1, Pad::stateControl);
        ASSERT_FALSE (idleStates.empty());
        EXPECT_FALSE (idleStates.back().getLogic());
        const auto playingStates = stage.log->ofAddress (Pad::firstPadFamily + 0, 1, Pad::stateControl);
        ASSERT_FALSE (playingStates.empty());
        EXPECT_TRUE (playingStates.back().getLogic());
    }
}

// The model changed while a show repeats plays from the next pass on.
TEST (SessionLightShowControl, AModelChosenDuringTheShowPlaysFromItsNextPass)
{
    session_animation_playback_test::LightShowStage stage;
    auto& session = *stage.rig->session;
    ASSERT_TRUE (stage.setModel (1));
    ASSERT_TRUE (stage.setShow (true));
    ASSERT_EQ (session.getCurrentAnimation(), 0);
    auto* first = session.getAnimation (0);
    stage.rig->advanceTimers (first->getStepInterval());

    ASSERT_TRUE (stage.setModel (3));
    EXPECT_EQ (session.getCurrentAnimation(), 0) << "the pass playing goes on";
    for (int tick = 1; tick < session_animation_playback_test::showTicksOnFourByThree[0]; ++tick)
        stage.rig->advanceTimers (first->getStepInterval());
    EXPECT_TRUE (session.isAnimationRunning());
    EXPECT_EQ (session.getCurrentAnimation(), 2);
    EXPECT_EQ (stage.showPosts(), (std::vector<bool> { true }));
}

// MIDI and remote clients set the controls on their own threads: the show starts and stops on
// the message thread, once it takes the request, and the other thread reads the state.
TEST (SessionLightShowControl, ControlThreadsStartAndStopTheShowThroughTheMessageThread)
{
    session_animation_playback_test::LightShowStage stage;
    auto& session = *stage.rig->session;
    const auto onControlThread = [&] (const std::function<void()>& work) {
        std::thread thread (work);
        thread.join();
    };

    bool startTaken = false;
    onControlThread ([&] { startTaken = stage.setModel (2) && stage.setShow (true); });
    ASSERT_TRUE (startTaken);
    EXPECT_FALSE (session.isAnimationRunning()) << "not before the message thread takes the request";
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_TRUE (session.isAnimationRunning());
    EXPECT_EQ (session.getCurrentAnimation(), 1);

    bool readOn = false;
    onControlThread ([&] { readOn = pack_testing::readSessionControl (*stage.rig->centre, Session::lightShowControl).getLogic(); });
    EXPECT_TRUE (readOn);

    bool stopTaken = false;
    onControlThread ([&] { stopTaken = stage.setShow (false); });
    ASSERT_TRUE (stopTaken);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_FALSE (session.isAnimationRunning());
    EXPECT_TRUE (stage.playingPad->getState());
    EXPECT_FALSE (stage.idlePad->getState());
    EXPECT_EQ (stage.showPosts(), (std::vector<bool> { true, false }));
}

// A model outside 0..3 is refused: the model stays and is posted back, and the show played is
// the kept one. A show asked for on a grid without rows does not start, is answered "off" and
// does not start later by itself.
TEST (SessionLightShowControl, AModelOutsideTheListAndAGridWithoutRowsAreRefused)
{
    session_animation_playback_test::LightShowStage stage;
    auto& session = *stage.rig->session;
    struct ModelCase
    {
        int given;
        int kept;
    };
    const ModelCase cases[] { { 2, 2 },
                              { -1, 2 },
                              { 4, 2 },
                              { std::numeric_limits<std::int32_t>::max(), 2 },
                              { std::numeric_limits<std::int32_t>::min(), 2 },
                              { 3, 3 },
                              { 0, 0 },
                              { 1, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        const auto before = stage.log->of (Session::lightShowModelControl).size();
        ASSERT_TRUE (stage.setModel (c.given));
        EXPECT_EQ (session.getLightShowModelControl(), c.kept);
        ASSERT_TRUE (stage.log->waitFor (Session::lightShowModelControl, before + 1));
        EXPECT_EQ (stage.log->last (Session::lightShowModelControl).getInteger(), c.kept);
    }
    ASSERT_TRUE (stage.setModel (5));
    ASSERT_TRUE (stage.setShow (true));
    EXPECT_EQ (session.getCurrentAnimation(), 0) << "model 1, kept";
    ASSERT_TRUE (stage.setShow (false));

    session.setLoadedGrid (4, 0);
    ASSERT_TRUE (stage.setShow (true));
    EXPECT_FALSE (session.isAnimationRunning());
    EXPECT_FALSE (session.getLightShowControl());
    session.setLoadedGrid (4, 3);
    stage.rig->advanceTimers (1000.0);
    EXPECT_FALSE (session.isAnimationRunning());
    EXPECT_EQ (stage.showPosts(), (std::vector<bool> { true, false, false }));
}

// The first pack load's show is still the session's own pick played once, whatever model is
// chosen; "LightShow" follows it (on, then off when it ends).
TEST (SessionLightShowControl, TheFirstLoadShowStaysOneShot)
{
    SessionTestRig rig (session_rig::standardSwitches(), session_animation_playback_test::playbackOptions());
    auto& session = *rig.session;
    const auto made = pack_testing::makeFilledPack (rig, "Once", 4, 3, 120.0, 0);
    pack_testing::SessionStateLog log (*rig.centre);
    const int picked = juce::Random (session_animation_playback_test::playbackSeed).nextInt (session.getAnimationCount());
    const int chosen = (picked + 1) % session.getAnimationCount() + 1;
    ASSERT_TRUE (pack_testing::performSessionControl (*rig.centre, Session::lightShowModelControl,
                                                      ControlAction (ControlAction::SetInteger, ControlValue::integer (chosen))));

    session_animation_playback_test::loadPackAndWait (rig, made.packId, 4, 3);
    ASSERT_TRUE (session.isAnimationRunning());
    EXPECT_EQ (session.getCurrentAnimation(), picked);
    EXPECT_EQ (session_animation_playback_test::playShowToItsEnd (rig), session_animation_playback_test::showTicksOnFourByThree[picked]);
    EXPECT_FALSE (session.isAnimationRunning());
    rig.advanceTimers (2000.0);
    EXPECT_FALSE (session.isAnimationRunning());
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return rig.centre->getNumUndeliveredStates() == 0; }));
    std::vector<bool> posts;
    for (const auto& value : log.of (Session::lightShowControl))
        posts.push_back (value.getLogic());
    EXPECT_EQ (posts, (std::vector<bool> { true, false }));
}
