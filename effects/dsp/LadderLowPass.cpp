#include "effects/dsp/LadderLowPass.h"

#include "effects/dsp/PluginInstance.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

namespace mofx
{
namespace
{
constexpr DspParameterInfo ladderTable[LadderLowPass::numParameters] {
    { 2, 0, "Wet/Dry mix", 0.0f, 0.0f, 1.0f },
    { 2, 0, "Wet/Dry mix", 0.0f, 0.0f, 1.0f },
    { 3, 1, "Freq", 400.0f, 100.0f, 14000.0f },
    { 3, 0, "Rez", 0.3f, 0.0f, 1.0f },
    { 2, 0, "Sat Color", 0.2f, 0.0f, 1.0f },
    { 2, 0, "Sat Amount", 0.0f, 0.0f, 1.0f },
};

float ladderResonanceFactor (float rez) noexcept { return rez * 1.6f + 0.4f; }
float ladderDrive (float colour) noexcept { return (1.0f - colour) * 28.8f + 1.2f; }
} // namespace

void LadderStage::setCutoff (double frequency) noexcept
{
    const double r = 1.7320508075688772 / (6.283185307179586 * frequency);
    a = dt / (dt + r);
    b = r / (dt + r);
}

LadderLowPass::LadderLowPass (double rate, int channels) noexcept
    : sampleRate (rate), numChannels (channels == 1 ? 1 : 2),
      stages { LadderStage (rate), LadderStage (rate), LadderStage (rate), LadderStage (rate) }
{
    for (int i = 0; i < numParameters; ++i)
    {
        values[i] = ladderTable[i].defaultValue;
        pending.store (i, ladderTable[i].defaultValue);
    }
    wetDry.setSampleRate (static_cast<float> (rate));
    wetDry.setLengthMs (25.0f);
}

void LadderLowPass::activate (bool on, const float* newValues) noexcept
{
    if (! on)
    {
        for (auto& stage : stages)
            stage.clear();
        active = false;
        return;
    }
    if (active)
        return;

    pending.discard();
    for (int i = 0; i < numParameters; ++i)
    {
        values[i] = newValues[i];
        pending.store (i, newValues[i]);
    }
    setCutoff (values[2]);
    // The passed resonance and colour are kept (callers that want the plain filter pass
    // 0.3 and 0.2), so an instance made for a new sample rate sounds as the user set it.
    k = ladderResonanceFactor (values[3]);
    drive = ladderDrive (values[4]);
    wetDry.jumpTo (values[0]);
    frequency.jumpTo (values[2]);
    active = true;
}

void LadderLowPass::setParameter (int index, float value) noexcept
{
    if (index >= 0 && index < numParameters)
        pending.set (index, value);
}

float LadderLowPass::getParameter (int index) const noexcept
{
    return index >= 0 && index < numParameters ? pending.get (index) : 0.0f;
}

void LadderLowPass::applyPending() noexcept
{
    auto bits = pending.take();
    for (int i = 0; bits != 0; ++i, bits >>= 1)
        if ((bits & 1u) != 0)
            applyValue (i);
}

void LadderLowPass::applyValue (int index) noexcept
{
    const float value = pending.get (index);
    values[index] = value;
    switch (index)
    {
        case 2:
            frequency.jumpTo (value);
            setCutoff (value);
            break;
        case 3: k = ladderResonanceFactor (value); break;
        case 4: drive = ladderDrive (value); break;
        default: break;
    }
}

void LadderLowPass::setCutoff (float f) noexcept
{
    cutoffHz = f;
    // Outside the table's range the stage constants would divide by zero (0 Hz) or turn
    // negative; the range itself is well inside every sample rate's stable region.
    const double hz = std::clamp (f, minCutoffHz, maxCutoffHz);
    for (auto& stage : stages)
        stage.setCutoff (hz);
}

void LadderLowPass::clearTinyState (int channel) noexcept
{
    // A dying tail far below hearing ends in exact zeros instead of subnormals. The whole
    // ladder goes at once: clearing one stage alone would disturb the resonant loop.
    constexpr double tiny = 1.0e-20;
    for (const auto& stage : stages)
        if (std::abs (stage.state[channel]) >= tiny)
            return;
    for (auto& stage : stages)
        stage.state[channel] = 0.0;
}

int LadderLowPass::process (float* samples, int frames) noexcept
{
    applyPending();
    wetDry.setTarget (values[0]);
    frequency.setLengthSamples (frames);
    frequency.setTarget (values[2]);
    if (numChannels == 2)
        processStereo (samples, frames);
    else
        processMono (samples, frames);
    return frames;
}

void LadderLowPass::processStereo (float* samples, int frames) noexcept
{
    // Both channels run side by side in one register. The saturation is taken in its short
    // form, v - v^3 amount / divisor, which keeps the division out of the loop and halves
    // the chain each sample waits on; it differs from the long form by rounding alone.
    const double amountValue = values[5];
    const __m128d cubeGain = _mm_set1_pd (amountValue / static_cast<double> (std::clamp (drive, 1.0f, 30.0f)));
    // Without saturation each stage passes its state on as it is, to the bit.
    const bool saturating = amountValue != 0.0;
    const __m128d feedback = _mm_set1_pd (static_cast<double> (k) * (5.0 - static_cast<double> (k)));
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d minusOne = _mm_set1_pd (-1.0);
    const __m128d tiny = _mm_set1_pd (1.0e-20);
    const __m128d signBit = _mm_set1_pd (-0.0);
    const auto clampUnit = [&] (__m128d v) noexcept { return _mm_min_pd (_mm_max_pd (v, minusOne), one); };
    const auto saturate = [&] (__m128d v) noexcept
    {
        return _mm_sub_pd (v, _mm_mul_pd (_mm_mul_pd (v, v), _mm_mul_pd (v, cubeGain)));
    };

    __m128d state[4];
    __m128d inputGain[4];
    __m128d decay[4];
    const auto loadConstants = [&] () noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            // g a u is (g a) u: the product is taken once per cut-off instead of per sample.
            inputGain[i] = _mm_set1_pd (stages[i].g * stages[i].a);
            decay[i] = _mm_set1_pd (stages[i].b);
        }
    };
    loadConstants();
    for (int i = 0; i < 4; ++i)
        state[i] = _mm_loadu_pd (stages[i].state);

    for (int frame = 0; frame < frames; ++frame)
    {
        const float f = frequency.next();
        if (f != cutoffHz)
        {
            setCutoff (f);
            loadConstants();
        }

        float* frameSamples = samples + frame * 2;
        const __m128d x = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (frameSamples))));
        const __m128d input = clampUnit (x);
        __m128d y = clampUnit (_mm_mul_pd (_mm_sub_pd (input, state[3]), feedback));
        for (int i = 0; i < 4; ++i)
        {
            state[i] = _mm_add_pd (_mm_mul_pd (inputGain[i], y), _mm_mul_pd (decay[i], state[i]));
            y = saturating ? saturate (state[i]) : state[i];
        }

        // A dying tail far below hearing ends in exact zeros instead of subnormals; a
        // channel's whole ladder goes at once, so its resonant loop is not disturbed.
        __m128d allTiny = _mm_cmplt_pd (_mm_andnot_pd (signBit, state[0]), tiny);
        for (int i = 1; i < 4; ++i)
            allTiny = _mm_and_pd (allTiny, _mm_cmplt_pd (_mm_andnot_pd (signBit, state[i]), tiny));
        for (auto& s : state)
            s = _mm_andnot_pd (allTiny, s);

        // Advances once per channel sample: in stereo a wet/dry ramp takes half its time.
        const double wLeft = wetDry.next();
        const double wRight = wetDry.next();
        const __m128d w = _mm_set_pd (wRight, wLeft);
        const __m128d out = _mm_add_pd (_mm_mul_pd (_mm_sub_pd (one, w), x), _mm_mul_pd (w, y));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (frameSamples), _mm_castps_si128 (_mm_cvtpd_ps (out)));
    }

    for (int i = 0; i < 4; ++i)
        _mm_storeu_pd (stages[i].state, state[i]);
}

void LadderLowPass::processMono (float* samples, int frames) noexcept
{
    const double amount = values[5];
    const double divisor = std::clamp (drive, 1.0f, 30.0f);
    const double feedback = static_cast<double> (k) * (5.0 - static_cast<double> (k));
    const auto saturate = [amount, divisor] (double v) noexcept
    { return (v - v * v * v / divisor) * amount + v * (1.0 - amount); };

    for (int frame = 0; frame < frames; ++frame)
    {
        const float f = frequency.next();
        if (f != cutoffHz)
            setCutoff (f);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            float& sample = samples[frame * numChannels + channel];
            const double x = sample;
            const double input = std::clamp (x, -1.0, 1.0);
            const double u = std::clamp ((input - stages[3].state[channel]) * feedback, -1.0, 1.0);
            double y = saturate (stages[0].step (channel, u));
            y = saturate (stages[1].step (channel, y));
            y = saturate (stages[2].step (channel, y));
            y = saturate (stages[3].step (channel, y));
            clearTinyState (channel);
            // Advances once per channel sample: in stereo a wet/dry ramp takes half its time.
            const double w = wetDry.next();
            sample = static_cast<float> ((1.0 - w) * x + w * y);
        }
    }
}

void ladderParameterText (int record, float value, char* text, std::size_t capacity) noexcept
{
    const double v = value;
    switch (record)
    {
        case 0: formatDspText (text, capacity, "%3.2f%%", v * 100.0); break;
        case 1: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
        case 2: formatDspText (text, capacity, "%0.5fHz", v); break;
        case 3: formatDspText (text, capacity, "%0.3f", v * 100.0); break;
        case 4: formatDspText (text, capacity, "%.2f%%", v); break;
        case 5: formatDspText (text, capacity, "%.7f%%", v); break;
        default: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
    }
}

// The "Vevav LP24" plug-in: its slots hand everything to a LadderLowPass.
namespace
{
const DspInstance& ladderTemplate() noexcept
{
    static const DspInstance plugin = []
    {
        return pluginTemplate<LadderLowPass> (ladderTable, aboutPlugin<ladderTemplate>,
                                              instantiatePluginSlot<LadderLowPass, ladderTemplate>,
                                              activatePlugin<LadderLowPass>, setPluginParameter<LadderLowPass>,
                                              pluginParameterDisplay<ladderParameterText>,
                                              "TarnWeld Vevav LP24 Filter v1.0", "Vevav LP24");
    }();
    return plugin;
}
} // namespace

const DspDescriptor& lowPass24Descriptor() noexcept
{
    static const DspDescriptor descriptor { 1, "Vevav LP24", "Halvern", pluginTemplatePointer<ladderTemplate> };
    return descriptor;
}
} // namespace mofx
