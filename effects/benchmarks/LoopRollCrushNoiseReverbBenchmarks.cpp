// The loop roll, bit crusher, noise and reverb units alone on 512-frame stereo blocks at
// 44.1 kHz, engaged with the settings a performer would use, in both zelp back end modes
// (the argument).

#include "effects/benchmarks/EffectsBenchmarkSupport.h"
#include "effects/units/BitCrusherUnit.h"
#include "effects/units/LoopRollUnit.h"
#include "effects/units/NoiseUnit.h"
#include "effects/units/ReverbUnit.h"

namespace effects_bench
{
namespace
{
    /** Rolls of an eighth at 120 bpm, each held for 127 blocks (1.5 s, recording while
        it replays) and released for one block, so the history never sits full. */
    void BM_LoopRollUnit (benchmark::State& state)
    {
        if (! selectMode (state, static_cast<std::int32_t> (state.range (0))))
            return;
        audio::LoopRollUnit unit;
        unit.setLengthMs (250.0);
        runUnitBlocks (state, unit, [&] (std::int64_t index) {
            if (index % 128 == 127)
                unit.disengage();
            else
                unit.engage();
        });
    }

    void BM_BitCrusherUnit (benchmark::State& state)
    {
        if (! selectMode (state, static_cast<std::int32_t> (state.range (0))))
            return;
        audio::BitCrusherUnit unit;
        unit.setMix (0.7);
        unit.setBits (8);
        unit.setHoldRate (11025.0);
        unit.setShelfGain (2.0);
        unit.setShelfQ (0.7);
        runUnitBlocks (state, unit);
    }

    void BM_NoiseUnit (benchmark::State& state)
    {
        if (! selectMode (state, static_cast<std::int32_t> (state.range (0))))
            return;
        audio::NoiseUnit unit (7u);
        unit.setDryLevel (1.0);
        unit.setBandFrequency (3000.0);
        unit.setBandQ (2.0);
        unit.setNoiseLevel (0.25);
        unit.setNoiseGain (0.5);
        runUnitBlocks (state, unit);
    }

    void BM_ReverbUnit (benchmark::State& state)
    {
        if (! selectMode (state, static_cast<std::int32_t> (state.range (0))))
            return;
        audio::ReverbUnit unit;
        unit.setDry (0.7);
        unit.setWet (0.4);
        unit.setRoomSize (0.75);
        unit.setDamping (0.25);
        unit.setWidth (1.0);
        unit.setFreeze (0.0);
        unit.setSize (0.5);
        unit.setLowCut (0.005);  // about 120 Hz
        unit.setHighCut (0.35);  // about 7.7 kHz
        runUnitBlocks (state, unit);
    }
} // namespace

BENCHMARK (BM_LoopRollUnit)->ArgName ("mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BitCrusherUnit)->ArgName ("mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_NoiseUnit)->ArgName ("mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ReverbUnit)->ArgName ("mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace effects_bench
