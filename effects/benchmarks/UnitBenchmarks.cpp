// Each column unit alone on 512-frame stereo blocks at 44.1 kHz, engaged with the
// settings a performer would use, in both zelp back end modes (the argument).

#include "effects/benchmarks/EffectsBenchmarkSupport.h"
#include "effects/units/BiFilterUnit.h"
#include "effects/units/GainUnit.h"
#include "effects/units/PhaserUnit.h"
#include "effects/units/TremoloUnit.h"

#include <cmath>

namespace effects_bench
{
namespace
{
    /** The floor every unit row carries: loading the block from the test signal. */
    void BM_CopyOnly (benchmark::State& state)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        std::int64_t index = 0;
        const BlockShare share;
        for (auto _ : state)
        {
            loadBlock (block, index++);
            benchmark::DoNotOptimize (block.getWritePointer (0));
            benchmark::ClobberMemory();
        }
        share.report (state);
    }

    void BM_GainUnit (benchmark::State& state)
    {
        if (! selectMode (state, static_cast<std::int32_t> (state.range (0))))
            return;
        audio::GainUnit unit;
        // A fader moved every block keeps the ramp at work.
        runUnitBlocks (state, unit, [&] (std::int64_t index) { unit.setGain ((index & 1) != 0 ? 0.5 : 0.8); });
    }

    void BM_BiFilterUnit_LowPass (benchmark::State& state)
    {
        if (! selectMode (state, static_cast<std::int32_t> (state.range (0))))
            return;
        audio::BiFilterUnit unit;
        unit.setMode (audio::BiFilterUnit::modeLowPass);
        unit.setLowFrequency (1200.0);
        unit.setLowQ (2.0);
        unit.setHighFrequency (300.0);
        unit.setHighQ (2.0);
        runUnitBlocks (state, unit);
    }

    /** The cut-off knob turned all the time: a new frequency every block glides by
        32-sample slices, each slice redesigning both stages. */
    void BM_BiFilterUnit_Sweep (benchmark::State& state)
    {
        if (! selectMode (state, static_cast<std::int32_t> (state.range (0))))
            return;
        audio::BiFilterUnit unit;
        unit.setMode (audio::BiFilterUnit::modeLowPass);
        unit.setLowQ (2.0);
        unit.setHighQ (2.0);
        runUnitBlocks (state, unit, [&] (std::int64_t index) {
            const double position = static_cast<double> (index % 200) / 200.0;
            unit.setLowFrequency (200.0 * std::pow (40.0, position));
            unit.setHighFrequency (100.0 * std::pow (40.0, position));
        });
    }

    void BM_PhaserUnit (benchmark::State& state)
    {
        if (! selectMode (state, static_cast<std::int32_t> (state.range (0))))
            return;
        audio::PhaserUnit unit;
        unit.setEnabled (true);
        unit.setMix (0.5);
        unit.setFeedback (0.6);
        unit.setMinFrequency (200.0);
        unit.setMaxFrequency (6000.0);
        unit.setRate (0.5);
        runUnitBlocks (state, unit);
    }

    void BM_TremoloUnit (benchmark::State& state)
    {
        if (! selectMode (state, static_cast<std::int32_t> (state.range (0))))
            return;
        audio::TremoloUnit unit;
        unit.setShape (audio::TremoloUnit::shapeSine);
        unit.setRate (4.0);
        unit.setDepth (0.6);
        runUnitBlocks (state, unit);
    }
} // namespace

BENCHMARK (BM_CopyOnly)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GainUnit)->ArgName ("mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BiFilterUnit_LowPass)->ArgName ("mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BiFilterUnit_Sweep)->ArgName ("mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PhaserUnit)->ArgName ("mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TremoloUnit)->ArgName ("mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace effects_bench
