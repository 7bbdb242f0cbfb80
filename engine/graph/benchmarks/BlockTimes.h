#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace graph_benchmark
{
/** The wall and thread-CPU time of every timed block of a run, and the counters they give:
    the real-time factor by wall and by CPU time, mean, median, p99 and worst block, and the
    worst block as a share of the block's own duration. */
class BlockTimes
{
public:
    explicit BlockTimes (std::size_t expectedBlocks) { wallTimes.reserve (expectedBlocks); }

    void add (double wallSeconds, double cpuSeconds)
    {
        wallTimes.push_back (wallSeconds);
        sumWall += wallSeconds;
        sumCpu += cpuSeconds;
        worstCpu = std::max (worstCpu, cpuSeconds);
    }

    std::size_t size() const noexcept { return wallTimes.size(); }
    double totalWallSeconds() const noexcept { return sumWall; }

    /** Sets the counters on state; blockSeconds is the audio duration of one block. */
    void report (benchmark::State& state, double blockSeconds)
    {
        if (wallTimes.empty())
            return;
        const auto blocks = static_cast<double> (wallTimes.size());
        std::sort (wallTimes.begin(), wallTimes.end());
        const auto percentile = [&] (double q) { return wallTimes[static_cast<std::size_t> (q * (blocks - 1))]; };
        state.counters["block_realtime_us"] = blockSeconds * 1e6;
        state.counters["realtime_factor"] = blockSeconds / (sumWall / blocks);
        state.counters["realtime_factor_cpu"] = blockSeconds / (sumCpu / blocks);
        state.counters["mean_block_us"] = sumWall / blocks * 1e6;
        state.counters["mean_block_cpu_us"] = sumCpu / blocks * 1e6;
        state.counters["median_block_us"] = percentile (0.5) * 1e6;
        state.counters["p99_block_us"] = percentile (0.99) * 1e6;
        state.counters["worst_block_us"] = wallTimes.back() * 1e6;
        state.counters["worst_block_pct"] = 100.0 * wallTimes.back() / blockSeconds;
        state.counters["worst_block_cpu_us"] = worstCpu * 1e6;
        state.counters["worst_block_cpu_pct"] = 100.0 * worstCpu / blockSeconds;
    }

private:
    std::vector<double> wallTimes;
    double sumWall = 0.0, sumCpu = 0.0, worstCpu = 0.0;
};
} // namespace graph_benchmark
