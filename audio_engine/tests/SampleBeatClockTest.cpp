/*
 * Pins down the arithmetic of SampleBeatClock with values worked out by hand. A table checks the
 * signed distances to the boundaries before and after a position, one test checks the stopped
 * clock, and one checks how a boundary between two samples is rounded up.
 */
#include "audio_engine/tests/SampleBeatClock.h"

#include <gtest/gtest.h>

namespace vorx::fixtures
{
namespace
{
struct SampleClockCase
{
    std::int64_t position;
    int quantizeIndex;
    double offsetMs;
    double previousMs;
    double nextMs;
};

// 120 bpm at 48 kHz: one beat is 24,000 samples (500 ms), a sixteenth 1,500 samples.
class SampleBeatClockDistances : public ::testing::TestWithParam<SampleClockCase> {};

TEST_P (SampleBeatClockDistances, GivesTheDistancesToTheShiftedGrid)
{
    const auto& c = GetParam();
    SampleBeatClock clock (48000.0, 120.0);
    clock.start();
    clock.setPositionSamples (c.position);
    EXPECT_DOUBLE_EQ (clock.getPreviousBoundaryDistance (c.quantizeIndex, c.offsetMs), c.previousMs);
    EXPECT_DOUBLE_EQ (clock.getNextBoundaryDistance (c.quantizeIndex, c.offsetMs), c.nextMs);
}

// The offset is added to the position before the grid is applied: 480 samples plus 10 ms (480
// samples) is 960, so 20 ms back and 480 ms on. Index 11 is out of range and gives the same
// answers as the one-beat index 4.
INSTANTIATE_TEST_SUITE_P (Grid, SampleBeatClockDistances, ::testing::Values (
    SampleClockCase { 0, 4, 0.0, 0.0, 0.0 },
    SampleClockCase { 24000, 4, 0.0, 0.0, 0.0 },
    SampleClockCase { 480, 4, 0.0, -10.0, 490.0 },
    SampleClockCase { 480, 0, 0.0, -10.0, 21.25 },
    SampleClockCase { 30000, 10, 0.0, -625.0, 31375.0 },
    SampleClockCase { 480, 4, 10.0, -20.0, 480.0 },
    SampleClockCase { 480, 4, -10.0, 0.0, 0.0 },
    SampleClockCase { 0, 4, 100.0, -100.0, 400.0 },
    SampleClockCase { 480, 11, 0.0, -10.0, 490.0 }));

TEST (SampleBeatClock, AnswersZeroWhileStoppedAndMovesOnlyWhileRunning)
{
    SampleBeatClock clock (48000.0, 120.0);
    // Off the beat on purpose: a running clock would answer -10 and 490 ms here.
    clock.setPositionSamples (480);
    EXPECT_EQ (clock.getPreviousBoundaryDistance (4, 0.0), 0.0);
    EXPECT_EQ (clock.getNextBoundaryDistance (4, 0.0), 0.0);
    clock.advance (100);
    EXPECT_EQ (clock.getPositionSamples(), 480);
    clock.start();
    clock.advance (100);
    EXPECT_EQ (clock.getPositionSamples(), 580);
}

TEST (SampleBeatClock, FindsTheFirstSampleAtOrAfterAFractionalBoundary)
{
    // 120 bpm at 44.1 kHz: a sixteenth is 1,378.125 samples.
    SampleBeatClock clock (44100.0, 120.0);
    EXPECT_EQ (clock.getBoundarySampleAtOrAfter (1, 0, 0.0), 1379);
    EXPECT_EQ (clock.getBoundarySampleAtOrAfter (1378, 0, 0.0), 1379);
    EXPECT_EQ (clock.getBoundarySampleAtOrAfter (1379, 0, 0.0), 2757);
    EXPECT_EQ (clock.getBoundarySampleAtOrAfter (0, 0, 0.0), 0);
}
} // namespace
} // namespace vorx::fixtures
