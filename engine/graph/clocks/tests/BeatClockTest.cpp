/*
 * Checks the beat clock's arithmetic by driving it block by block and comparing positions,
 * boundary distances and phases with worked values. Two long-run tests share a reference model:
 * exactPosition rebuilds the position from the tempo history in long double, the two line
 * functions turn it into sample distances, and expectExactBoundaries steps the clock beside them.
 * The remaining tests cover tempo changes, tempo 0 and extreme tempi, seeking, syncing to another
 * clock, and allocation in the calls made per block. Positions are in clock ms, 500 per beat,
 * while distances and moves are in real ms.
 */
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/clocks/ClockSessionHooks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace beatclocktest
{
using quelbrane_engine::BeatClock;

// A running clock at a tempo and rate, placed at a position in clock milliseconds.
struct ClockAt
{
    // The default position 0.0 is a real move, not the negative "stay here" value, so a clock made
    // this way has its jumped flag set from the outset.
    ClockAt (double tempo, double rate = 48000.0, double position = 0.0)
    {
        clock.prepare (rate);
        clock.setTempo (tempo, false);
        clock.start (position);
    }
    BeatClock clock;
};

// Each index up to 10 doubles the unit: 0 is 1/16 beat (31.25 ms at 120 bpm), 4 is one beat, 10 is
// 64 beats. Index 11 falls back to one beat. Tempo 0 and tempi from 1000 up give length 0, while
// 999 still counts. The clock is never started here, so the lengths must not depend on running.
TEST (BeatClock, QuantizeLengthsFollowTheTempoAndVanishOutsideTheValidRange)
{
    struct Row { double tempo; int index; double expected; };
    const std::vector<Row> rows {
        { 120.0, 0, 31.25 }, { 120.0, 4, 500.0 }, { 120.0, 10, 32000.0 }, { 120.0, 11, 500.0 }, { 120.0, 3, 250.0 },
        { 60.0, 5, 2000.0 }, { 999.0, 4, 60000.0 / 999.0 }, { 1000.0, 4, 0.0 }, { 1500.0, 0, 0.0 }, { 0.0, 4, 0.0 },
    };
    for (const auto& row : rows)
    {
        BeatClock clock;
        clock.setTempo (row.tempo, false);
        EXPECT_DOUBLE_EQ (clock.getQuantizeLengthMs (row.index), row.expected) << row.tempo << " bpm, index " << row.index;
    }
}

TEST (BeatClock, OneSecondAtSixtyBpmAdvancesOneBeat)
{
    ClockAt at (60.0, 44100.0);
    // 44100 samples are 1000 real ms; at ratio 60/120 they move the position by 500 clock ms,
    // which is one beat.
    at.clock.advance (44100);
    EXPECT_DOUBLE_EQ (at.clock.getPosition(), 500.0);
    // Last move is 500 clock ms, one real second at ratio 0.5.
    EXPECT_DOUBLE_EQ (at.clock.getLastMoveMs(), 1000.0);
    EXPECT_DOUBLE_EQ (at.clock.getBeatCount(), 1.0);
    EXPECT_EQ (at.clock.getSampleCount(), 44100);
}

TEST (BeatClock, WrapsAtThePeriodKeepingTheMove)
{
    ClockAt at (120.0, 48000.0, 31990.0);
    // 31990 + 20 passes 32000 and lands on 10. The move must still read 20, not the difference of
    // the two positions, -31980.
    at.clock.advance (960); // 20 ms
    EXPECT_NEAR (at.clock.getPosition(), 10.0, 1.0e-9);
    EXPECT_NEAR (at.clock.getLastMoveMs(), 20.0, 1.0e-9);
}

// Next distances are zero or positive, previous ones zero or negative. For position 1040 at index
// 0 the lines lie 31.25 apart, at 1031.25 and 1062.5, giving -8.75 and 22.5. An offset is added to
// the position before the search: 1020 with offset 30 is measured as 1050, so 1500 is 450 ahead
// and 1000 is 50 behind.
TEST (BeatClock, BoundaryDistancesAroundBeatsAndGridLines)
{
    struct Row { double tempo; double position; int index; double offset; double next; double previous; };
    const std::vector<Row> rows {
        { 120.0, 1000.0, 4, 0.0, 0.0, 0.0 },       // on a beat
        { 120.0, 998.0, 4, 0.0, 2.0, -498.0 },     // 2 ms before
        { 120.0, 1002.0, 4, 0.0, 498.0, -2.0 },    // 2 ms after
        { 60.0, 998.0, 4, 0.0, 4.0, -996.0 },      // distances in real ms at ratio 0.5
        { 120.0, 1002.0, 0, 0.0, 29.25, -2.0 },    // first 1/16 line strictly after
        { 120.0, 1000.0, 0, 0.0, 0.0, 0.0 },       // whole beat is a 1/16 line
        { 120.0, 1040.0, 0, 0.0, 22.5, -8.75 },
        { 120.0, 1100.0, 3, 0.0, 150.0, -100.0 },
        { 120.0, 1300.0, 2, 0.0, 75.0, -50.0 },
        { 120.0, 1010.0, 1, 0.0, 52.5, -10.0 },
        { 120.0, 1500.0, 5, 0.0, 500.0, -500.0 },  // 2-beat grid from beat 3
        { 120.0, 3000.0, 7, 0.0, 1000.0, -3000.0 },
        { 120.0, 16100.0, 9, 0.0, 15900.0, -100.0 },
        { 120.0, 31999.0, 10, 0.0, 1.0, -31999.0 },
        { 120.0, 0.0, 10, 0.0, 0.0, 0.0 },         // the period start is a boundary
        { 120.0, 10.0, 10, 0.0, 31990.0, -10.0 },
        { 120.0, 1020.0, 4, 30.0, 450.0, -50.0 },  // offset moves boundaries earlier
        { 120.0, 1020.0, 11, 0.0, 480.0, -20.0 },  // no grid: one beat
    };
    for (const auto& row : rows)
    {
        ClockAt at (row.tempo, 48000.0, row.position);
        EXPECT_NEAR (at.clock.getNextBoundaryDistance (row.index, row.offset), row.next, 1.0e-9)
            << "next, index " << row.index << " at " << row.position;
        EXPECT_NEAR (at.clock.getPreviousBoundaryDistance (row.index, row.offset), row.previous, 1.0e-9)
            << "previous, index " << row.index << " at " << row.position;
    }
}

TEST (BeatClock, NearestBoundaryPrefersTheNextOnATie)
{
    // 1250 lies midway between the beats at 1000 and 1500, so both are 250 away and the positive
    // one wins. From 1240 the beat behind is nearer, 240 against 260.
    ClockAt at (120.0, 48000.0, 1250.0);
    EXPECT_DOUBLE_EQ (at.clock.getNearestBoundaryDistance (4, 0.0), 250.0);
    at.clock.start (1240.0);
    EXPECT_DOUBLE_EQ (at.clock.getNearestBoundaryDistance (4, 0.0), -240.0);
    at.clock.stop();
    EXPECT_EQ (at.clock.getNearestBoundaryDistance (4, 0.0), 0.0);
}

// The exact position of sample s in clock ms, after tempo segments {start sample, tempo}.
struct TempoSegment { std::int64_t fromSample; double tempo; };

// One sample is tempo / 120 * 1000 / rate clock ms, written here as tempo * 25 / (3 * rate) to
// keep the constants exact; 120 bpm at 48000 gives 1/48. The sum never wraps, so callers reduce it
// to the period themselves.
long double exactPosition (const std::vector<TempoSegment>& segments, std::int64_t sample, double rate)
{
    long double position = 0.0L;
    for (std::size_t i = 0; i < segments.size() && segments[i].fromSample < sample; ++i)
    {
        const auto end = i + 1 < segments.size() ? std::min (sample, segments[i + 1].fromSample) : sample;
        position += static_cast<long double> (end - segments[i].fromSample) * segments[i].tempo * 25.0L / (3.0L * rate);
    }
    return position;
}

// Samples from sample s to the next boundary of a grid of lineMs clock ms, counting a line
// under the position only on a whole beat (lines inside a beat count from strictly after).
long double exactSamplesToNextLine (long double position, double lineMs, double tempo, double rate)
{
    // The small slack keeps a position that rounding left just above a line on that line instead
    // of sending it one line further.
    const long double k = std::ceil (position / lineMs - 1.0e-9L);
    long double line = k * lineMs;
    const bool onLine = std::abs (line - position) < 1.0e-7L;
    const bool onBeat = std::abs (std::round (position / 500.0L) * 500.0L - position) < 1.0e-7L;
    if (onLine && ! onBeat)
        line += lineMs;
    // Dividing by the clock ms per sample turns the distance into samples, the inverse of the
    // factor in exactPosition.
    return (line - position) * 3.0L * rate / (25.0L * tempo);
}

// Samples (zero or negative) back to the previous boundary, with the same rule for lines.
long double exactSamplesToPreviousLine (long double position, double lineMs, double tempo, double rate)
{
    // The slack has the opposite sign from the forward search, so a position just below a line
    // still counts as on it.
    const long double k = std::floor (position / lineMs + 1.0e-9L);
    long double line = k * lineMs;
    const bool onLine = std::abs (line - position) < 1.0e-7L;
    const bool onBeat = std::abs (std::round (position / 500.0L) * 500.0L - position) < 1.0e-7L;
    // Mirrors the forward case: from 1031.25 the previous line is 1000, not the one under the
    // position.
    if (onLine && ! onBeat)
        line -= lineMs;
    return (line - position) * 3.0L * rate / (25.0L * tempo);
}

// The clock must come in prepared, running, at position 0 and already at the first segment's
// tempo. Each pass compares before it advances, so sample 0 is checked too. Checking ends after
// the block that brings the failures to five, which keeps a broken clock from flooding the log.
void expectExactBoundaries (BeatClock& clock, const std::vector<TempoSegment>& segments, double rate, int blockSize,
                            std::int64_t totalSamples, const char* label)
{
    std::size_t segment = 0;
    int failures = 0;
    for (std::int64_t s = 0; s < totalSamples && failures < 5; s += blockSize)
    {
        // Tempo changes take effect only at a block start, whereas exactPosition counts from the
        // exact sample. Segment starts must therefore be multiples of blockSize, or the model and
        // the clock drift apart.
        while (segment + 1 < segments.size() && segments[segment + 1].fromSample <= s)
            clock.setTempo (segments[++segment].tempo, false);
        const double tempo = segments[segment].tempo;
        const long double position = exactPosition (segments, s, rate);
        for (int index = 0; index <= 11; ++index)
        {
            const double lineMs = index <= 10 ? clocks::getQuantizeBeats (index) * 500.0 : 500.0;
            // Reducing the position to one period loses nothing, because each line length used
            // here divides 32000 evenly.
            const long double expected = exactSamplesToNextLine (std::fmod (position, 32000.0L), lineMs, tempo, rate);
            const double got = clock.getNextBoundaryDistance (index, 0.0) * rate / 1000.0;
            const long double expectedBack = exactSamplesToPreviousLine (std::fmod (position, 32000.0L), lineMs, tempo, rate);
            const double gotBack = clock.getPreviousBoundaryDistance (index, 0.0) * rate / 1000.0;
            // The limit is a millionth of a sample, tight enough to show rounding that builds up
            // from block to block.
            if (std::abs (got - static_cast<double> (expected)) > 1.0e-6 || std::abs (gotBack - static_cast<double> (expectedBack)) > 1.0e-6)
            {
                ADD_FAILURE() << label << ": sample " << s << " index " << index << " got " << got << " and " << gotBack
                              << " samples, expected " << static_cast<double> (expected) << " and " << static_cast<double> (expectedBack);
                ++failures;
            }
        }
        clock.advance (blockSize);
    }
}

TEST (BeatClock, BoundariesAreExactInSamplesForEveryGridTempoAndRateAcrossTheWrap)
{
    struct Row { double tempo; double rate; int block; };
    const std::vector<Row> rows {
        { 120.0, 48000.0, 256 }, { 120.0, 44100.0, 512 }, { 60.0, 96000.0, 256 }, { 90.0, 44100.0, 441 },
        { 133.0, 48000.0, 128 }, { 174.5, 44100.0, 256 }, { 200.0, 192000.0, 1024 }, { 20.0, 22050.0, 300 },
        { 999.0, 48000.0, 64 },
    };
    for (const auto& row : rows)
    {
        BeatClock clock;
        clock.prepare (row.rate);
        clock.setTempo (row.tempo, false);
        // A new clock stands at 0, so starting without a move matches the model's origin. At 120
        // bpm and 48000 Hz the 70 beats take 35 s, and the wrap comes after 32 s.
        clock.start (-1.0);
        // 70 beats: past the 64-beat wrap.
        const auto total = static_cast<std::int64_t> (70.0 * 60.0 / row.tempo * row.rate);
        const auto label = juce::String (row.tempo) + " bpm at " + juce::String (row.rate);
        expectExactBoundaries (clock, { { 0, row.tempo } }, row.rate, row.block, total, label.toRawUTF8());
    }
}

TEST (BeatClock, BoundariesStayExactWhenTheTempoChangesBetweenBlocks)
{
    const double rate = 44100.0;
    // Each start is a multiple of the 256-sample block: 51200 is 200 blocks, 256000 is 1000 and
    // 600064 is 2344. The 40 s run covers about 42,800 clock ms, so the wrap falls inside the last
    // segment.
    const std::vector<TempoSegment> segments { { 0, 120.0 }, { 51200, 133.0 }, { 256000, 87.5 }, { 600064, 140.0 } };
    BeatClock clock;
    clock.prepare (rate);
    clock.setTempo (segments.front().tempo, false);
    clock.start (-1.0);
    expectExactBoundaries (clock, segments, rate, 256, 44100 * 40, "tempo changes");
}

TEST (BeatClock, ATempoChangeKeepsThePositionAndTheBeat)
{
    ClockAt at (120.0, 48000.0, 2250.0);
    // Asking clears the flag, so the later check for no jump sees only what the tempo change did.
    EXPECT_TRUE (at.clock.hasJumped()); // the start moved it
    const int beat = at.clock.getBeatInPeriod();
    at.clock.setTempo (140.0, false);
    // Positions count 500 per beat at any tempo, so 2250 stays beat 4.5 and only the rate changes.
    EXPECT_DOUBLE_EQ (at.clock.getPosition(), 2250.0);
    EXPECT_EQ (at.clock.getBeatInPeriod(), beat);
    EXPECT_DOUBLE_EQ (at.clock.getRateFactor(), 140.0 / 120.0);
    EXPECT_FALSE (at.clock.hasJumped());
    // With keepBase set, the playing tempo goes to 100 while the base stays at the 140 set before.
    at.clock.setTempo (100.0, true);
    EXPECT_DOUBLE_EQ (at.clock.getTempo (true), 140.0);
    EXPECT_DOUBLE_EQ (at.clock.getTempo (false), 100.0);
}

// The tempi cover both ends of the range. At 1.0e9 bpm one 512-sample block spans about 2778
// periods, so wrapping cannot assume a single period per block. At 1.0e-300 the ratio is almost 0,
// and dividing by it must still leave finite results.
TEST (BeatClock, InvalidTempiNeverGiveNaNNorHang)
{
    const std::vector<double> tempi { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                      1000.0, 5000.0, 1.0e9, 1.0e-300 };
    for (const double tempo : tempi)
    {
        ClockAt at (120.0, 48000.0, 1234.0);
        at.clock.setTempo (tempo, false);
        for (int block = 0; block < 2000; ++block)
            at.clock.advance (512);
        for (int index = 0; index <= 11; ++index)
        {
            EXPECT_TRUE (std::isfinite (at.clock.getNextBoundaryDistance (index, 0.0))) << tempo;
            EXPECT_TRUE (std::isfinite (at.clock.getPreviousBoundaryDistance (index, 0.0))) << tempo;
            EXPECT_TRUE (std::isfinite (at.clock.getPhase (index))) << tempo;
            EXPECT_TRUE (std::isfinite (at.clock.getQuantizeLengthMs (index))) << tempo;
        }
        EXPECT_TRUE (std::isfinite (at.clock.getPosition())) << tempo;
        EXPECT_GE (at.clock.getPosition(), 0.0) << tempo;
        EXPECT_LT (at.clock.getPosition(), 32000.0) << tempo;
        EXPECT_TRUE (std::isfinite (at.clock.getBeatCount())) << tempo;
        EXPECT_TRUE (std::isfinite (at.clock.getLastMoveMs())) << tempo;
    }
}

TEST (BeatClock, TempoZeroStopsTheClockMovingAndTheNextTempoRestartsAtZero)
{
    ClockAt at (120.0, 48000.0, 1234.0);
    at.clock.setTempo (0.0, false);
    at.clock.advance (4800);
    EXPECT_DOUBLE_EQ (at.clock.getPosition(), 1234.0);
    EXPECT_EQ (at.clock.getNextBoundaryDistance (4, 0.0), 0.0);
    EXPECT_EQ (at.clock.getPreviousBoundaryDistance (4, 0.0), 0.0);
    // Only leaving tempo 0 sends the position back to the start and counts as a jump; a change
    // between two nonzero tempi keeps the position.
    at.clock.setTempo (90.0, false);
    EXPECT_EQ (at.clock.getPosition(), 0.0);
    EXPECT_TRUE (at.clock.hasJumped());
}

TEST (BeatClock, StartStopAndResetFollowTheirRules)
{
    ClockAt at (120.0, 48000.0, 700.0);
    at.clock.start (-1.0);
    EXPECT_DOUBLE_EQ (at.clock.getPosition(), 700.0);
    // 700 + 100 gives 800, which is 0.4 of the 2000 ms group that index 6 spans. Stopping must
    // freeze that phase.
    at.clock.advance (4800); // 100 ms
    const double runningPhase = at.clock.getPhase (6);
    at.clock.stop();
    EXPECT_TRUE (at.clock.isStopped());
    EXPECT_DOUBLE_EQ (at.clock.getPosition(), 800.0);
    at.clock.advance (4800);
    EXPECT_DOUBLE_EQ (at.clock.getPosition(), 800.0);

    const double beats = at.clock.getBeatCount();
    EXPECT_GT (runningPhase, 0.0);
    EXPECT_DOUBLE_EQ (at.clock.getPhase (6), runningPhase);
    // A reset clears the position and phase but leaves the beat count, which keeps its total
    // across resets.
    at.clock.reset();
    EXPECT_EQ (at.clock.getPosition(), 0.0);
    EXPECT_EQ (at.clock.getPhase (6), 0.0);
    EXPECT_DOUBLE_EQ (at.clock.getBeatCount(), beats);
    EXPECT_TRUE (at.clock.isFreeRunning());
}

TEST (BeatClock, SeeksReportTheirDifferenceAndTheNextAdvanceNone)
{
    ClockAt at (120.0, 48000.0);
    at.clock.seekMs (1000.0);
    EXPECT_EQ (at.clock.getLastMoveMs(), 0.0);
    EXPECT_FALSE (at.clock.isFreeRunning());
    // The first seek after free running counts as a jump and reports 0. This one follows another
    // seek and reports the difference, 1500 - 1000.
    at.clock.seekMs (1500.0);
    EXPECT_DOUBLE_EQ (at.clock.getLastMoveMs(), 500.0);
    // The position moves on by 10 ms, but this first advance after a seek reports no move; the one
    // after it reports 10 again.
    at.clock.advance (480);
    EXPECT_EQ (at.clock.getLastMoveMs(), 0.0);
    EXPECT_DOUBLE_EQ (at.clock.getPosition(), 1510.0);
    at.clock.advance (480);
    EXPECT_DOUBLE_EQ (at.clock.getLastMoveMs(), 10.0);

    // Seeking by beats sets the counters as well: 3 beats at 120 bpm are 1.5 s, or 72000 samples
    // at 48000 Hz.
    at.clock.seekBeats (3.0);
    EXPECT_DOUBLE_EQ (at.clock.getPosition(), 1500.0);
    EXPECT_DOUBLE_EQ (at.clock.getBeatCount(), 3.0);
    EXPECT_EQ (at.clock.getSampleCount(), 72000);
}

TEST (BeatClock, PhaseIsProgressInsideTheUnitOfTheIndex)
{
    ClockAt at (120.0, 48000.0, 2500.0); // beat 5: group of 4 beats at 1/4, 64 beats at 5/64
    // 2500 lies 500 into the second 2000 ms group, hence 500 / 2000.
    EXPECT_NEAR (at.clock.getPhase (6), 0.25, 1.0e-12);
    EXPECT_NEAR (at.clock.getPhase (10), 5.0 / 64.0, 1.0e-12);
    EXPECT_NEAR (at.clock.getPhase (4), 0.0, 1.0e-12);
    EXPECT_EQ (at.clock.getPhase (11), 0.0);
}

TEST (BeatClock, FollowsASyncSourceOnItsGrid)
{
    ClockAt source (120.0, 48000.0, 3250.0);
    BeatClock follower;
    follower.prepare (48000.0);
    follower.setTempo (90.0, false);
    // Index 8 is a 16-beat grid, 8000 clock ms. The follower was stopped at 90 bpm and must take
    // over the running state, tempo and position in one call.
    EXPECT_TRUE (follower.syncTo (source.clock, false, 8, false, true));
    EXPECT_TRUE (follower.isRunning());
    EXPECT_DOUBLE_EQ (follower.getTempo(), 120.0);
    EXPECT_DOUBLE_EQ (follower.getPosition(), 3250.0);
    EXPECT_TRUE (follower.hasJumped());
    // The two clocks already agree, so a repeated sync has nothing to change and answers false.
    EXPECT_FALSE (follower.syncTo (source.clock, false, 8, false, true));

    // It claims to run at 60 bpm but leaves isSyncSource as inherited. The refused sync must leave
    // the follower's 120 bpm alone.
    struct NotASource : public clocks::BeatClock
    {
        double getPreviousBoundaryDistance (int, double) const override { return 0.0; }
        double getNextBoundaryDistance (int, double) const override { return 0.0; }
        double getTempo() const override { return 60.0; }
        bool isRunning() const override { return true; }
        double getRateFactor() const override { return 1.0; }
    } other;
    EXPECT_FALSE (follower.syncTo (other, false, 8, false, true));
    EXPECT_DOUBLE_EQ (follower.getTempo(), 120.0);
}

TEST (BeatClock, AdvanceAndBoundaryQueriesDoNotAllocate)
{
    ClockAt at (133.0, 44100.0);
    // Counting begins after the clock is built, so only the advances and queries in the loop are
    // measured.
    quelbrane_testing::AllocationCounter counter;
    double sum = 0.0;
    for (int block = 0; block < 1000; ++block)
    {
        at.clock.advance (256);
        for (int index = 0; index <= 11; ++index)
            sum += at.clock.getNextBoundaryDistance (index, 0.0) + at.clock.getPreviousBoundaryDistance (index, 0.0);
    }
    EXPECT_EQ (counter.count(), 0);
    // Using the sum keeps the query results needed, so the compiler cannot drop the calls being
    // measured.
    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace beatclocktest
