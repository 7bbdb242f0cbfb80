// The effect DSP plug-ins on 512-frame stereo blocks at 44.1 kHz, engaged and mixed wet,
// each twice: straight through mofx::Dsp::process on an interleaved block (the plug-in's
// own cost) and through the DSP unit as a column runs it (planar rows interleaved into
// the plug-in's scratch block and back).

#include "effects/benchmarks/EffectsBenchmarkSupport.h"
#include "effects/dsp/DspEffects.h"
#include "effects/units/DspUnit.h"
#include "effects/zelp/Primitives.h"

#include <memory>
#include <vector>

namespace effects_bench
{
namespace
{
    /** The test signal interleaved once, so a block is loaded with one copy. */
    const std::vector<float>& interleavedSignal()
    {
        static const std::vector<float> signal = [] {
            const auto& planar = testSignal();
            std::vector<float> frames (2 * static_cast<std::size_t> (planar.getNumSamples()));
            const float* const rows[2] = { planar.getReadPointer (0), planar.getReadPointer (1) };
            zelp::interleave (frames.data(), rows, 2, planar.getNumSamples());
            return frames;
        }();
        return signal;
    }

    void BM_Dsp (benchmark::State& state)
    {
        const int kind = static_cast<int> (state.range (0));
        state.SetLabel (effectName (kind));
        auto dsp = makeEngagedEffect (kind);
        dsp->setSampleRate (static_cast<int> (sampleRate));
        const auto& signal = interleavedSignal();
        float* interleaved = zelp::allocFloats (2 * blockSize, 32);
        auto load = [&] (std::int64_t index) {
            const auto start = static_cast<std::size_t> (index % signalBlocks) * 2 * blockSize;
            juce::FloatVectorOperations::copy (interleaved, signal.data() + start, 2 * blockSize);
        };
        std::int64_t index = 0;
        warmUp ([&] (int) { load (index++); dsp->process (interleaved, blockSize, 0); });
        float checksum = 0.0f;
        const BlockShare share;
        for (auto _ : state)
        {
            load (index++);
            dsp->process (interleaved, blockSize, 0);
            checksum += interleaved[2 * blockSize - 1];
        }
        benchmark::DoNotOptimize (checksum);
        zelp::free (interleaved);
        share.report (state);
    }

    void BM_DspUnit (benchmark::State& state)
    {
        // The plug-ins do not use the zelp primitives; the unit's interleaving does, in
        // the mode the program runs.
        if (! selectMode (state, 1))
            return;
        const int kind = static_cast<int> (state.range (0));
        state.SetLabel (effectName (kind));
        audio::DspUnit unit (makeEngagedEffect (kind));
        unit.prepare (blockSpec());
        juce::AudioBuffer<float> block (2, blockSize);
        audio::BlockHolder holder { &block };
        std::int64_t index = 0;
        warmUp ([&] (int) { loadBlock (block, index++); unit.process (holder); });
        float checksum = 0.0f;
        const BlockShare share;
        for (auto _ : state)
        {
            loadBlock (block, index++);
            unit.process (holder);
            checksum += block.getSample (1, blockSize - 1);
        }
        benchmark::DoNotOptimize (checksum);
        unit.release();
        share.report (state);
    }

    void dspKinds (benchmark::internal::Benchmark* b)
    {
        b->ArgName ("effect");
        for (int kind = flangerEffect; kind <= delayEffect; ++kind)
            b->Arg (kind);
    }

} // namespace

BENCHMARK (BM_Dsp)->Apply (dspKinds)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DspUnit)->Apply (dspKinds)->Unit (benchmark::kMicrosecond);
} // namespace effects_bench
