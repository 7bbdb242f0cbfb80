// The pieces the column stages are made of, each on one 512-frame block at 44.1 kHz, to
// show where a stage's time goes: one zelp second-order filter on one channel row (an
// equaliser band, a bi-filter stage) in each back end mode, and the flanger's per-sample
// parts: its sine LFO evaluated at every frame and its two interpolating delay lines.

#include "effects/benchmarks/EffectsBenchmarkSupport.h"
#include "effects/dsp/FlangerDelay.h"
#include "effects/units/Lfo.h"
#include "effects/zelp/IIRFilter.h"

#include <memory>

namespace effects_bench
{
namespace
{
    void BM_ZelpPeakingOneChannel (benchmark::State& state)
    {
        if (! selectMode (state, static_cast<std::int32_t> (state.range (0))))
            return;
        zelp::IIRPeakingDesc desc;
        desc.type = zelp::IIRFilterType::Peaking;
        desc.sampleRate = sampleRate;
        desc.order = 2;
        desc.frequency = 900.0;
        desc.q = 1.0;
        desc.gain = 0.63;
        zelp::IIRFilter::design (desc);
        auto filter = zelp::IIRFilter::create (&desc);
        juce::AudioBuffer<float> block (2, blockSize);
        std::int64_t index = 0;
        warmUp ([&] (int) { loadBlock (block, index++); filter->process (block.getWritePointer (0), blockSize); });
        float checksum = 0.0f;
        const BlockShare share;
        for (auto _ : state)
        {
            loadBlock (block, index++);
            filter->process (block.getWritePointer (0), blockSize);
            checksum += block.getSample (0, blockSize - 1);
        }
        benchmark::DoNotOptimize (checksum);
        share.report (state);
    }

    /** The flanger's modulation: its sine LFO read at the clock of every frame. */
    void BM_FlangerSineLfoPerFrame (benchmark::State& state)
    {
        mofx::Lfo<double, mofx::SineLfoGenerator> lfo;
        lfo.setRate (0.5, 0.0);
        const double msPerSample = 1000.0 / sampleRate;
        double clockMs = 0.0;
        double sum = 0.0;
        const BlockShare share;
        for (auto _ : state)
        {
            for (int frame = 0; frame < blockSize; ++frame)
            {
                sum += lfo.value (clockMs);
                clockMs += msPerSample;
            }
        }
        benchmark::DoNotOptimize (sum);
        share.report (state);
    }

    /** The flanger's two lines: a fed-back write and a cubic read per channel and frame,
        at a delay that moves every frame as the sweep moves it. */
    void BM_FlangerDelayLines (benchmark::State& state)
    {
        mofx::StereoDelay pair (sampleRate);
        const auto& signal = testSignal();
        std::int64_t index = 0;
        double sum = 0.0;
        double sweep = 0.0;
        const BlockShare share;
        for (auto _ : state)
        {
            const auto start = static_cast<int> (index++ % signalBlocks) * blockSize;
            const float* left = signal.getReadPointer (0) + start;
            const float* right = signal.getReadPointer (1) + start;
            for (int frame = 0; frame < blockSize; ++frame)
            {
                sweep += 1.0e-4;
                const double delaySamples = 176.4 + 60.0 * (sweep - static_cast<int> (sweep));
                sum += pair.left.push (left[frame], 0.6, delaySamples);
                sum += pair.right.push (right[frame], 0.6, delaySamples);
            }
        }
        benchmark::DoNotOptimize (sum);
        share.report (state);
    }
} // namespace

BENCHMARK (BM_ZelpPeakingOneChannel)->ArgName ("mode")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FlangerSineLfoPerFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FlangerDelayLines)->Unit (benchmark::kMicrosecond);
} // namespace effects_bench
