// The column strips alone: ten grid columns of the session, set up as the session benchmark
// sets them (gain +3 dB, equaliser bands 0.7 / 0.4 / 0.6, the column filter at 0.3 and, in
// the "miniFx" 1 case, each column's mini effect selected and powered on), each given a
// fixed stereo signal as its pads' sum and run through its strip (gain, equaliser, filter,
// mini effect, loop roll, meter) by renderStrip. One iteration is one 512-frame block of
// all ten strips; the pads are not rendered, so the time is the strips' own.
//
// Column i selects mini effect 1 + i % (effects - 1) of the list, as the session benchmark
// does, and the label names them: with the built-in list, columns 1 to 10 run Delay,
// Infinite Delay, Low Phaser, Flangus, Jet-Up, Metalizer, Basic Slicer, Fast Gate, Crush
// and Bliss. "miniFx" 0 leaves every mini effect selected but off.

#include "audio_engine/minifx/MiniFx.h"
#include "effects/zelp/Backend.h"
#include "engine/graph/benchmarks/BenchmarkLoops.h"
#include "engine/graph/benchmarks/BlockTimes.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/SessionAudioProcessor.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"
#include "foundation/core/RealtimeChecks.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

namespace stripbench
{
constexpr int numColumns = 10;
constexpr int blockSize = 512;
constexpr double sampleRate = 44100.0;
constexpr int warmUpBlocks = 400;
// 30 s of audio.
constexpr int runBlocks = static_cast<int> (30.0 * sampleRate / blockSize);
// Goal for the ten strips together, per block.
constexpr double goalMicroseconds = 150.0;

void runMessageLoopOnce() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

struct Strips
{
    explicit Strips (bool effectsOn) : rig (features())
    {
        auto& processor = *rig.processor;
        rig.prepare (blockSize, sampleRate);
        processor.setParameterValue (quelbrane_engine::SessionParameters::activeColumns, 1.0f, false);
        rig.session.clock->setTempo (120.0, false);
        for (int c = 0; c < numColumns; ++c)
        {
            auto& column = *processor.getGroupProcessor (c);
            column.setGainDb (3.0);
            column.setEqBand (0, 0.7f);
            column.setEqBand (1, 0.4f);
            column.setEqBand (2, 0.6f);
            column.setParameterValue (quelbrane_engine::GroupAudioProcessor::biFilterParameter, 0.3f, false);
            // The pads' sum each strip is given: a loop of its own, walked block by block.
            inputs.push_back (graph_benchmark::makeChordLoop (96.0 + 2.0 * c, c * 10, 4, sampleRate, 0.3));
        }
        for (int i = 0; i <= numColumns; ++i)
        {
            auto& mini = *processor.getMiniFx (i);
            const int effects = mini.getNumEffects();
            if (effects > 1)
                mini.selectEffect (1 + i % (effects - 1));
            if (! effectsOn)
                continue;
            mini.setXValue (0.6);
            mini.setYValue (0.4);
            mini.setPower (true, true);
        }
        // Session blocks hand the columns their mini effects and let the switches happen.
        for (int i = 0; i < 8; ++i)
            rig.render();
        runMessageLoopOnce();
    }

    static quelbrane_engine::GraphFeatures features()
    {
        quelbrane_engine::GraphFeatures made;
        made.columnEffects = true;
        return made;
    }

    /** Copies each column's next block of its loop into its work buffer (not timed). */
    void feed()
    {
        for (int c = 0; c < numColumns; ++c)
        {
            const auto& loop = inputs[static_cast<std::size_t> (c)];
            auto& block = blocks[static_cast<std::size_t> (c)];
            const int length = loop.getNumSamples();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, loop.getSample (ch, static_cast<int> ((position + i) % length)));
        }
        position += blockSize;
    }

    void renderStrips()
    {
        for (int c = 0; c < numColumns; ++c)
            rig.processor->getGroupProcessor (c)->renderStrip (blocks[static_cast<std::size_t> (c)], rig.midi);
    }

    juce::String effectNames()
    {
        juce::StringArray names;
        for (int c = 0; c < numColumns; ++c)
        {
            auto* mini = rig.processor->getGroupProcessor (c)->getMiniFx();
            std::vector<std::pair<juce::String, bool>> list;
            if (mini != nullptr)
                mini->getEffectNames (list);
            const int selected = mini != nullptr ? mini->getSelectedIndex() : -1;
            names.add (juce::isPositiveAndBelow (selected, static_cast<int> (list.size())) ? list[static_cast<std::size_t> (selected)].first
                                                                                           : juce::String ("-"));
        }
        return names.joinIntoString (",");
    }

    int countMiniEffectsOn()
    {
        int on = 0;
        for (int c = 0; c < numColumns; ++c)
            if (auto* mini = rig.processor->getGroupProcessor (c)->getMiniFx())
                on += mini->isPowerOn() ? 1 : 0;
        return on;
    }

    session_test::SessionRig rig;
    std::vector<juce::AudioBuffer<float>> inputs;
    std::array<juce::AudioBuffer<float>, numColumns> blocks { [] {
        std::array<juce::AudioBuffer<float>, numColumns> made;
        for (auto& b : made)
            b.setSize (2, blockSize);
        return made;
    }() };
    std::int64_t position = 0;
};

void columnStrips (benchmark::State& state)
{
    const bool effectsOn = state.range (0) != 0;
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    zelp::Backend::initialise();
    Strips strips (effectsOn);
    {
        const core::ScopedRealtimeThread audioThread;
        for (int i = 0; i < warmUpBlocks; ++i)
        {
            strips.feed();
            strips.renderStrips();
        }
    }
    runMessageLoopOnce();

    graph_benchmark::BlockTimes times (static_cast<std::size_t> (runBlocks));
    for (auto _ : state)
    {
        strips.feed();
        double wall = 0.0;
        {
            const core::ScopedRealtimeThread audioThread;
            const auto start = std::chrono::steady_clock::now();
            strips.renderStrips();
            wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }
        benchmark::DoNotOptimize (strips.blocks[0].getReadPointer (0));
        state.SetIterationTime (wall);
        times.add (wall, wall);
        if (times.size() % 8 == 0)
            runMessageLoopOnce();
    }
    times.report (state, blockSize / sampleRate);
    const double meanUs = times.totalWallSeconds() / std::max<double> (1.0, static_cast<double> (times.size())) * 1e6;
    state.counters["within_goal"] = meanUs <= goalMicroseconds ? 1.0 : 0.0;
    state.counters["goal_us"] = goalMicroseconds;
    state.counters["mini_effects_on"] = strips.countMiniEffectsOn();
    state.counters["peak"] = strips.blocks[0].getMagnitude (0, blockSize);
    state.SetLabel (strips.effectNames().toStdString());
}
BENCHMARK (columnStrips)
    ->ArgNames ({ "miniFx" })
    ->Args ({ 1 })
    ->Args ({ 0 })
    ->Unit (benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations (runBlocks);
} // namespace stripbench
