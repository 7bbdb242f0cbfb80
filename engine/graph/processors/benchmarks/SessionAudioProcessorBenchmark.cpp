// The whole session's cost per 512-frame block at 44.1 kHz: the tree of the standard build
// (ten columns of ten pads), with one constant pad playing in each of the first n columns,
// with and without the column effects (master and column mini effects and loop rolls at
// rest). What the pads and the columns cost on their own is in PadProcessorGridBenchmark
// and GroupAudioProcessorBenchmark; this is the walk around them and the master chain.

#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"

#include <benchmark/benchmark.h>

namespace sessionbench
{
constexpr int blockSize = 512;

void sessionBlock (benchmark::State& state)
{
    quelbrane_engine::GraphFeatures features;
    features.columnEffects = state.range (1) != 0;
    session_test::SessionRig rig (features);
    rig.prepare (blockSize);
    rig.processor->setParameterValue (quelbrane_engine::SessionParameters::activeColumns, 1.0f, false);
    rig.processor->setParameterValue (quelbrane_engine::SessionParameters::activePadsPerColumn, 1.0f, false);
    const auto playing = static_cast<int> (state.range (0));
    for (int column = 0; column < playing; ++column)
        rig.loadConstantPad (column, 0, 0.1f);
    rig.render();
    for (int column = 0; column < playing; ++column)
        rig.processor->setPadPlayState (column, 0, true, true);
    for (int i = 0; i < 20; ++i)
        rig.render();

    for (auto _ : state)
    {
        rig.processor->processBlock (rig.buffer, rig.midi);
        benchmark::DoNotOptimize (rig.buffer.getReadPointer (0)[0]);
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (sessionBlock)->ArgsProduct ({ { 0, 1, 10 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
} // namespace sessionbench
