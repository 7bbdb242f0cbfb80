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
} // namespace quelbrane_benchmarks
