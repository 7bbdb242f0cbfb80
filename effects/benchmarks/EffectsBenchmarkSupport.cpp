/*
 * Builds one deterministic stereo test signal in memory, hands it out block by block, creates
 * configured effect plug-ins and turns measured wall time into benchmark counters. A benchmark
 * selects the back end mode before it builds its units, since the mode lives in a shared back end
 * object, then warms up and times its loop. The signal is a static built on first use, so loading
 * a block during warm-up keeps the cost of making it out of the timing. The counters divide by the
 * iteration count, so they are read after the loop has ended.
 */
#include "effects/benchmarks/EffectsBenchmarkSupport.h"

#include "effects/dsp/DspEffects.h"

#include <cmath>
#include <random>

namespace effects_bench
{
namespace
{
    // The fixed seed repeats the noise from run to run. One generator serves both channels in
    // turn, so the right channel continues the sequence and gets different hats. The length is
    // whole blocks: 176400 / 512 gives 344 blocks, or 176128 frames, just under four seconds.
    juce::AudioBuffer<float> makeTestSignal()
    {
        constexpr double twoPi = 6.283185307179586;
        const int length = signalBlocks * blockSize;
        juce::AudioBuffer<float> signal (2, length);
        std::mt19937 generator (20240518u);
        std::uniform_real_distribution<float> hat (-1.0f, 1.0f);
        // Root notes of four chords (Hz), one a second; each chord is root, third, fifth.
        const double roots[] = { 110.0, 146.83, 130.81, 98.0 };
        const double intervals[] = { 1.0, 1.2599, 1.4983 };
        for (int c = 0; c < 2; ++c)
        {
            float* out = signal.getWritePointer (c);
            const double detune = c == 0 ? 0.997 : 1.003;
            for (int i = 0; i < length; ++i)
            {
                const double t = i / sampleRate;
                const double root = roots[static_cast<int> (t) % 4];
                double chord = 0.0;
                // Amplitude falls with the square of the harmonic number. The highest partial is
                // about 146.83 * 1.4983 * 6 * 1.003 = 1324 Hz, far below half the sample rate, so
                // nothing aliases.
                for (const double interval : intervals)
                    for (int h = 1; h <= 6; ++h)
                        chord += std::sin (twoPi * root * interval * h * detune * t) / (h * h);
                // Time since the last half-second boundary restarts the kick. Its envelope has
                // decayed to exp(-9), about 0.0001, by then, so the restart makes no click.
                const double beat = std::fmod (t, 0.5);
                const double kick = std::exp (-beat * 18.0) * std::sin (twoPi * (50.0 + 90.0 * std::exp (-beat * 40.0)) * beat);
                // The quarter-second shift puts the hats midway between kicks: at t = 0.25 this is
                // 0 and the envelope is full.
                const double offBeat = std::fmod (t + 0.25, 0.5);
                const double hats = std::exp (-offBeat * 60.0) * hat (generator);
                out[i] = static_cast<float> (0.12 * chord + 0.35 * kick + 0.08 * hats);
            }
        }
        return signal;
    }
} // namespace

const juce::AudioBuffer<float>& testSignal()
{
    static const juce::AudioBuffer<float> signal = makeTestSignal();
    return signal;
}

void loadBlock (juce::AudioBuffer<float>& target, std::int64_t index, int offsetBlocks) noexcept
{
    const auto& signal = testSignal();
    // The remainder is taken in 64 bits before narrowing, so a long run cannot overflow the int.
    // Index 340 with offset 153 gives 493 % 344 = 149, so the copy starts at frame 76288. The sum
    // must not be negative, or the start would lie before the signal.
    const int start = static_cast<int> ((index + offsetBlocks) % signalBlocks) * blockSize;
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::copy (target.getWritePointer (c), signal.getReadPointer (c) + start, blockSize);
}

namespace
{
    /** Sets a plug-in record through the wrapper's visible index. */
    void setRecord (mofx::Dsp& dsp, int record, float value)
    {
        dsp.setParameter (dsp.visibleIndexOf (record), value);
    }
} // namespace

const char* effectName (int kind) noexcept
{
    switch (kind)
    {
        case flangerEffect: return "Flanger";
        case highPass4Effect: return "HighPass, 4 stages";
        case highPass10Effect: return "HighPass, 10 stages";
        case lowPass24Effect: return "LowPass24";
        case delayEffect: return "Delay (DevoVuvez)";
        default: return "?";
    }
}

// The caller owns the result and sets the sample rate, which is not done here. Callers use the
// pointer without a null check, so a new kind needs its own case.
std::unique_ptr<mofx::Dsp> makeEngagedEffect (int kind)
{
    switch (kind)
    {
        case flangerEffect:
        {
            auto dsp = std::make_unique<mofx::FlangerDsp>();
            setRecord (*dsp, 0, 0.7f);     // level of the wet signal
            setRecord (*dsp, 2, 4.0f);     // centre delay, ms
            setRecord (*dsp, 3, 3.0f);     // sweep, ms
            setRecord (*dsp, 4, 60.0f);    // feedback, %
            setRecord (*dsp, 5, 1.0f);     // sine LFO
            setRecord (*dsp, 6, 1.0f);     // depth
            setRecord (*dsp, 7, 2000.0f);  // LFO period, ms
            return dsp;
        }
        case highPass4Effect:
        case highPass10Effect:
        {
            auto dsp = std::make_unique<mofx::HiPassDsp>();
            setRecord (*dsp, 0, 1.0f);     // fully wet
            setRecord (*dsp, 2, 400.0f);   // Hz
            setRecord (*dsp, 3, 0.6f);     // resonance
            setRecord (*dsp, 4, kind == highPass4Effect ? 4.0f : 10.0f);
            setRecord (*dsp, 5, 20.0f);    // spread, %
            return dsp;
        }
        case lowPass24Effect:
        {
            auto dsp = std::make_unique<mofx::LowPassDsp>();
            setRecord (*dsp, 0, 0.8f);     // mostly wet
            setRecord (*dsp, 2, 1200.0f);  // Hz
            setRecord (*dsp, 3, 0.5f);     // resonance
            setRecord (*dsp, 4, 0.3f);     // saturation colour
            setRecord (*dsp, 5, 0.4f);     // saturation amount
            return dsp;
        }
        case delayEffect:
        {
            auto dsp = std::make_unique<mofx::DelayDsp>();
            setRecord (*dsp, 0, 0.5f);     // wet and dry both at full level
            setRecord (*dsp, 2, 375.0f);   // dotted eighth at 120 bpm
            setRecord (*dsp, 3, 0.5f);     // feedback
            setRecord (*dsp, 4, 4000.0f);  // low-pass on the echo
            setRecord (*dsp, 5, 0.4f);
            setRecord (*dsp, 7, 0.3f);     // band-pass mix
            setRecord (*dsp, 8, 1200.0f);
            setRecord (*dsp, 9, 0.5f);
            return dsp;
        }
        default:
            return nullptr;
    }
}

bool selectMode (benchmark::State& state, std::int32_t mode)
{
    if (zelp::Backend::instance()->setMode (mode))
    {
        // The optimised mode leaves this thread flushing denormals; the audio thread the
        // units run on keeps them, so the benchmark does too.
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
        return true;
    }
    // Marking the run skipped does not leave the benchmark function, so the caller must return on
    // false.
    state.SkipWithError ("back end mode not available");
    return false;
}

audio::UnitSpec blockSpec() noexcept
{
    return { sampleRate, blockSize };
}

void BlockShare::report (benchmark::State& state) const
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const auto iterations = static_cast<double> (state.iterations());
    // For example, 0.58 s over 1000 iterations is 0.58 ms a block, about 5 % of 11.61 ms. Zero
    // iterations report 0 instead of dividing by zero.
    state.counters["pct_block"] = iterations > 0.0 ? 100.0 * elapsed.count() / iterations / blockSeconds : 0.0;
}

void addStageMicros (benchmark::State& state, const char* name, double totalSeconds)
{
    const auto iterations = static_cast<double> (state.iterations());
    // The value is already averaged, so the counter carries no per-iteration flag, which would
    // divide it again.
    state.counters[name] = benchmark::Counter (iterations > 0.0 ? totalSeconds * 1.0e6 / iterations : 0.0);
}
} // namespace effects_bench
