/*
 * Checks that a scope object switches the floating-point denormal mode and puts the earlier
 * control state back when it ends. Two probes do real float arithmetic, so what the scope reports
 * is compared with what the processor does. The parameterized cases nest one scope in another to
 * cover the pairs of starting and wanted mode. The last two tests form an ordered pair: the first
 * leaves flushing on, and the second expects it gone.
 */
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
using quelbrane_testing::DenormalModeScope;

// Volatile, so the compiler computes at run time under the mode in force.
bool halvingTheSmallestNormalGivesADenormal()
{
    volatile float smallest = std::numeric_limits<float>::min();
    // The smallest normal float is 2^-126, so its half, 2^-127, exists only as a denormal; with
    // flushing on the result is zero instead.
    const float half = smallest * 0.5f;
    return std::fpclassify (half) == FP_SUBNORMAL;
}

bool aDenormalInputCountsAsNonZero()
{
    volatile float denormal = std::numeric_limits<float>::denorm_min();
    // Doubling 2^-149 gives 2^-148, still a denormal, so this tells whether such values survive as
    // input and as result.
    const float doubled = denormal * 2.0f;
    return doubled != 0.0f;
}

struct ScopeCase
{
    std::string name;
    DenormalModeScope::Mode before;
    DenormalModeScope::Mode wanted;
    // Spelled out for each case because asBefore takes its answer from the starting mode.
    bool keptInside;
};

class DenormalModeScopeCases : public ::testing::TestWithParam<ScopeCase>
{
};

TEST_P (DenormalModeScopeCases, SetsTheWantedModeInsideAndRestoresTheWholeStateAfter)
{
    const auto& c = GetParam();
    // Fixes the starting mode, so the case does not depend on the mode the process runs in; the
    // state must be read after this.
    const DenormalModeScope outer (c.before);
    const auto stateBefore = DenormalModeScope::controlState();
    {
        const DenormalModeScope inner (c.wanted);
        EXPECT_EQ (DenormalModeScope::areDenormalsKept(), c.keptInside);
        EXPECT_EQ (halvingTheSmallestNormalGivesADenormal(), c.keptInside);
        EXPECT_EQ (aDenormalInputCountsAsNonZero(), c.keptInside);
    }
    EXPECT_EQ (DenormalModeScope::controlState(), stateBefore);
    EXPECT_EQ (halvingTheSmallestNormalGivesADenormal(), c.before == DenormalModeScope::denormalsKept);
}

INSTANTIATE_TEST_SUITE_P (
    Modes,
    DenormalModeScopeCases,
    ::testing::Values (ScopeCase { "KeptFromFlushed", DenormalModeScope::denormalsFlushed, DenormalModeScope::denormalsKept, true },
                       ScopeCase { "KeptFromKept", DenormalModeScope::denormalsKept, DenormalModeScope::denormalsKept, true },
                       ScopeCase { "FlushedFromKept", DenormalModeScope::denormalsKept, DenormalModeScope::denormalsFlushed, false },
                       ScopeCase { "FlushedFromFlushed", DenormalModeScope::denormalsFlushed, DenormalModeScope::denormalsFlushed, false },
                       ScopeCase { "AsBeforeKept", DenormalModeScope::denormalsKept, DenormalModeScope::asBefore, true },
                       ScopeCase { "AsBeforeFlushed", DenormalModeScope::denormalsFlushed, DenormalModeScope::asBefore, false }),
    [] (const ::testing::TestParamInfo<ScopeCase>& info) { return info.param.name; });

TEST (DenormalModeScope, UndoesAModeThatCodeInsideSwitchedItself)
{
    const DenormalModeScope outer (DenormalModeScope::denormalsKept);
    {
        // asBefore changes nothing on entry, yet its end must still undo the switch made below.
        const DenormalModeScope restore (DenormalModeScope::asBefore);
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);
        // Without this check the test would also pass if the switch had no effect.
        ASSERT_FALSE (DenormalModeScope::areDenormalsKept());
    }
    EXPECT_TRUE (DenormalModeScope::areDenormalsKept());
    EXPECT_TRUE (halvingTheSmallestNormalGivesADenormal());
}
} // namespace

namespace
{
// The shared test main hands each test the mode the one before it found, so a test that
// switches flush-to-zero on and leaves it cannot decide what the next one sees.
TEST (FloatingPointModeBetweenTests, AFirstTestLeavesDenormalsFlushed)
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);
    EXPECT_FALSE (DenormalModeScope::areDenormalsKept());
}

// Relies on googletest running a suite's tests in the order they are defined.
TEST (FloatingPointModeBetweenTests, TheNextTestStillKeepsThem)
{
    EXPECT_TRUE (DenormalModeScope::areDenormalsKept());
    EXPECT_TRUE (halvingTheSmallestNormalGivesADenormal());
}
} // namespace
