// A full grid of 100 pads played through their pad processors, as ten columns render them:
// each pad's media recorded at its own tempo (90 to 108 bpm) and followed to the session
// clock's 120 bpm, launched on the clock's beats by quantised starts, and every 25 blocks five
// pads stopped and launched again on the next beat. Each column sums its ten pads, and the
// columns are summed into the stereo block. 512-frame blocks at 44.1 kHz.
//
// Grid pads are time-stretch pads; the same grid with resampling (drum) pads is measured
// beside it for comparison. Reported: the real-time factor on one core (audio time over wall
// time, mean of a long run), the worst block and its share of the block's time, the 99th
// percentile and the median, and the same by the thread's CPU time (which leaves out the time
// other programs held the core on a loaded machine).

#include "audio_engine/quantize/QuantizedActionTarget.h"
#include "effects/zelp/Backend.h"
#include "effects/zelp/Primitives.h"
#include "engine/graph/benchmarks/BenchmarkLoops.h"
#include "engine/graph/benchmarks/BlockTimes.h"
#include "engine/graph/processors/AudioBufferReader.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/tests/FakeGraphSession.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace padgridbench
{
constexpr int numPads = 100;
constexpr int numColumns = 10;
constexpr int blockSize = 512;
constexpr double sampleRate = 44100.0;
constexpr double clockBpm = 120.0;
constexpr int loopBeats = 4;
constexpr int numTempos = 10;
constexpr int relaunchEveryBlocks = 25;
constexpr int padsPerRelaunch = 5;
constexpr int beatQuantize = 4;
constexpr int warmUpBlocks = 200;
constexpr int runBlocks = 4000;

double mediaBpmOf (int pad) { return 90.0 + 2.0 * (pad % numTempos); }

/** The pad's side of a quantised launch: starts its processor, synced, on the audio thread. */
struct Launcher : vorx::QuantizedActionTarget
{
    bool performQuantizedAction() override
    {
        pad->start (true);
        return true;
    }

    quelbrane_engine::PadAudioProcessor* pad = nullptr;
};

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1e-9 * static_cast<double> (now.tv_nsec);
}

struct PadGrid
{
    explicit PadGrid (bool stretch)
    {
        zelp::Backend::initialise();
        session.clock.setTempo (clockBpm, false);
        for (int t = 0; t < numTempos; ++t)
            loops.push_back (graph_benchmark::makeChordLoop (mediaBpmOf (t), t, loopBeats, sampleRate, 0.1));
        for (int p = 0; p < numPads; ++p)
        {
            auto& pad = *pads.emplace_back (std::make_unique<quelbrane_engine::PadAudioProcessor> ("Pad" + juce::String (p), stretch, session));
            pad.prepareToPlay (sampleRate, blockSize);
            pad.setClockTempo (clockBpm);
            auto& launcher = launchers.emplace_back (std::make_unique<Launcher>());
            launcher->pad = &pad;
            pad.createQuantizedAction (*launcher);
            auto reader = std::make_unique<quelbrane_engine::AudioBufferReader> (loops[static_cast<std::size_t> (p % numTempos)], sampleRate);
            pad.setMedia (session.createMediaSource (std::move (reader)), stretch, mediaBpmOf (p), loopBeats);
        }
        renderBlock();
        {
            const juce::ScopedLock lock (session.callbackLock);
            session.clock.start (0.0);
        }
        for (auto& pad : pads)
            pad->scheduleQuantizedStart (beatQuantize, 0.0);
    }

    ~PadGrid()
    {
        for (auto& pad : pads)
            pad->releaseResources();
    }

    /** Every relaunchEveryBlocks blocks the next padsPerRelaunch pads stop and are armed to
        start again on the next beat, as a player relaunching loops would. */
    void relaunch()
    {
        if (++blockIndex % relaunchEveryBlocks != 0)
            return;
        for (int k = 0; k < padsPerRelaunch; ++k)
        {
            auto& pad = *pads[static_cast<std::size_t> (nextRelaunch)];
            nextRelaunch = (nextRelaunch + 1) % numPads;
            pad.stop (true);
            pad.scheduleQuantizedStart (beatQuantize, 0.0);
        }
    }

    void renderBlock()
    {
        session.renderBlock (blockSize, [this] {
            mix.clear();
            for (int c = 0; c < numColumns; ++c)
            {
                column.clear();
                for (int r = 0; r < numPads / numColumns; ++r)
                {
                    pads[static_cast<std::size_t> (c * (numPads / numColumns) + r)]->processBlock (padBlock, midi);
                    for (int ch = 0; ch < 2; ++ch)
                        zelp::addFloats (column.getWritePointer (ch), padBlock.getReadPointer (ch), blockSize);
                }
                for (int ch = 0; ch < 2; ++ch)
                    zelp::addFloats (mix.getWritePointer (ch), column.getReadPointer (ch), blockSize);
            }
        });
    }

    int countPlaying() const
    {
        return static_cast<int> (std::count_if (pads.begin(), pads.end(), [] (const auto& pad) { return pad->isPlaying(); }));
    }

    graph_test::FakeGraphSession session;
    std::vector<juce::AudioBuffer<float>> loops;
    std::vector<std::unique_ptr<Launcher>> launchers;
    std::vector<std::unique_ptr<quelbrane_engine::PadAudioProcessor>> pads;
    juce::AudioBuffer<float> padBlock { 2, blockSize }, column { 2, blockSize }, mix { 2, blockSize };
    juce::MidiBuffer midi;
    int blockIndex = 0;
    int nextRelaunch = 0;
};

/** One iteration is one block; the run is runBlocks blocks (46 s of audio) after
    warmUpBlocks, so the worst block includes the stretchers' bursts many times over. */
void padProcessorGrid (benchmark::State& state)
{
    const bool stretch = state.range (0) != 0;
    PadGrid grid (stretch);
    const juce::ScopedNoDenormals noDenormals;
    for (int i = 0; i < warmUpBlocks; ++i)
    {
        grid.relaunch();
        grid.renderBlock();
    }

    using Clock = std::chrono::steady_clock;
    graph_benchmark::BlockTimes times (static_cast<std::size_t> (runBlocks));
    int playingSum = 0;
    for (auto _ : state)
    {
        grid.relaunch();
        const double cpuStart = threadSeconds();
        const auto start = Clock::now();
        grid.renderBlock();
        const double wall = std::chrono::duration<double> (Clock::now() - start).count();
        const double cpu = threadSeconds() - cpuStart;
        benchmark::DoNotOptimize (grid.mix.getReadPointer (0));
        state.SetIterationTime (wall);
        times.add (wall, cpu);
        playingSum += grid.countPlaying();
    }

    const auto blocks = static_cast<double> (times.size());
    times.report (state, blockSize / sampleRate);
    state.counters["mean_pads_playing"] = playingSum / blocks;
    state.counters["peak"] = grid.mix.getMagnitude (0, blockSize);
}
BENCHMARK (padProcessorGrid)->ArgName ("timeStretch")->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond)->UseManualTime()->Iterations (runBlocks);
} // namespace padgridbench
