#pragma once

// What every effects benchmark shares: the block format (512 stereo frames at 44.1 kHz),
// a few seconds of music-like test signal fed block by block, and the counters that turn
// a measured time into a share of the block's duration.

#include "effects/units/Unit.h"
#include "effects/zelp/Backend.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace mofx
{
class Dsp;
}

namespace effects_bench
{
constexpr int blockSize = 512;
constexpr double sampleRate = 44100.0;
/** 11.61 ms: what the audio thread has for one block. */
constexpr double blockSeconds = blockSize / sampleRate;
constexpr int signalSeconds = 4;
constexpr int signalBlocks = static_cast<int> (sampleRate * signalSeconds) / blockSize;

/** Stereo, planar: detuned harmonic chords that change every second, a decaying kick
    every 0.5 s and noise hats in between, peaking near -4 dBFS; the channels differ.
    Made once, the same on every run. */
const juce::AudioBuffer<float>& testSignal();

/** Copies block `index` (wrapping) of the test signal into the stereo target (the target
    keeps its own storage; it is sized to blockSize frames). One copy costs about 0.05 us,
    which the CopyOnly benchmark shows. */
void loadBlock (juce::AudioBuffer<float>& target, std::int64_t index, int offsetBlocks = 0) noexcept;

/** Selects the zelp back end mode (0 plain loops, 1 the optimised set) before anything of
    the benchmark is built: units create their filters for the mode in force. The thread
    keeps denormals in either mode, as the audio thread does. Returns
    false (and marks the run skipped) for a mode the back end refuses. */
bool selectMode (benchmark::State& state, std::int32_t mode);

audio::UnitSpec blockSpec() noexcept;

/** Feeds `warmUpBlocks` blocks through `render` before timing starts, so fades, glides
    and first designs are over. */
template <typename Render>
void warmUp (Render&& render, int warmUpBlocks = 64)
{
    for (int b = 0; b < warmUpBlocks; ++b)
        render (b);
}

/** Measures the timed loop's wall time itself, for "pct_block": the time per iteration
    (one block of every column the benchmark runs) as a percentage of blockSeconds.
    Start it just before the loop and report just after. */
class BlockShare
{
public:
    BlockShare() noexcept : start (std::chrono::steady_clock::now()) {}
    void report (benchmark::State& state) const;

private:
    std::chrono::steady_clock::time_point start;
};

/** Adds a counter holding microseconds per iteration for a stage whose time the
    benchmark measured itself (seconds summed over every iteration). */
void addStageMicros (benchmark::State& state, const char* name, double totalSeconds);

/** Prepares the unit, warms it up and times one block per iteration; `perBlock` runs
    before each block, inside the timing (the setter calls of a control being moved). */
template <typename PerBlock>
void runUnitBlocks (benchmark::State& state, audio::Unit& unit, PerBlock&& perBlock)
{
    unit.prepare (blockSpec());
    juce::AudioBuffer<float> block (2, blockSize);
    audio::BlockHolder holder { &block };
    std::int64_t index = 0;
    warmUp ([&] (int) { perBlock (index); loadBlock (block, index++); unit.process (holder); });
    float checksum = 0.0f;
    const BlockShare share;
    for (auto _ : state)
    {
        perBlock (index);
        loadBlock (block, index++);
        unit.process (holder);
        checksum += block.getSample (1, blockSize - 1);
    }
    benchmark::DoNotOptimize (checksum);
    unit.release();
    share.report (state);
}

inline void runUnitBlocks (benchmark::State& state, audio::Unit& unit)
{
    runUnitBlocks (state, unit, [] (std::int64_t) {});
}

/** The effect DSP plug-ins as the benchmarks run them. */
enum EffectKind : int
{
    flangerEffect,
    highPass4Effect,
    highPass10Effect,
    lowPass24Effect,
    delayEffect
};

const char* effectName (int kind) noexcept;

/** The effect's wrapper with performance settings: engaged, an audible wet signal,
    modulation running (null for an unknown kind). */
std::unique_ptr<mofx::Dsp> makeEngagedEffect (int kind);
} // namespace effects_bench
