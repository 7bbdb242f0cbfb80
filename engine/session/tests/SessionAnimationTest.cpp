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
        const auto nowPosts = session_animation_test::animationStatePosts (log, n);

        for (int col = 0; col < n; ++col)
            for (int row = 0; row < n; ++row)
            {
                const bool inside = col < c.columns && row < c.rows;
                const bool expected = inside && session_animation_test::animationLitAt (c.show, step, col, row, c.rows);
                const bool lit = session.getPadOfGrid (0, col, row)->getState();
                if (session.isAnimationRunning())
                    ASSERT_EQ (lit, expected) << "tick " << ticks << " pad " << col << "," << row;
                else
                    ASSERT_FALSE (lit) << "the last tick darkens pad " << col << "," << row;
                // The end re-posts every pad's state once more; before it, a post means a change.
                const auto newPosts = nowPosts.at ({ col, row }) - posts.at ({ col, row });
                if (session.isAnimationRunning())
                    ASSERT_EQ (newPosts, shown.at ({ col, row }) != lit ? 1u : 0u) << "tick " << ticks << " pad " << col << "," << row;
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
        AnimationCase { "DiagonalOn4Columns3Rows", session_rig::standardSwitches(), 4, 3, session_animation_test::topleftBottomright, 50, 14 }),
    [] (const ::testing::TestParamInfo<AnimationCase>& info) { return std::string (info.param.name); });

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
