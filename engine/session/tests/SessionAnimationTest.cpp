// The grid light shows: which pads each one lights on every tick of its timer, how long a tick
// lasts, when it ends, and that a pad's "State" is posted only when it changes.

#include "engine/pads/Pad.h"
#include "engine/session/SessionAnimation.h"
#include "engine/session/tests/PackTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace session_animation_test
{
using session_rig::SessionTestRig;

/** The three shows in the session's order. */
enum Show : int
{
    topBottom = 0,
    topBottomTop = 1,
    topleftBottomright = 2
};

/** The first seed whose pick (the session's `juce::Random (seed).nextInt (3)`) is the show. */
std::int64_t animationSeedPicking (int show)
{
    for (std::int64_t seed = 1;; ++seed)
        if (juce::Random (seed).nextInt (3) == show)
            return seed;
}

/** Whether the pad at (column, row) is lit while the show displays step (the step before the
    tick increments it), for a loaded grid of rows rows and columns columns. */
bool animationLitAt (int show, int step, int column, int row, int rows)
{
    switch (show)
    {
        case topBottom:
            return row == step;
        case topBottomTop:
            return row == (step < rows ? step : 2 * rows - 2 - step);
        default:
            return row + column + 2 == step;
    }
}

struct AnimationCase
{
    const char* name;
    program::FeatureSwitches switches;
    int columns, rows;
    int show;
    int interval;  // milliseconds between two ticks
    int ticks;     // ticks until the show has ended
};

std::ostream& operator<< (std::ostream& stream, const AnimationCase& c) { return stream << c.name; }

class SessionAnimationSteps : public ::testing::TestWithParam<AnimationCase>
{
};

/** Each loop pad's "State" posts (family 6 + column, instance row + 1, number 27). */
std::map<std::pair<int, int>, std::size_t> animationStatePosts (const pack_testing::SessionStateLog& log, int n)
{
    std::map<std::pair<int, int>, std::size_t> counts;
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
            counts[{ c, r }] = log.ofAddress (quelbrane_engine::Pad::firstPadFamily + c, r + 1, quelbrane_engine::Pad::stateControl).size();
    return counts;
}
} // namespace session_animation_test

using session_animation_test::AnimationCase;
using session_animation_test::SessionAnimationSteps;
using session_animation_test::SessionTestRig;

// Each tick of the session's timer lights exactly the pads of the show's step inside the loaded
// grid (none outside it), a pad posts "State" only on the ticks that change it, no tick comes
// before the show's interval has passed, and the show stops itself after its last tick.
TEST_P (SessionAnimationSteps, EveryTickLightsTheStepsPadsAndTheShowEndsItself)
{
    const auto& c = GetParam();
    SessionTestRig::Options options;
    options.randomSeed = session_animation_test::animationSeedPicking (c.show);
    SessionTestRig rig (c.switches, options);
    auto& session = *rig.session;
    const int n = session.getFeatures().getGridSize();
    pack_testing::SessionStateLog log (*rig.centre);

    session.setLoadedGrid (c.columns, c.rows);
    ASSERT_EQ (session.getAnimationCount(), 3);
    session.startAnimation();
    ASSERT_TRUE (session.isAnimationRunning());
    ASSERT_EQ (session.getCurrentAnimation(), c.show);
    auto* animation = session.getAnimation (c.show);
    ASSERT_NE (animation, nullptr);
    EXPECT_EQ (animation->getStepInterval(), c.interval);
    EXPECT_EQ (animation->getDuration(), 600);

    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    std::map<std::pair<int, int>, bool> shown;
    for (int col = 0; col < n; ++col)
        for (int row = 0; row < n; ++row)
            shown[{ col, row }] = session.getPadOfGrid (0, col, row)->getState();
    auto posts = session_animation_test::animationStatePosts (log, n);

    int ticks = 0;
    while (session.isAnimationRunning() && ticks < c.ticks + 5)
    {
        const int step = animation->getStep();
        if (c.interval > 1)
        {
            rig.advanceTimers (c.interval - 1);
            ASSERT_EQ (animation->getStep(), step) << "a tick came early at tick " << ticks;
            rig.advanceTimers (1);
        }
        else
        {
            rig.advanceTimers (c.interval);
        }
        ++ticks;
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        // A post can reach the log after the flush on a loaded machine (seen under the
        // sanitizers): wait, bounded, until every changed pad's post has arrived.
        std::size_t changed = 0;
        for (int col = 0; col < n; ++col)
            for (int row = 0; row < n; ++row)
                if (session.getPadOfGrid (0, col, row)->getState() != shown.at ({ col, row }))
                    ++changed;
        auto nowPosts = session_animation_test::animationStatePosts (log, n);
        const auto arrived = [&] {
            std::size_t total = 0;
            for (const auto& [pad, count] : nowPosts)
                total += count - posts.at (pad);
            return total;
        };
        for (int wait = 0; wait < 400 && session.isAnimationRunning() && arrived() < changed; ++wait)
        {
            juce::Thread::sleep (5);
            ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
            nowPosts = session_animation_test::animationStatePosts (log, n);
        }

        for (int col = 0; col < n; ++col)
            for (int row = 0; row < n; ++row)
            {
                const bool inside = col < c.columns && row < c.rows;
                const bool expected = inside && session_animation_test::animationLitAt (c.show, step, col, row, c.rows);
                const bool lit = session.getPadOfGrid (0, col, row)->getState();
                if (session.isAnimationRunning())
                {
                    ASSERT_EQ (lit, expected) << "tick " << ticks << " pad " << col << "," << row;
                }
                else
                {
                    ASSERT_FALSE (lit) << "the last tick darkens pad " << col << "," << row;
                }
                // The end re-posts every pad's state once more; before it, a post means a change.
                const auto newPosts = nowPosts.at ({ col, row }) - posts.at ({ col, row });
                if (session.isAnimationRunning())
                {
                    ASSERT_EQ (newPosts, shown.at ({ col, row }) != lit ? 1u : 0u) << "tick " << ticks << " pad " << col << "," << row;
                }
                shown[{ col, row }] = lit;
            }
        posts = nowPosts;
    }
    EXPECT_EQ (ticks, c.ticks);
    EXPECT_FALSE (session.isAnimationRunning());
    EXPECT_EQ (session.getCurrentAnimation(), c.show);

    // Stopped: time passing changes nothing.
    rig.advanceTimers (5.0 * c.interval);
    EXPECT_EQ (animation->getStep(), c.ticks - 1);
}

INSTANTIATE_TEST_SUITE_P (
    Table, SessionAnimationSteps,
    ::testing::Values (
        AnimationCase { "TopBottomOn10x10", session_rig::standardSwitches(), 10, 10, session_animation_test::topBottom, 60, 12 },
        AnimationCase { "TopBottomTopOn10x10", session_rig::standardSwitches(), 10, 10, session_animation_test::topBottomTop, 32, 21 },
        AnimationCase { "DiagonalOn10x10", session_rig::standardSwitches(), 10, 10, session_animation_test::topleftBottomright, 6, 102 },
        AnimationCase { "TopBottomOnVideo8x8", session_rig::videoEdition (false), 8, 8, session_animation_test::topBottom, 75, 10 },
        AnimationCase { "TopBottomTopOnVideo8x8", session_rig::videoEdition (false), 8, 8, session_animation_test::topBottomTop, 40, 17 },
        AnimationCase { "DiagonalOnVideo8x8", session_rig::videoEdition (false), 8, 8, session_animation_test::topleftBottomright, 9, 66 },
        AnimationCase { "TopBottomOn4Columns3Rows", session_rig::standardSwitches(), 4, 3, session_animation_test::topBottom, 200, 5 },
        AnimationCase { "TopBottomTopOn4Columns3Rows", session_rig::standardSwitches(), 4, 3, session_animation_test::topBottomTop, 120, 7 },
        AnimationCase { "DiagonalOn4Columns3Rows", session_rig::standardSwitches(), 4, 3, session_animation_test::topleftBottomright, 50, 14 },
        // 600 / 48 = 12.5 ms: halves round up.
        AnimationCase { "DiagonalOn6Columns8Rows", session_rig::standardSwitches(), 6, 8, session_animation_test::topleftBottomright, 13, 50 }),
    [] (const ::testing::TestParamInfo<AnimationCase>& info) { return std::string (info.param.name); });

namespace session_animation_test
{
/** A show on one grid and the pads it lights on each tick, written out: "c:r" for each lit pad
    in row order, "" for a dark tick. */
struct LiteralShowCase
{
    const char* name;
    int columns, rows;
    int show;
    int interval;
    std::vector<std::string> ticks;
};

std::ostream& operator<< (std::ostream& stream, const LiteralShowCase& c) { return stream << c.name; }

class SessionAnimationLiteralSteps : public ::testing::TestWithParam<LiteralShowCase>
{
};

/** The lit loop pads of the whole grid, as the table writes them. */
std::string animationLitPads (const quelbrane_engine::Session& session)
{
    const int n = session.getFeatures().getGridSize();
    std::string lit;
    for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col)
            if (session.getPadOfGrid (0, col, row)->getState())
                lit += (lit.empty() ? "" : " ") + std::to_string (col) + ":" + std::to_string (row);
    return lit;
}
} // namespace session_animation_test

using session_animation_test::LiteralShowCase;
using session_animation_test::SessionAnimationLiteralSteps;

// Every tick's lit pads, written out by hand for small grids and the edges (one pad, one column,
// one row); the show ends after the last listed tick.
TEST_P (SessionAnimationLiteralSteps, LightsTheListedPadsOnEachTick)
{
    const auto& c = GetParam();
    SessionTestRig::Options options;
    options.randomSeed = session_animation_test::animationSeedPicking (c.show);
    SessionTestRig rig (session_rig::standardSwitches(), options);
    auto& session = *rig.session;
    session.setLoadedGrid (c.columns, c.rows);
    session.startAnimation();
    ASSERT_TRUE (session.isAnimationRunning());
    ASSERT_EQ (session.getCurrentAnimation(), c.show);
    EXPECT_EQ (session.getAnimation (c.show)->getStepInterval(), c.interval);

    std::vector<std::string> shown;
    while (session.isAnimationRunning() && shown.size() < c.ticks.size() + 5)
    {
        rig.advanceTimers (c.interval);
        // After the last tick the pads show themselves again: none plays here.
        shown.push_back (session_animation_test::animationLitPads (session));
    }
    EXPECT_EQ (shown, c.ticks);
}

INSTANTIATE_TEST_SUITE_P (
    Literal, SessionAnimationLiteralSteps,
    ::testing::Values (
        LiteralShowCase { "TopBottomOn4Columns3Rows", 4, 3, session_animation_test::topBottom, 200,
                          { "", "0:0 1:0 2:0 3:0", "0:1 1:1 2:1 3:1", "0:2 1:2 2:2 3:2", "" } },
        LiteralShowCase { "TopBottomTopOn4Columns3Rows", 4, 3, session_animation_test::topBottomTop, 120,
                          { "", "0:0 1:0 2:0 3:0", "0:1 1:1 2:1 3:1", "0:2 1:2 2:2 3:2", "0:1 1:1 2:1 3:1", "0:0 1:0 2:0 3:0", "" } },
        LiteralShowCase { "DiagonalOn4Columns3Rows", 4, 3, session_animation_test::topleftBottomright, 50,
                          { "", "", "", "0:0", "1:0 0:1", "2:0 1:1 0:2", "3:0 2:1 1:2", "3:1 2:2", "3:2", "", "", "", "", "" } },
        LiteralShowCase { "TopBottomOnOnePad", 1, 1, session_animation_test::topBottom, 600, { "", "0:0", "" } },
        LiteralShowCase { "TopBottomTopOnOnePad", 1, 1, session_animation_test::topBottomTop, 600, { "", "0:0", "" } },
        LiteralShowCase { "DiagonalOnOnePad", 1, 1, session_animation_test::topleftBottomright, 600, { "", "", "", "0:0", "" } },
        LiteralShowCase { "DiagonalOn2x2", 2, 2, session_animation_test::topleftBottomright, 150,
                          { "", "", "", "0:0", "1:0 0:1", "1:1", "" } },
        LiteralShowCase { "TopBottomOnOneColumn", 1, 3, session_animation_test::topBottom, 200, { "", "0:0", "0:1", "0:2", "" } },
        LiteralShowCase { "TopBottomTopOnOneColumn", 1, 3, session_animation_test::topBottomTop, 120,
                          { "", "0:0", "0:1", "0:2", "0:1", "0:0", "" } },
        LiteralShowCase { "DiagonalOnOneColumn", 1, 3, session_animation_test::topleftBottomright, 200,
                          { "", "", "", "0:0", "0:1", "0:2", "" } },
        LiteralShowCase { "TopBottomOnOneRow", 4, 1, session_animation_test::topBottom, 600, { "", "0:0 1:0 2:0 3:0", "" } },
        LiteralShowCase { "TopBottomTopOnOneRow", 4, 1, session_animation_test::topBottomTop, 600, { "", "0:0 1:0 2:0 3:0", "" } },
        LiteralShowCase { "DiagonalOnOneRow", 4, 1, session_animation_test::topleftBottomright, 150,
                          { "", "", "", "0:0", "1:0", "2:0", "3:0", "" } }),
    [] (const ::testing::TestParamInfo<LiteralShowCase>& info) { return std::string (info.param.name); });

// A loaded grid without rows or without columns has nothing to light: no show starts, no pad
// changes, and time passing does nothing.
TEST (SessionAnimationSteps, AGridWithoutRowsOrColumnsPlaysNothing)
{
    const std::vector<std::pair<int, int>> shapes { { 0, 0 }, { 0, 5 }, { 5, 0 } };
    for (const auto& [columns, rows] : shapes)
    {
        SCOPED_TRACE (juce::String (columns) + " x " + juce::String (rows));
        SessionTestRig rig;
        auto& session = *rig.session;
        session.setLoadedGrid (columns, rows);
        session.startAnimation();
        EXPECT_FALSE (session.isAnimationRunning());
        EXPECT_EQ (session.getCurrentAnimation(), -1);
        rig.advanceTimers (1000.0);
        for (int c = 0; c < 10; ++c)
            for (int r = 0; r < 10; ++r)
                EXPECT_FALSE (session.getPadOfGrid (0, c, r)->getState());
    }
}
