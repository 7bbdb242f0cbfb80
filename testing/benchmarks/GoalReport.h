#pragma once

#include <benchmark/benchmark.h>

namespace quelbrane_benchmarks
{
/** Reports the wall time per iteration under the counter `measure`, beside the goal
    ("goal_ms") and whether it was met ("within_goal" 1), with the goal in words as the
    label; answers the time per iteration in milliseconds. */
inline double reportAgainstGoal (benchmark::State& state, const char* measure, double totalMilliseconds,
                                 double goalMilliseconds, const char* goal)
{
    const double each = totalMilliseconds / (double) state.iterations();
    state.counters[measure] = each;
    state.counters["goal_ms"] = goalMilliseconds;
    state.counters["within_goal"] = each < goalMilliseconds ? 1.0 : 0.0;
    state.SetLabel (goal);
    return each;
}

/** Reports a share of one core, in percent, under the counter `measure`, beside the goal
    ("goal_percent") and whether it was met ("within_goal" 1, at or under the goal), with
    the goal in words as the label. */
inline void reportShareAgainstGoal (benchmark::State& state, const char* measure, double percent, double goalPercent,
                                    const char* goal)
{
    state.counters[measure] = percent;
    state.counters["goal_percent"] = goalPercent;
    state.counters["within_goal"] = percent <= goalPercent ? 1.0 : 0.0;
    state.SetLabel (goal);
}
} // namespace quelbrane_benchmarks
