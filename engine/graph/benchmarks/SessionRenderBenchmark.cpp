// The engine's main benchmark: a whole session rendered through the session audio
// processor's block, as the device thread renders it (alone, or with the session's column
// render workers: the argument threads counts both). 100 looping pads (ten
// columns of ten), every one started through the session's pad-state table and playing its
// own in-memory loop recorded at a tempo of its own (90 to 108 bpm) and followed to the
// clock's 120 bpm; ten columns with gain, three-band equaliser, the column filter engaged,
// a mini effect on and meters; the master with its mini effect on, the limiters and the
// meters. 512-frame blocks at 44.1 kHz (256 in sessionRenderSmallBlocks); the run is 60 s
// of audio.
//
// Grid pads time-stretch (their chain keeps the pitch); the same session with its pads
// started one per block instead of together, and with resampling pads (the pitch follows
// the speed), is measured beside it. Reported: the real-time factor
// (audio time over wall time, and over the thread's CPU time, which leaves out the time
// other programs held the core), the mean, median, 99th-percentile and worst block, and the
// machine's load average before and after the run (the machine is shared).
//
// Beside each session block it renders a hand-written floor of the same mix, block by block
// so that both see the same machine: each pad's samples read straight from memory with the
// same resampling ratio (4-point Hermite), summed per column, a three-band equaliser and a
// gain per column, summed into the master. The ratio of the two stays put while absolute
// times swing with the machine's load.

#include "audio_engine/minifx/MiniFx.h"
#include "effects/zelp/Backend.h"
#include "engine/graph/benchmarks/BenchmarkLoops.h"
#include "engine/graph/benchmarks/BlockTimes.h"
#include "engine/graph/processors/AudioBufferReader.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/SessionAudioProcessor.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

namespace sessionbench
{
constexpr int numColumns = 10;
constexpr int numRows = 10;
constexpr int numPads = numColumns * numRows;
constexpr int blockSize = 512;
// What the standalone program renders: its per-block costs weigh twice as much here.
constexpr int smallBlockSize = 256;
constexpr double sampleRate = 44100.0;
constexpr double clockBpm = 120.0;
constexpr int loopBeats = 4;
constexpr int numTempos = 10;
constexpr int warmUpBlocks = 400;
// 60 s of audio.
constexpr int runBlocks = static_cast<int> (60.0 * sampleRate / blockSize);
constexpr double columnGainDb = 3.0;
constexpr float columnFilter = 0.3f;

/** The tempo each pad's loop was recorded at: its own (90 to 108 bpm, followed to the
    clock's), or the clock's, as the loops of a pack share the tempo the session plays. */
double mediaBpmOf (int pad, bool followed) { return followed ? 90.0 + 2.0 * (pad % numTempos) : clockBpm; }

/** The 1-minute load average of the machine. */
double loadAverage()
{
    std::ifstream in ("/proc/loadavg");
    double load = -1.0;
    in >> load;
    return load;
}

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1e-9 * static_cast<double> (now.tv_nsec);
}

/** Delivers what the timers and relays posted to the message thread; never inside a
    timed block. */
void runMessageLoopOnce() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

/** The session: its processor over the tests' session double (with the column effects),
    every column and pad set up as a performer would have them. */
struct Session
{
    Session (bool timeStretch, bool followed, bool effectsOn = true, int renderThreads = 1, int frames = blockSize)
        : rig (features())
    {
        auto& processor = *rig.processor;
        processor.setRenderThreadCount (renderThreads);
        rig.prepare (frames, sampleRate);
        processor.setParameterValue (quelbrane_engine::SessionParameters::activeColumns, 1.0f, false);
        processor.setParameterValue (quelbrane_engine::SessionParameters::activePadsPerColumn, 1.0f, false);
        rig.session.clock->setTempo (clockBpm, false);

        for (int p = 0; p < numPads; ++p)
            loops.push_back (graph_benchmark::makeChordLoop (mediaBpmOf (p, followed), p, loopBeats, sampleRate, 0.05));
        for (int c = 0; c < numColumns; ++c)
        {
            auto& column = *processor.getGroupProcessor (c);
            for (int r = 0; r < numRows; ++r)
            {
                const int p = c * numRows + r;
                auto& pad = *column.getPad (r);
                // The session's pad keeps its processor on the clock's tempo (it listens to
                // the clock); here the tempo is handed over once.
                pad.setClockTempo (clockBpm);
                auto reader = std::make_unique<quelbrane_engine::AudioBufferReader> (loops[static_cast<std::size_t> (p)], sampleRate);
                pad.setMedia (rig.session.createMediaSource (std::move (reader)), timeStretch, mediaBpmOf (p, followed), loopBeats);
            }
            column.setGainDb (columnGainDb);
            column.setEqBand (0, 0.7f);
            column.setEqBand (1, 0.4f);
            column.setEqBand (2, 0.6f);
            column.setParameterValue (quelbrane_engine::GroupAudioProcessor::biFilterParameter, columnFilter, false);
        }
        if (effectsOn)
            for (int i = 0; i <= numColumns; ++i)
                switchOn (*processor.getMiniFx (i), i);

        // The pads take their media in their first block.
        rig.render();
    }

    /** Starts pads through the pad-state table (the first start also starts the clock):
        all of them before the next block, or, staggered, one more before each block. */
    void startPads (bool staggered)
    {
        const int count = staggered ? std::min (startedPads + 1, numPads) : numPads;
        for (; startedPads < count; ++startedPads)
            rig.processor->setPadPlayState (startedPads / numRows, startedPads % numRows, true, true);
    }

    static quelbrane_engine::GraphFeatures features()
    {
        quelbrane_engine::GraphFeatures made;
        made.columnEffects = true;
        return made;
    }

    /** Selects an effect of the list (a different one per mini effect), moves X and Y off
        their rest and powers it on at once. */
    static void switchOn (vorx::MiniFx& mini, int index)
    {
        const int effects = mini.getNumEffects();
        if (effects > 1)
            mini.selectEffect (1 + index % (effects - 1));
        mini.setXValue (0.6);
        mini.setYValue (0.4);
        mini.setPower (true, true);
    }

    void renderBlock() { rig.render(); }
    const juce::AudioBuffer<float>& output() const { return rig.buffer; }

    int countPlaying() const
    {
        int playing = 0;
        for (int c = 0; c < numColumns; ++c)
            for (int r = 0; r < numRows; ++r)
                playing += rig.processor->getGroupProcessor (c)->getPad (r)->isPlaying() ? 1 : 0;
        return playing;
    }

    int countMiniEffectsOn() const
    {
        int on = 0;
        for (int i = 0; i <= numColumns; ++i)
            on += rig.processor->getMiniFx (i)->isPowerOn() ? 1 : 0;
        return on;
    }

    std::vector<juce::AudioBuffer<float>> loops;
    session_test::SessionRig rig;
    int startedPads = 0;
};

/** One biquad section in transposed direct form II, one state pair per channel. */
struct FloorBiquad
{
    /** RBJ cookbook shelves and peak; kind 0 low shelf, 1 peak, 2 high shelf. */
    void design (int kind, double frequency, double gainDb, double q)
    {
        const double a = std::pow (10.0, gainDb / 40.0);
        const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        const double cw = std::cos (w), sw = std::sin (w);
        const double alpha = sw / (2.0 * q);
        double b0, b1, b2, a0, a1, a2;
        if (kind == 1)
        {
            b0 = 1.0 + alpha * a;
            b1 = -2.0 * cw;
            b2 = 1.0 - alpha * a;
            a0 = 1.0 + alpha / a;
            a1 = -2.0 * cw;
            a2 = 1.0 - alpha / a;
        }
        else
        {
            const double sign = kind == 0 ? 1.0 : -1.0;
            const double root = 2.0 * std::sqrt (a) * alpha;
            b0 = a * ((a + 1.0) - sign * (a - 1.0) * cw + root);
            b1 = sign * 2.0 * a * ((a - 1.0) - sign * (a + 1.0) * cw);
            b2 = a * ((a + 1.0) - sign * (a - 1.0) * cw - root);
            a0 = (a + 1.0) + sign * (a - 1.0) * cw + root;
            a1 = -sign * 2.0 * ((a - 1.0) + sign * (a + 1.0) * cw);
            a2 = (a + 1.0) + sign * (a - 1.0) * cw - root;
        }
        c = { static_cast<float> (b0 / a0), static_cast<float> (b1 / a0), static_cast<float> (b2 / a0),
              static_cast<float> (a1 / a0), static_cast<float> (a2 / a0) };
    }

    void process (float* samples, int n, int channel)
    {
        float s1 = state[static_cast<std::size_t> (channel)][0], s2 = state[static_cast<std::size_t> (channel)][1];
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            const float y = c[0] * x + s1;
            s1 = c[1] * x - c[3] * y + s2;
            s2 = c[2] * x - c[4] * y;
            samples[i] = y;
        }
        state[static_cast<std::size_t> (channel)] = { s1, s2 };
    }

    std::array<float, 5> c {};
    std::array<std::array<float, 2>, 2> state {};
};

/** The floor: the same loops, each read from memory at the pad's resampling ratio (clock
    over media tempo) by a 4-point Hermite interpolator with a double phase, summed per
    column, each column through a three-band equaliser and its gain, summed into the
    master. */
struct Floor
{
    struct Pad
    {
        // One frame before the loop and two after it repeat the other end, so the four taps
        // never need a wrap.
        std::array<std::vector<float>, 2> rows;
        int length = 0;
        int index = 0;
        double phase = 0.0;
        double ratio = 1.0;
    };

    Floor (const std::vector<juce::AudioBuffer<float>>& loops, bool followed, int blockFrames = blockSize)
        : frames (blockFrames), column (2, blockFrames), master (2, blockFrames)
    {
        for (int p = 0; p < static_cast<int> (loops.size()); ++p)
        {
            const auto& loop = loops[static_cast<std::size_t> (p)];
            auto& pad = pads.emplace_back();
            pad.length = loop.getNumSamples();
            pad.ratio = clockBpm / mediaBpmOf (p, followed);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float* from = loop.getReadPointer (ch);
                auto& row = pad.rows[static_cast<std::size_t> (ch)];
                row.reserve (static_cast<std::size_t> (pad.length + 3));
                row.push_back (from[pad.length - 1]);
                row.insert (row.end(), from, from + pad.length);
                row.push_back (from[0]);
                row.push_back (from[1]);
            }
        }
        for (auto& bands : equalisers)
        {
            bands[0].design (0, 200.0, 3.0, 0.707);
            bands[1].design (1, 1000.0, -2.0, 0.707);
            bands[2].design (2, 5000.0, 2.0, 0.707);
        }
    }

    static float hermite (const float* x, float t)
    {
        const float c1 = 0.5f * (x[1] - x[-1]);
        const float c2 = x[-1] - 2.5f * x[0] + 2.0f * x[1] - 0.5f * x[2];
        const float c3 = 0.5f * (x[2] - x[-1]) + 1.5f * (x[0] - x[1]);
        return ((c3 * t + c2) * t + c1) * t + x[0];
    }

    void renderPad (Pad& pad, float* left, float* right)
    {
        const float* l = pad.rows[0].data() + 1;
        const float* r = pad.rows[1].data() + 1;
        if (pad.ratio == 1.0)
        {
            // At the loop's own tempo there is nothing to interpolate: a plain mix.
            for (int i = 0; i < frames;)
            {
                const int run = std::min (frames - i, pad.length - pad.index);
                juce::FloatVectorOperations::add (left + i, l + pad.index, run);
                juce::FloatVectorOperations::add (right + i, r + pad.index, run);
                i += run;
                pad.index = (pad.index + run) % pad.length;
            }
            return;
        }
        int index = pad.index;
        double phase = pad.phase;
        for (int i = 0; i < frames; ++i)
        {
            const auto t = static_cast<float> (phase);
            left[i] += hermite (l + index, t);
            right[i] += hermite (r + index, t);
            phase += pad.ratio;
            while (phase >= 1.0)
            {
                phase -= 1.0;
                if (++index >= pad.length)
                    index = 0;
            }
        }
        pad.index = index;
        pad.phase = phase;
    }

    void renderBlock()
    {
        const auto gain = static_cast<float> (std::pow (10.0, columnGainDb / 20.0));
        master.clear();
        for (int c = 0; c < numColumns; ++c)
        {
            column.clear();
            for (int r = 0; r < numRows; ++r)
                renderPad (pads[static_cast<std::size_t> (c * numRows + r)], column.getWritePointer (0), column.getWritePointer (1));
            for (int ch = 0; ch < 2; ++ch)
            {
                float* samples = column.getWritePointer (ch);
                for (auto& band : equalisers[static_cast<std::size_t> (c)])
                    band.process (samples, frames, ch);
                master.addFrom (ch, 0, samples, frames, gain);
            }
        }
    }

    const int frames;
    std::vector<Pad> pads;
    std::array<std::array<FloorBiquad, 3>, numColumns> equalisers;
    juce::AudioBuffer<float> column, master;
};

/** Renders one session block, timed by the wall clock (the iteration's time) and the
    thread's CPU clock, into the block times; answers when the block ended. */
std::chrono::steady_clock::time_point renderTimed (Session& session, graph_benchmark::BlockTimes& times, benchmark::State& state)
{
    const double cpuStart = threadSeconds();
    const auto start = std::chrono::steady_clock::now();
    session.renderBlock();
    const auto end = std::chrono::steady_clock::now();
    const double cpu = threadSeconds() - cpuStart;
    benchmark::DoNotOptimize (session.output().getReadPointer (0));
    const double wall = std::chrono::duration<double> (end - start).count();
    state.SetIterationTime (wall);
    times.add (wall, cpu);
    return end;
}

/** One iteration is one session block; the run is runBlocks blocks (60 s of audio) after
    warmUpBlocks, in which every pad starts and the stretchers and effects settle. Pads
    started in the same block (as a quantised launch of many pads starts them) keep their
    stretchers in step, so their bursts fall in the same blocks; "staggered" starts one pad
    per block instead, to show what spreading the bursts would give. */
void renderSession (benchmark::State& state, int frames)
{
    const bool stretch = state.range (0) != 0;
    const bool staggered = state.range (1) != 0;
    const bool followed = state.range (2) != 0;
    const auto renderThreads = static_cast<int> (state.range (3));
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    zelp::Backend::initialise();
    Session session (stretch, followed, true, renderThreads, frames);
    Floor floor (session.loops, followed, frames);
    for (int i = 0; i < warmUpBlocks; ++i)
    {
        session.startPads (staggered);
        session.renderBlock();
        floor.renderBlock();
        if (i % 8 == 0)
            runMessageLoopOnce();
    }

    using Clock = std::chrono::steady_clock;
    const double loadBefore = loadAverage();
    graph_benchmark::BlockTimes times (static_cast<std::size_t> (runBlocks * (blockSize / frames)));
    double sumFloor = 0.0;
    int playingSum = 0;
    for (auto _ : state)
    {
        const auto end = renderTimed (session, times, state);
        floor.renderBlock();
        benchmark::DoNotOptimize (floor.master.getReadPointer (0));
        sumFloor += std::chrono::duration<double> (Clock::now() - end).count();

        if (times.size() % 64 == 0)
            playingSum += session.countPlaying();
        if (times.size() % 8 == 0)
            runMessageLoopOnce();
    }
    const double loadAfter = loadAverage();

    const auto blocks = static_cast<double> (times.size());
    times.report (state, frames / sampleRate);
    state.counters["floor_mean_block_us"] = sumFloor / blocks * 1e6;
    state.counters["session_over_floor"] = times.totalWallSeconds() / sumFloor;
    state.counters["load_1min_before"] = loadBefore;
    state.counters["load_1min_after"] = loadAfter;
    state.counters["cpus"] = juce::SystemStats::getNumCpus();
    state.counters["mean_pads_playing"] = playingSum / std::max (1.0, std::floor (blocks / 64.0));
    state.counters["mini_effects_on"] = session.countMiniEffectsOn();
    state.counters["peak"] = session.output().getMagnitude (0, frames);
    state.counters["floor_peak"] = floor.master.getMagnitude (0, frames);
    state.counters["late_columns"] = static_cast<double> (session.rig.processor->getLateColumnCount());
}
void sessionRender (benchmark::State& state) { renderSession (state, blockSize); }
// threads: the session's column render threads, the device thread included (the timed
// thread; its CPU time leaves the workers' out, the wall time does not).
BENCHMARK (sessionRender)
    ->ArgNames ({ "timeStretch", "staggered", "followed", "threads" })
    ->Args ({ 1, 0, 0, 1 })
    ->Args ({ 0, 0, 0, 1 })
    ->Args ({ 1, 0, 1, 1 })
    ->Args ({ 1, 1, 1, 1 })
    ->Args ({ 0, 0, 1, 1 })
    ->Args ({ 1, 0, 1, 4 })
    ->Args ({ 1, 1, 1, 4 })
    ->Args ({ 0, 0, 1, 4 })
    ->Args ({ 0, 1, 1, 4 })
    ->Unit (benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations (runBlocks);

/** The loops at the clock's tempo in 256-frame blocks, as the standalone program renders
    them: the same 60 s of audio in twice the blocks. */
void sessionRenderSmallBlocks (benchmark::State& state) { renderSession (state, smallBlockSize); }
BENCHMARK (sessionRenderSmallBlocks)
    ->ArgNames ({ "timeStretch", "staggered", "followed", "threads" })
    ->Args ({ 1, 0, 0, 1 })
    ->Args ({ 0, 0, 0, 1 })
    ->Unit (benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations (runBlocks * (blockSize / smallBlockSize));

/** The same session with nothing playing, as it sits between songs: every pad loaded and
    stopped, the column and master effects selected but off. One iteration is one block,
    timed once the strips have had tailHoldMs of silence (plus a margin) to settle; "rest"
    0 keeps every strip running on silence, as a reference. "cold" 1 streams through a buffer
    larger than the caches before each block, untimed: in the program the audio thread
    wakes once a period to caches that the other threads and processes have filled, so what
    an idle block costs there is mostly the memory it touches. */
void sessionIdleRender (benchmark::State& state)
{
    const bool rest = state.range (0) != 0;
    const bool cold = state.range (1) != 0;
    std::vector<std::uint64_t> evictor (cold ? 64u << 17 : 0u);
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    zelp::Backend::initialise();
    Session session (true, false, false);
    for (int c = 0; c < numColumns; ++c)
        session.rig.processor->getGroupProcessor (c)->setRestAllowed (rest);
    const int settleBlocks = static_cast<int> (std::ceil ((quelbrane_engine::GroupAudioProcessor::tailHoldMs + 1000.0) / 1000.0 * sampleRate / blockSize));
    for (int i = 0; i < settleBlocks; ++i)
    {
        session.renderBlock();
        if (i % 8 == 0)
            runMessageLoopOnce();
    }

    const auto restedPadBlocks = [&session] {
        std::int64_t rested = 0;
        for (int c = 0; c < numColumns; ++c)
            for (int r = 0; r < numRows; ++r)
                rested += session.rig.processor->getGroupProcessor (c)->getPad (r)->getRestedBlockCount();
        return rested;
    };
    const auto restedBefore = restedPadBlocks();
    graph_benchmark::BlockTimes times (static_cast<std::size_t> (runBlocks));
    std::uint64_t evictorSum = 0;
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < evictor.size(); i += 8)
            evictorSum += ++evictor[i];
        renderTimed (session, times, state);
        if (times.size() % 8 == 0)
            runMessageLoopOnce();
    }
    benchmark::DoNotOptimize (evictorSum);
    times.report (state, blockSize / sampleRate);
    int resting = 0;
    for (int c = 0; c < numColumns; ++c)
        resting += session.rig.processor->getGroupProcessor (c)->isResting() ? 1 : 0;
    state.counters["columns_resting"] = resting;
    state.counters["mean_pads_resting"] = static_cast<double> (restedPadBlocks() - restedBefore) / std::max (1.0, static_cast<double> (times.size()));
    state.counters["pads_playing"] = session.countPlaying();
    state.counters["peak"] = session.output().getMagnitude (0, blockSize);
}
BENCHMARK (sessionIdleRender)
    ->ArgNames ({ "rest", "cold" })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 0 })
    ->Args ({ 1, 1 })
    ->Unit (benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations (runBlocks);
} // namespace sessionbench
