// The column strip's cost per 512-frame block at 44.1 kHz: a column of ten pads of which
// none, one or four play (constant media, no time stretch), its strip at rest settings, with
// the filter engaged, and with the loop roll rolling. The pads' own work is in
// PadProcessorGridBenchmark; this measures what the column adds around them.

#include "effects/fx/Fx.h"
#include "effects/fx/LoopRollFx.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/tests/FakeGraphSession.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace groupbench
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** An in-memory constant media of ten seconds. */
class ConstantReader : public juce::AudioFormatReader
{
public:
    ConstantReader() : juce::AudioFormatReader (nullptr, "Constant")
    {
        this->sampleRate = groupbench::sampleRate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = 441000;
        numChannels = 2;
    }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64, int numSamples) override
    {
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                juce::FloatVectorOperations::fill (reinterpret_cast<float*> (dest[c]) + destOffset, 0.125f, numSamples);
        return true;
    }
};

class NoDrumPads : public quelbrane_engine::ColumnSessionHooks
{
public:
    bool isActiveDrumPad (const quelbrane_engine::PadAudioProcessor&) override { return false; }
};

/** Arguments: playing pads, filter value, roll on (0/1). */
void columnBlock (benchmark::State& state)
{
    const auto playing = static_cast<int> (state.range (0));
    const auto filterValue = static_cast<float> (state.range (1)) / 100.0f;
    const bool rolling = state.range (2) != 0;

    fx::Fx::prepareScratch ({ sampleRate, blockSize });
    graph_test::FakeGraphSession session;
    NoDrumPads drumPads;
    core::Ref<fx::LoopRollFx> roll (new fx::LoopRollFx (std::make_unique<audio::LoopRollUnit>()));
    roll->prepare ({ sampleRate, blockSize });
    auto column = std::make_unique<quelbrane_engine::GroupAudioProcessor> ("Col1", 0, 10, nullptr, roll.get(), session, drumPads);
    column->prepareToPlay (sampleRate, blockSize);
    column->setActivePadLimit (10);
    for (int p = 0; p < playing; ++p)
    {
        auto* pad = column->getPad (p);
        pad->setMedia (session.createMediaSource (std::make_unique<ConstantReader>()), false, 0.0, 0);
        pad->setLooping (true);
        pad->start (false);
    }
    column->setParameterValue (quelbrane_engine::GroupAudioProcessor::biFilterParameter, filterValue, false);
    column->setParameterValue (quelbrane_engine::GroupAudioProcessor::rollParameter, rolling ? 1.0f : 0.0f, false);
    column->setParameterValue (quelbrane_engine::GroupAudioProcessor::rollValueParameter, 0.4f, false);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    auto render = [&] { session.renderBlock (blockSize, [&] { column->processBlock (block, midi); }); };
    for (int b = 0; b < 20; ++b)
        render();
    for (auto _ : state)
    {
        block.clear();
        render();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);

    column->releaseResources();
    column.reset();
    roll->release();
    fx::Fx::releaseScratch();
}

BENCHMARK (columnBlock)
    ->ArgNames ({ "playing", "filter", "roll" })
    ->Args ({ 0, 50, 0 })
    ->Args ({ 1, 50, 0 })
    ->Args ({ 4, 50, 0 })
    ->Args ({ 1, 80, 0 })
    ->Args ({ 1, 50, 1 })
    ->Unit (benchmark::kMicrosecond);
} // namespace groupbench
