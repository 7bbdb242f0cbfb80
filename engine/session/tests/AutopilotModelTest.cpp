/*
 * Drives the autopilot models by hand, one position in beats at a time, over a grid double, and
 * compares the stop and start events they queue with sequences worked out here. A test starts a
 * model, advances it and drains it with takeEvents, or swaps and pops the two event queues itself
 * where the handover is the subject. Draining between advances matters: events left behind mix
 * with the next step's, and a queue without room postpones the step. The models draw from a fixed
 * seed, so their picks repeat from run to run.
 */
#include "engine/session/AutopilotModelLine.h"
#include "engine/session/AutopilotModelRandom.h"
#include "engine/session/tests/AutopilotTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using autopilot_test::eventsOfKind;
using autopilot_test::GridDouble;
using autopilot_test::takeEvents;
using quelbrane_engine::AutopilotEvent;
using quelbrane_engine::AutopilotModel;
using quelbrane_engine::AutopilotModelLine;
using quelbrane_engine::AutopilotModelLineBounce;
using quelbrane_engine::AutopilotModelRandom;

// One seed for the models and for the replay in the first test; the two agree only while both
// start from the same value.
constexpr std::int64_t autopilotModelSeed = 1234;

/** Pushes one start per step and counts the base's calls into it. */
class AutopilotProbeModel final : public AutopilotModel
{
public:
    // The probe adds no stepping rules of its own, so what these tests observe (idling, requests,
    // queue handover) comes from the base class.
    explicit AutopilotProbeModel (GridDouble& grid) : AutopilotModel ("Probe", grid) {}
    void reset() override { ++resets; }
    void stopped() override { ++stops; }
    void step (double position) override
    {
        ++steps;
        // The position goes into the quantise field, which makes each event tell which step wrote
        // it: after advance (3.0) the event popped has quantizeIndex 3.
        pushEvent (0, 0, true, static_cast<int> (position));
    }
    int resets = 0, stops = 0, steps = 0;
};

/** A line change as the message thread sees it: the old line's stops, then the starts. */
void autopilotExpectLineChange (const std::vector<AutopilotEvent>& events, int oldLine, int newLine, int columns, int starts)
{
    // A line of -1 means nothing was started before, so no stops are due. Otherwise every column
    // of the old line gets a stop, loaded or not, in ascending column order.
    const int stops = oldLine == -1 ? 0 : columns;
    // The size is asserted, not expected, because the loops below index up to stops + starts. A
    // failure leaves only this helper; the calling test goes on.
    ASSERT_EQ (static_cast<int> (events.size()), stops + starts);
    for (int i = 0; i < stops; ++i)
    {
        EXPECT_FALSE (events[static_cast<std::size_t> (i)].play);
        EXPECT_EQ (events[static_cast<std::size_t> (i)].column, i);
        EXPECT_EQ (events[static_cast<std::size_t> (i)].row, oldLine);
    }
    // The set folds equal columns together, so its size matches the number of starts only when no
    // column was picked twice.
    std::set<int> picked;
    for (int i = stops; i < stops + starts; ++i)
    {
        const auto& event = events[static_cast<std::size_t> (i)];
        EXPECT_TRUE (event.play);
        EXPECT_EQ (event.row, newLine);
        picked.insert (event.column);
    }
    EXPECT_EQ (static_cast<int> (picked.size()), starts) << "a column picked twice";
    for (const auto& event : events)
        EXPECT_EQ (event.quantizeIndex, 6);
}

// One advance and what it must lead to. The cases of a table run in order on one model, so each
// depends on the steps before it.
struct AutopilotStepCase
{
    double position;
    int line; // the line after the step; -1 when the step must change nothing
};

// The columns keep the order of the start events, which is the order of the picks; a caller that
// cares only about which columns were started must sort them.
std::vector<int> autopilotStartedColumns (const std::vector<AutopilotEvent>& events)
{
    std::vector<int> columns;
    for (const auto& event : eventsOfKind (events, true))
        columns.push_back (event.column);
    return columns;
}
} // namespace

TEST (AutopilotModelLine, ChangesLineTwoBeatsBeforeEachStepAndStartsSeededPicksAtFourBeats)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    AutopilotModelLine lines (grid, autopilotModelSeed);
    lines.start (8.0);
    lines.setMaxPlayingPads (2);
    // The picks replayed: two draws per line from the seed, each removing its column.
    juce::Random replay (autopilotModelSeed);
    // The generator is captured by reference so that its sequence runs on from line to line: the
    // first call draws from 10 and then 9 candidates, and the next call continues with the third
    // draw. A call for a step that changes nothing would put the replay out of step with the
    // model.
    const auto replayedPicks = [&replay] {
        std::vector<int> candidates { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };
        std::vector<int> picked;
        for (int i = 0; i < 2; ++i)
        {
            const int index = replay.nextInt (static_cast<int> (candidates.size()));
            picked.push_back (candidates[static_cast<std::size_t> (index)]);
            candidates.erase (candidates.begin() + index);
        }
        return picked;
    };

    const std::vector<AutopilotStepCase> steps { { 0.0, 0 },  { 3.0, -1 }, { 5.99, -1 }, { 6.0, 1 },  { 13.9, -1 }, { 14.0, 2 },
                                                 { 22.0, 3 }, { 30.0, 4 }, { 38.0, 5 },  { 46.0, 6 }, { 54.0, 7 },   { 62.0, 8 },
                                                 { 70.0, 9 }, { 77.9, -1 }, { 78.0, 0 }, { 86.0, 1 } };
    int line = -1;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.position);
        lines.advance (step.position);
        const auto events = takeEvents (lines);
        if (step.line == -1)
        {
            EXPECT_TRUE (events.empty());
            continue;
        }
        // The old line is carried along in `line`, since the stops must name the row started last:
        // at 6.0 that is ten stops on row 0, then two starts on row 1.
        autopilotExpectLineChange (events, line, step.line, 10, 2);
        EXPECT_EQ (autopilotStartedColumns (events), replayedPicks()) << "picks follow the seed";
        EXPECT_EQ (lines.getCurrentLine(), step.line);
        line = step.line;
    }
}

TEST (AutopilotModelLine, StartsEveryLoadedPadOfALineWithFewerThanTheMaximum)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10, false);
    grid.cell (3, 0).loaded = true;
    grid.cell (7, 0).loaded = true;
    AutopilotModelLine lines (grid, autopilotModelSeed);
    lines.start (8.0);
    lines.setMaxPlayingPads (3);
    lines.advance (0.0);
    auto started = autopilotStartedColumns (takeEvents (lines));
    // Which of the two is drawn first depends on the seed, and only the set of columns matters
    // here.
    std::sort (started.begin(), started.end());
    EXPECT_EQ (started, (std::vector<int> { 3, 7 }));
}

TEST (AutopilotModelLine, ASkippedLineKeepsTheOffsetOneStepFurtherForTheRestOfTheRun)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    // Row 1 loses all its pads, so the step that would land on it has to move on to row 2.
    for (int c = 0; c < 10; ++c)
        grid.cell (c, 1).loaded = false;
    AutopilotModelLine lines (grid, autopilotModelSeed);
    lines.start (8.0);
    lines.setMaxPlayingPads (2);

    const std::vector<AutopilotStepCase> steps { { 0.0, 0 }, { 6.0, 2 }, { 14.0, 3 }, { 22.0, 4 } };
    int line = -1;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.position);
        lines.advance (step.position);
        autopilotExpectLineChange (takeEvents (lines), line, step.line, 10, 2);
        line = step.line;
    }
    EXPECT_DOUBLE_EQ (lines.getOffset(), 8.0);
}

TEST (AutopilotModelLine, AStoppedClockChangesNothingAndAResetClockRecomputesTheLine)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    AutopilotModelLine lines (grid, autopilotModelSeed);
    lines.start (8.0);
    lines.setMaxPlayingPads (2);
    lines.advance (0.0);
    lines.advance (6.0);
    takeEvents (lines);

    // The query count tells a step that was not attempted from one that was attempted and wrote
    // nothing; the empty event list alone could not.
    const long queriesBefore = grid.loadedQueries.load();
    lines.advance (6.0);
    EXPECT_TRUE (takeEvents (lines).empty());
    EXPECT_EQ (grid.loadedQueries.load(), queriesBefore) << "the same position does not step";

    lines.advance (0.0);
    autopilotExpectLineChange (takeEvents (lines), 1, 0, 10, 2);
}

TEST (AutopilotModelLine, ARestartLaunchesTheLineItFallsOnAgain)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    AutopilotModelLine lines (grid, autopilotModelSeed);
    lines.start (8.0);
    lines.setMaxPlayingPads (2);
    lines.advance (0.0);
    takeEvents (lines);
    lines.stop();
    lines.start (8.0);
    lines.setMaxPlayingPads (2);
    lines.advance (1.0);
    autopilotExpectLineChange (takeEvents (lines), -1, 0, 10, 2);
}

TEST (AutopilotModelLine, ANewAdvanceLengthTakesEffectFromTheNextStep)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    AutopilotModelLine lines (grid, autopilotModelSeed);
    lines.start (8.0);
    lines.advance (0.0);
    takeEvents (lines);
    lines.setAdvanceBeats (16.0);

    const std::vector<AutopilotStepCase> steps { { 6.0, -1 }, { 13.9, -1 }, { 14.0, 1 }, { 29.9, -1 }, { 30.0, 2 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.position);
        lines.advance (step.position);
        const auto events = takeEvents (lines);
        EXPECT_EQ (events.empty(), step.line == -1);
        if (step.line != -1)
        {
            EXPECT_EQ (lines.getCurrentLine(), step.line);
        }
    }
}

TEST (AutopilotModelBounce, VisitsTheRowsDownAndBackUpInEighteenSteps)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    AutopilotModelLineBounce bounce (grid, autopilotModelSeed);
    bounce.start (8.0);
    bounce.setMaxPlayingPads (1);
    int line = -1;
    // k runs to 18 inclusive to see the turn at both ends: row 9 at k = 9, row 8 at k = 10, and
    // row 0 again at k = 18. Neither end row is played twice in a row.
    for (int k = 0; k <= 18; ++k)
    {
        SCOPED_TRACE (k);
        const int expected = k < 10 ? k : 18 - k;
        bounce.advance (8.0 * k);
        const auto events = takeEvents (bounce);
        autopilotExpectLineChange (events, line, expected, 10, 1);
        // Half-way through a step nothing may happen: the earliest lead seen with these pads is
        // half a beat, so the next change is due at 8k + 7.5, well after 8k + 4.
        bounce.advance (8.0 * k + 4.0);
        EXPECT_TRUE (takeEvents (bounce).empty());
        line = expected;
    }
    EXPECT_EQ (bounce.getCurrentLine(), 0);
}

TEST (AutopilotModelBounce, LeadsEachBoundaryByHalfTheNextRowsShortestQuantize)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    for (int c = 0; c < 10; ++c)
        grid.cell (c, 3).quantizeIndex = 6; // 4 beats: row 3 comes 2 beats early
    // One pad is enough to shorten the lead of its whole row, as the minimum over the row decides.
    grid.cell (5, 4).quantizeIndex = 2;     // 1/4 beat: row 4 comes 1/8 beat early
    AutopilotModelLineBounce bounce (grid, autopilotModelSeed);
    bounce.start (8.0);
    EXPECT_DOUBLE_EQ (bounce.getRowMinimumQuantize (3), 4.0);
    EXPECT_DOUBLE_EQ (bounce.getRowMinimumQuantize (4), 0.25);

    // Rows 1 and 2 keep the double's own quantise, which gives a lead of half a beat: 8 - 0.5 =
    // 7.5 and 16 - 0.5 = 15.5. Row 3 comes at 24 - 2 = 22.0 and row 4 at 32 - 0.125 = 31.875.
    // These values are exact in binary, so no tolerance is needed.
    const std::vector<AutopilotStepCase> steps { { 0.0, 0 },    { 7.4, -1 },    { 7.5, 1 },   { 15.4, -1 }, { 15.5, 2 },
                                                 { 21.9, -1 }, { 22.0, 3 },    { 31.8, -1 }, { 31.875, 4 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.position);
        bounce.advance (step.position);
        const auto events = takeEvents (bounce);
        EXPECT_EQ (events.empty(), step.line == -1);
        if (step.line != -1)
        {
            EXPECT_EQ (bounce.getCurrentLine(), step.line);
        }
    }
}

namespace
{
// A small grid with its loaded pads as (column, row) pairs. `positions` and `lines` run in
// parallel and must have the same length, since the test indexes both with one counter.
struct AutopilotLineEdgeCase
{
    const char* name;
    bool bounce;
    int columns, rows;
    std::vector<std::pair<int, int>> loaded;
    std::vector<double> positions;
    std::vector<int> lines; // current line after each position
};
} // namespace

TEST (AutopilotModelLineEdges, FewRowsAndEmptyLinesEndEachStepWithinBoundedWork)
{
    // With a single playable row the search for the next line comes back to the row it left, so
    // the line stays the same at every position. The two-row case alternates, as the bounce turns
    // round at each end.
    const std::vector<AutopilotLineEdgeCase> cases {
        { "one row, Lines", false, 3, 1, { { 0, 0 }, { 1, 0 }, { 2, 0 } }, { 0.0, 8.0, 16.0 }, { 0, 0, 0 } },
        { "one row, Bounce Lines", true, 3, 1, { { 0, 0 }, { 1, 0 }, { 2, 0 } }, { 0.0, 8.0, 16.0 }, { 0, 0, 0 } },
        { "two rows, Bounce Lines", true, 3, 2, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 2, 1 } }, { 0.0, 8.0, 16.0, 24.0 }, { 0, 1, 0, 1 } },
        { "only row 7, Lines", false, 10, 10, { { 4, 7 } }, { 0.0, 8.0, 16.0 }, { 7, 7, 7 } },
        { "only row 7, Bounce Lines", true, 10, 10, { { 4, 7 } }, { 0.0, 8.0, 16.0 }, { 7, 7, 7 } },
    };
    for (const auto& edge : cases)
    {
        SCOPED_TRACE (edge.name);
        GridDouble grid;
        grid.setLoadedGrid (edge.columns, edge.rows, false);
        for (const auto& [c, r] : edge.loaded)
            grid.cell (c, r).loaded = true;
        std::unique_ptr<AutopilotModelLine> model;
        if (edge.bounce)
            model = std::make_unique<AutopilotModelLineBounce> (grid, autopilotModelSeed);
        else
            model = std::make_unique<AutopilotModelLine> (grid, autopilotModelSeed);
        model->start (8.0);
        for (std::size_t i = 0; i < edge.positions.size(); ++i)
        {
            const long before = grid.loadedQueries.load();
            model->advance (edge.positions[i]);
            EXPECT_EQ (model->getCurrentLine(), edge.lines[i]) << "at " << edge.positions[i];
            // The search must end even when nearly every row is empty. The limit is two passes
            // over the grid: 6 queries for one row of three columns, 200 for ten by ten.
            EXPECT_LE (grid.loadedQueries.load() - before, 2L * edge.rows * edge.columns) << "at " << edge.positions[i];
        }
    }
}

TEST (AutopilotModelLineEdges, AGridEmptiedWhileRunningStepsNothingUntilAPadIsLoadedAgain)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    AutopilotModelLine lines (grid, autopilotModelSeed);
    AutopilotModelLine firstStepOnEmpty (grid, autopilotModelSeed);
    lines.start (8.0);
    firstStepOnEmpty.start (8.0);
    lines.setMaxPlayingPads (2);
    lines.advance (0.0);
    takeEvents (lines);

    // The pads go away without a stop or a restart, so both models keep running and have to cope
    // with a search that finds nothing.
    grid.setLoadedGrid (10, 10, false);
    for (auto* model : { &lines, &firstStepOnEmpty })
    {
        const int lineBefore = model->getCurrentLine();
        const long before = grid.loadedQueries.load();
        model->advance (6.0);
        EXPECT_TRUE (takeEvents (*model).empty());
        EXPECT_LE (grid.loadedQueries.load() - before, 2L * 10 * 10);
        EXPECT_EQ (model->getCurrentLine(), lineBefore);
    }
    // Had the ten fruitless skips stayed in the offset, as a successful skip does, later lines
    // would be shifted by them.
    EXPECT_DOUBLE_EQ (firstStepOnEmpty.getOffset(), 0.0) << "a search that found nothing is put back";

    grid.cell (2, 5).loaded = true;
    for (auto* model : { &lines, &firstStepOnEmpty })
    {
        const int lineBefore = model->getCurrentLine();
        // The one loaded pad, column 2 of row 5, is found from whatever line the position gives.
        // Stops are expected only from a model that had started a line before, which `lineBefore`
        // tells.
        model->advance (14.0);
        const auto events = takeEvents (*model);
        autopilotExpectLineChange (events, lineBefore, 5, 10, 1);
        EXPECT_EQ (autopilotStartedColumns (events), (std::vector<int> { 2 }));
    }
}

//==============================================================================
TEST (AutopilotModelRandom, ActsOnceWhenTheBeatOneAheadReachesEachMultipleOfTheInterval)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    AutopilotModelRandom random (grid, autopilotModelSeed);
    random.start (8.0);
    std::vector<double> acted;
    // Half-beat steps visit each beat twice, which shows that a beat acts only once: 7.0 acts (7 +
    // 1 = 8) and 7.5 does not. The step of 0.5 is exact in binary, so the positions collected can
    // be compared for equality.
    for (double position = 0.0; position <= 40.0; position += 0.5)
        if (random.advance (position), ! takeEvents (random).empty())
            acted.push_back (position);
    EXPECT_EQ (random.getInterval(), 8);
    // The act at 0.0 is the run's first and comes at once; the others follow at 8k - 1.
    EXPECT_EQ (acted, (std::vector<double> { 0.0, 7.0, 15.0, 23.0, 31.0, 39.0 }));
}

TEST (AutopilotModelRandom, AThirdPickStopsTheOldestAndAPickInAHistoryColumnReplacesItSilently)
{
    struct RandomPickCase
    {
        const char* name;
        int columns, rows;
        // Per act: stops then starts, as counts, and whether the stop is of the oldest pick.
        std::vector<std::pair<int, int>> stopsAndStarts;
        std::vector<int> historySizes;
    };
    // The pads are laid out so that the counts don't depend on the seed. In one row of three, the
    // two history pads are barred and the third act can only pick the remaining column, which
    // pushes out the oldest. In one column every pick shares the column of the single entry, so it
    // replaces it and the history stays at 1.
    const std::vector<RandomPickCase> cases {
        { "three columns of one row", 3, 1, { { 0, 1 }, { 0, 1 }, { 1, 1 }, { 1, 1 } }, { 1, 2, 2, 2 } },
        { "one column of three rows", 1, 3, { { 0, 1 }, { 0, 1 }, { 0, 1 } }, { 1, 1, 1 } },
    };
    for (const auto& pickCase : cases)
    {
        SCOPED_TRACE (pickCase.name);
        GridDouble grid;
        grid.setLoadedGrid (pickCase.columns, pickCase.rows);
        AutopilotModelRandom random (grid, autopilotModelSeed);
        random.start (8.0);
        random.setMaxPlayingPads (2);
        std::vector<AutopilotEvent> starts;
        for (std::size_t act = 0; act < pickCase.stopsAndStarts.size(); ++act)
        {
            // The first act comes at 0.0 and later ones one beat before each multiple of 8: act 1
            // at 7.0, act 2 at 15.0.
            random.advance (act == 0 ? 0.0 : 8.0 * static_cast<double> (act) - 1.0);
            const auto events = takeEvents (random);
            const auto stops = eventsOfKind (events, false);
            const auto started = eventsOfKind (events, true);
            ASSERT_EQ (static_cast<int> (stops.size()), pickCase.stopsAndStarts[act].first) << "act " << act;
            ASSERT_EQ (static_cast<int> (started.size()), pickCase.stopsAndStarts[act].second) << "act " << act;
            if (! stops.empty())
            {
                // The oldest entry still held: two starts back.
                const auto& oldest = starts[starts.size() - 2];
                EXPECT_EQ (stops[0].column, oldest.column);
                EXPECT_EQ (stops[0].row, oldest.row);
                EXPECT_FALSE (events.front().play) << "the stop comes before the start";
            }
            for (const auto& event : events)
                EXPECT_EQ (event.quantizeIndex, 4);
            // Added after the check above, so that `starts` holds only earlier picks there: at act
            // 2 it has two entries and index 0 is the oldest.
            starts.push_back (started[0]);
            EXPECT_EQ (random.getHistorySize(), pickCase.historySizes[act]) << "act " << act;
        }
    }
}

TEST (AutopilotModelRandom, RefillsFromLoadedPadsOutsideItsHistoryAndKeepsTheHistoryOverAStop)
{
    GridDouble grid;
    grid.setLoadedGrid (4, 3);
    grid.cell (1, 1).loaded = false;
    AutopilotModelRandom random (grid, autopilotModelSeed);
    random.start (8.0);
    random.setMaxPlayingPads (2);
    random.advance (0.0);
    takeEvents (random);
    // Twelve cells less the unloaded one leave 11 after the refill, and the pick takes one more:
    // 10.
    EXPECT_EQ (random.getAvailableSize(), 4 * 3 - 1 - 1);
    EXPECT_EQ (random.getHistorySize(), 1);

    random.stop();
    EXPECT_EQ (random.getAvailableSize(), 0);
    EXPECT_EQ (random.getHistorySize(), 1);
    random.start (8.0);
    EXPECT_EQ (random.getHistorySize(), 1);
    random.advance (0.0);
    takeEvents (random);
    // The refill leaves out the pad still in the history, giving 10, and the new pick makes it 9,
    // whichever column it falls in.
    EXPECT_EQ (random.getAvailableSize(), 4 * 3 - 1 - 2) << "refilled without the pads of its history";
}

TEST (AutopilotModelRandom, WithoutALoadedPadStaysIdle)
{
    GridDouble grid;
    grid.setLoadedGrid (4, 4, false);
    AutopilotModelRandom random (grid, autopilotModelSeed);
    random.start (8.0);
    EXPECT_TRUE (random.isIdle());
    random.advance (0.0);
    // Both positions would act on a loaded grid, the first as the run's first step and 7.0 as the
    // beat before 8.
    random.advance (7.0);
    EXPECT_TRUE (takeEvents (random).empty());
    EXPECT_FALSE (random.takeStopAllRequest());
}

//==============================================================================
TEST (AutopilotModel, AGridWithoutLoadedPadsLeavesTheModelIdle)
{
    struct IdleCase
    {
        const char* name;
        int columns, rows;
    };
    // A grid of no size and a grid of pads without media must be treated alike.
    for (const auto& idle : { IdleCase { "no pack", 0, 0 }, IdleCase { "no loaded pad", 4, 4 } })
    {
        SCOPED_TRACE (idle.name);
        GridDouble grid;
        grid.setLoadedGrid (idle.columns, idle.rows, false);
        AutopilotProbeModel model (grid);
        model.start (8.0);
        model.advance (1.0);
        model.stop();
        EXPECT_TRUE (model.isIdle());
        // The sum of the three counters is zero only if none of the hooks ran: an idle model
        // doesn't call stopped() on a stop either.
        EXPECT_EQ (model.resets + model.stops + model.steps, 0);
        EXPECT_FALSE (model.takeStopAllRequest());
        EXPECT_FALSE (model.takeStopNonLoopRequest());
        EXPECT_FALSE (model.carryOutDiscardRequest());
        EXPECT_TRUE (takeEvents (model).empty());
    }
}

TEST (AutopilotModel, StartingOnALoadedGridResetsAndAsksForTheWholeGridToStopFirst)
{
    GridDouble grid;
    grid.setLoadedGrid (4, 3);
    AutopilotProbeModel model (grid);
    model.start (16.0);
    EXPECT_FALSE (model.isIdle());
    EXPECT_EQ (model.resets, 1);
    EXPECT_EQ (model.getColumns(), 4);
    EXPECT_EQ (model.getRows(), 3);
    EXPECT_DOUBLE_EQ (model.getAdvanceBeats(), 16.0);
    EXPECT_TRUE (model.takeStopAllRequest());
    EXPECT_FALSE (model.takeStopAllRequest()) << "reading clears it";
}

TEST (AutopilotModel, RowShortestQuantizeCountsNoneAsOneBeatAndAMissingPadEndsItsColumn)
{
    GridDouble grid;
    grid.setLoadedGrid (3, 3);
    // Index 11 stands for no quantise and counts as one beat, so row 1 gives 1.0. Row 0 takes the
    // smallest of its three, index 2, a quarter of a beat.
    const std::array<std::array<int, 3>, 3> indexes { { { 4, 11, 7 }, { 2, 11, 8 }, { 6, 11, 0 } } }; // [column][row]
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            grid.cell (c, r).quantizeIndex = indexes[static_cast<std::size_t> (c)][static_cast<std::size_t> (r)];
    grid.cell (2, 1).present = false; // column 2 ends at row 1: its row 2 (1/16) is not met

    AutopilotProbeModel model (grid);
    model.start (8.0);
    // Row 2 gives 8.0 from index 7 in column 0. The index 0 in column 2 would be shorter but lies
    // below the missing pad. Rows outside the grid (3, -1 and 10) answer 0.0.
    const std::vector<std::pair<int, double>> rows { { 0, 0.25 }, { 1, 1.0 }, { 2, 8.0 }, { 3, 0.0 }, { -1, 0.0 }, { 10, 0.0 } };
    for (const auto& [row, beats] : rows)
        EXPECT_DOUBLE_EQ (model.getRowMinimumQuantize (row), beats) << "row " << row;
}

TEST (AutopilotModel, StoppingDropsTheHandedAndTheWrittenEventsOfTheRun)
{
    GridDouble grid;
    grid.setLoadedGrid (2, 2);
    AutopilotProbeModel model (grid);
    model.start (8.0);
    model.advance (1.0);
    EXPECT_TRUE (model.swapQueuesIfReady()) << "event 1 handed";
    // Now each queue holds one event: that of position 1 handed over and unread, that of position
    // 2 written and waiting. The stop has to get rid of both.
    model.advance (2.0);
    EXPECT_FALSE (model.swapQueuesIfReady()) << "the handed queue is not drained yet";

    model.stop();
    EXPECT_EQ (model.stops, 1);
    EXPECT_TRUE (model.takeStopNonLoopRequest());
    AutopilotEvent event;
    // The handed event of position 1 is still in its queue at this point; the pending drop alone
    // keeps it from being read.
    EXPECT_FALSE (model.popEvent (event)) << "nothing of a stopped run is delivered";
    EXPECT_FALSE (model.swapQueuesIfReady()) << "nothing is handed before the drop";
    EXPECT_TRUE (model.carryOutDiscardRequest());
    EXPECT_FALSE (model.carryOutDiscardRequest()) << "carried out once";

    model.start (8.0);
    EXPECT_FALSE (model.swapQueuesIfReady()) << "the written event of position 2 went with its run";
    model.advance (3.0);
    ASSERT_TRUE (model.swapQueuesIfReady());
    ASSERT_TRUE (model.popEvent (event));
    // 3 is the position of the new run's only step; a 1 or a 2 here would be an event left over
    // from the stopped run.
    EXPECT_EQ (event.quantizeIndex, 3);
    EXPECT_FALSE (model.popEvent (event));
}

TEST (AutopilotModel, ABlockBetweenTheTakeAndTheDropKeepsTheNewRunsEvents)
{
    GridDouble grid;
    grid.setLoadedGrid (2, 2);
    AutopilotProbeModel model (grid);
    model.start (8.0);
    model.advance (1.0);
    ASSERT_TRUE (model.swapQueuesIfReady());
    AutopilotEvent event;
    ASSERT_TRUE (model.popEvent (event));
    ASSERT_FALSE (model.popEvent (event)) << "the read queue is drained";

    // A restart: the stop asks for a drop of an already drained queue, the new run steps.
    model.stop();
    model.start (8.0);
    // The new run writes while the drop asked for by the old run is still outstanding, so the drop
    // must tell the two runs' events apart.
    model.advance (5.0);
    EXPECT_FALSE (model.swapQueuesIfReady()) << "a block before the drop hands nothing";
    // The relay's drop, then the blocks and the relay as they come.
    EXPECT_TRUE (model.carryOutDiscardRequest());
    EXPECT_FALSE (model.popEvent (event));
    ASSERT_TRUE (model.swapQueuesIfReady()) << "the next block hands the new run's step";
    // A second call after the handover must leave the queue just handed over alone; the pop below
    // would fail if it dropped it.
    model.carryOutDiscardRequest();
    ASSERT_TRUE (model.popEvent (event)) << "the new run's first step reaches the relay";
    EXPECT_EQ (event.quantizeIndex, 5);
}

TEST (AutopilotModelRandom, ANearlyFullQueuePostponesTheStepWithinItsBeatAndLosesNoStop)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    AutopilotModelRandom random (grid, autopilotModelSeed);
    // With an interval of one beat each beat makes a pick, which fills the history quickly.
    random.start (1.0);
    random.setMaxPlayingPads (10);
    for (int beat = 0; beat < 80 && random.getHistorySize() < 10; ++beat)
    {
        random.advance (beat);
        takeEvents (random);
    }
    ASSERT_EQ (random.getHistorySize(), 10) << "a pad of every column in the history";

    // The history survives a start on a one-column grid; nobody takes the starts it writes.
    grid.setLoadedGrid (1, 10);
    random.start (1.0);
    random.setMaxPlayingPads (10);
    for (int beat = 100; beat < 350; ++beat) // up to 250 starts: at most six places left
        random.advance (beat);
    EXPECT_GE (random.getPendingEventCount(), quelbrane_engine::AutopilotEventQueue::capacity - AutopilotModel::stepRoom);

    // The next pick stops the nine pads of the other columns: the step needs ten places.
    random.setMaxPlayingPads (1);
    random.setAdvanceBeats (8.0);
    random.advance (1007.0); // the beat one ahead is 1008, a multiple of 8
    std::vector<AutopilotEvent> delivered;
    // Several rounds are needed because events may wait in both queues; a take may free the way
    // for the next handover.
    for (int round = 0; round < 3; ++round)
        for (const auto& event : takeEvents (random))
            delivered.push_back (event);
    EXPECT_TRUE (eventsOfKind (delivered, false).empty()) << "the step waited for room";

    // The beat one ahead is still 1008 and has not been acted on, so the postponed step is made
    // now that there is room. Were it counted as done at 1007.0, the nine stops would be lost.
    random.advance (1007.5); // the next block, the same beat
    const auto step = takeEvents (random);
    const auto stops = eventsOfKind (step, false);
    EXPECT_EQ (stops.size(), 9u);
    std::set<int> stoppedColumns;
    for (const auto& stop : stops)
        stoppedColumns.insert (stop.column);
    EXPECT_EQ (stoppedColumns, (std::set<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    ASSERT_EQ (eventsOfKind (step, true).size(), 1u);
    EXPECT_EQ (eventsOfKind (step, true).front().column, 0);
    EXPECT_EQ (random.getHistorySize(), 1);
}

TEST (AutopilotModelRandom, AFullHistoryAndAPickInOneOfItsColumnsStopsNothing)
{
    GridDouble grid;
    grid.setLoadedGrid (2, 2);
    AutopilotModelRandom random (grid, autopilotModelSeed);
    random.start (1.0);
    random.setMaxPlayingPads (2);
    int beat = 0;
    // Until both columns are in the history a pick either adds a column or replaces the entry of
    // its own, and neither stops a pad.
    for (; beat < 40 && random.getHistorySize() < 2; ++beat)
    {
        random.advance (beat);
        EXPECT_TRUE (eventsOfKind (takeEvents (random), false).empty());
    }
    ASSERT_EQ (random.getHistorySize(), 2);
    // Every later pick shares its column with a history entry: that entry leaves silently.
    for (const int end = beat + 12; beat < end; ++beat)
    {
        SCOPED_TRACE (beat);
        random.advance (beat);
        const auto events = takeEvents (random);
        EXPECT_TRUE (eventsOfKind (events, false).empty());
        EXPECT_EQ (eventsOfKind (events, true).size(), 1u);
        EXPECT_EQ (random.getHistorySize(), 2);
    }
}

TEST (AutopilotModel, AFullWriteQueuePostponesTheStepAndLosesNothing)
{
    GridDouble grid;
    grid.setLoadedGrid (10, 10);
    AutopilotModelLine lines (grid, autopilotModelSeed);
    lines.start (8.0);
    lines.setMaxPlayingPads (10);

    // Nobody takes the events: each line change writes 10 stops and 10 starts.
    int lastLine = -1;
    int postponed = 0;
    for (int k = 0; k < 20; ++k)
    {
        // These are the positions of the line changes (0, 6, 14, ...), so every advance asks for a
        // new line and an unchanged line can only mean a postponed step.
        const double position = k == 0 ? 0.0 : 8.0 * k - 2.0;
        lines.advance (position);
        if (lines.getCurrentLine() == lastLine)
            ++postponed;
        lastLine = lines.getCurrentLine();
    }
    EXPECT_GT (postponed, 0);
    // A change needs 20 places here. Fewer being free shows that the steps were held back for want
    // of room and no earlier.
    EXPECT_LT (quelbrane_engine::AutopilotEventQueue::capacity - lines.getPendingEventCount(), 20) << "postponed only when full";

    // Once the message thread takes them, the postponed position steps, and every line
    // change handed over is whole: the stops of the line started last, then the starts.
    auto events = takeEvents (lines);
    const int lineBefore = lines.getCurrentLine();
    // This is the position of the last advance in the loop. Repeating a position normally does
    // nothing, so a new line here shows that the postponed step was not recorded as made.
    lines.advance (8.0 * 19 - 2.0);
    EXPECT_NE (lines.getCurrentLine(), lineBefore);
    const auto more = takeEvents (lines);
    events.insert (events.end(), more.begin(), more.end());

    int startedRow = -1;
    std::size_t i = 0;
    while (i < events.size())
    {
        SCOPED_TRACE (i);
        const int stops = startedRow == -1 ? 0 : 10;
        // Checked before the indexing below, and also a check in itself: a line change cut short
        // by the full queue would leave an incomplete group at the end.
        ASSERT_LE (i + static_cast<std::size_t> (stops + 10), events.size());
        for (int s = 0; s < stops; ++s)
        {
            EXPECT_FALSE (events[i + static_cast<std::size_t> (s)].play);
            EXPECT_EQ (events[i + static_cast<std::size_t> (s)].row, startedRow);
        }
        // The row is read from the first start rather than counted up, since postponed steps pass
        // over lines. The next group's stops must then name this row, so a lost group would break
        // the chain.
        const int newRow = events[i + static_cast<std::size_t> (stops)].row;
        for (int s = stops; s < stops + 10; ++s)
        {
            EXPECT_TRUE (events[i + static_cast<std::size_t> (s)].play);
            EXPECT_EQ (events[i + static_cast<std::size_t> (s)].row, newRow);
        }
        i += static_cast<std::size_t> (stops + 10);
        startedRow = newRow;
    }
    EXPECT_EQ (startedRow, lines.getCurrentLine()) << "the lines handed over end at the current one";
}
