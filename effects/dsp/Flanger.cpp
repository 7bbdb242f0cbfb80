/*
 * Mixes each channel with a delayed copy whose delay time an LFO sweeps, then wraps that engine in
 * a plug-in's function slots. Setters only queue values in pending; process takes them at the
 * start of a block, sets the smoothers' targets and hands each frame with its LFO value to
 * renderFrame. The five LFO shapes share clockMs, which renderFrame moves on, so a frame's LFO
 * value has to be found before it is rendered. The plug-in functions forward to the engine and,
 * where it may have adjusted a value, copy its parameters back into the instance's array.
 */
#include "effects/dsp/Flanger.h"

#include "effects/dsp/PluginInstance.h"

#include <algorithm>
#include <cmath>

namespace mofx
{
namespace
{
// The row order is the parameter index: activate, process and the setters address values and
// pending by literal numbers, so moving a row means changing those too.
constexpr DspParameterInfo flangerTable[Flanger::numParameters] {
    { 2, 0, "Level", 0.0f, 0.0f, 1.0f },
    { 2, 0, "Wet/Dry mix", 0.0f, 0.0f, 1.0f },
    { 3, 0, "Delay (ms)", 5.0f, 1.0f, 15.0f },
    { 2, 0, "Sweep delay", 5.0f, 1.0f, 15.0f },
    { 2, 0, "Feedback (%)", 70.0f, 0.0f, 100.0f },
    { 7, 0, "LFO", 1.0f, 1.0f, 5.0f },
    { 7, 0, "Depth (%)", 1.0f, 0.0f, 1.0f },
    { 2, 0, "Speed", 5000.0f, 50.0f, 10000.0f },
};
} // namespace

Flanger::Flanger (double rate, int channels, float tempo)
    : sampleRate (rate), numChannels (channels == 1 ? 1 : 2), tempoValue (tempo), pair (rate), msPerSample (1000.0 / rate)
{
    for (int i = 0; i < numParameters; ++i)
    {
        values[i] = flangerTable[i].defaultValue;
        pending.store (i, flangerTable[i].defaultValue);
    }
    // Level, feedback and speed keep this 10 ms glide; the delay's length is replaced in process
    // for each block.
    for (auto* s : { &delay, &level, &feedback, &speed })
    {
        s->setSampleRate (static_cast<float> (rate));
        s->setLengthMs (10.0f);
    }
}

void Flanger::activate (bool on, const float* newValues) noexcept
{
    if (! on)
    {
        active = false;
        // renderFrame scales the delayed signal by the feedback, so this cuts the echo at once,
        // while the level starts its glide to 0 with the next process call.
        feedback.jumpTo (0.0f);
        return;
    }
    if (active)
        return;

    // Changes queued before the activation are dropped, or the next applyPending would write them
    // over the values taken here.
    pending.discard();
    for (int i = 0; i < numParameters; ++i)
        values[i] = newValues[i];

    // The time jumps, so an activation does not sweep audibly from the delay of an earlier one.
    delay.jumpTo (values[2]);
    pair.setDelay (values[2]);
    pair.setFeedback (values[4] / 100.0f);
    // The clock keeps running across activations, so each shape is reset to its present reading
    // and not to 0.
    sine.reset (clockMs);
    triangle.reset (clockMs);
    sawtooth.reset (clockMs);
    square.reset (clockMs);
    random.reset (clockMs);

    const float beats = getBeats();
    const float tempo = tempoValue.load (std::memory_order_relaxed);
    // A beat length set earlier overrides the period passed in: one beat at 120 bpm gives 60 / 120
    // * 1 * 1000 = 500 ms.
    if (beats != 0.0f && tempo != 0.0f)
        values[7] = 60.0f / tempo * beats * 1000.0f;

    const float c = oneSampleMs();
    // Here the sweep always gives way to the time: at 48 kHz one sample is about 0.021 ms, so time
    // 5 with sweep 15 lowers the sweep to 2 * (5 - 0.021) = 9.958 ms.
    if (c > values[2] - values[3] / 2.0f)
        values[3] = 2.0f * (values[2] - c);

    // The LFO period starts at the activated value: an instance made for a new sample rate
    // runs at the user's speed from its first block.
    speed.jumpTo (values[7]);

    // Written back after the adjustments, so getParameter reports the sweep and period really in
    // use.
    for (int i = 0; i < numParameters; ++i)
        pending.store (i, values[i]);
    active = true;
}

void Flanger::setParameter (int index, float value) noexcept
{
    if (index < 0 || index >= numParameters)
        return;
    pending.set (index, value);

    // The sweep swings the delay by half its width either side of the centre; both rules
    // keep the shortest delay at one sample at least.
    const float c = oneSampleMs();
    if (index == 2)
    {
        // With the beat length at 0, later setTempo and activate calls leave the LFO period as it
        // stands.
        beatsValue.store (0.0f, std::memory_order_relaxed);
        // The partner value is read from pending, not from values, which process owns and which
        // may lag behind a change still queued.
        const float sweep = pending.get (3);
        // Time 2 with sweep 10 at 48 kHz would swing down to -3 ms, so the sweep falls to 2 * (2 -
        // 0.021) = 3.958 ms.
        if (c > value - sweep / 2.0f)
            pending.set (3, 2.0f * (value - c));
    }
    else if (index == 3)
    {
        const float time = pending.get (2);
        // The reverse case: sweep 10 with time 2 raises the time to 10 / 2 + 0.021 = 5.021 ms.
        if (c > time - value / 2.0f)
            pending.set (2, value / 2.0f + c);
    }
}

float Flanger::getParameter (int index) const noexcept
{
    // Reads the queued side, so a value shows as soon as it is set, before process has taken it.
    return index >= 0 && index < numParameters ? pending.get (index) : 0.0f;
}

void Flanger::setTempo (float bpm) noexcept
{
    // Must be stored first, since setBeats loads the tempo from here to work out the period.
    tempoValue.store (bpm, std::memory_order_relaxed);
    // Without a beat length the period stays as set: re-applying 0 beats would stop the LFO.
    if (const float beats = getBeats(); beats != 0.0f)
        setBeats (beats);
}

void Flanger::setBeats (float beats) noexcept
{
    // Kept even when the tempo is 0, so a later setTempo can still turn it into a period. Half a
    // beat at 90 bpm gives 333.3 ms.
    beatsValue.store (beats, std::memory_order_relaxed);
    const float tempo = tempoValue.load (std::memory_order_relaxed);
    if (tempo != 0.0f && beats != 0.0f)
        pending.set (7, 60.0f / tempo * beats * 1000.0f);
}

void Flanger::seedRandomLfo (std::uint32_t seed) noexcept
{
    random.getGenerator().seed (seed);
}

double Flanger::lfoValue (int shape) noexcept
{
    switch (shape)
    {
        case sineShape: return sine.value (clockMs);
        case triangleShape: return triangle.value (clockMs);
        case sawtoothShape: return sawtooth.value (clockMs);
        case squareShape: return square.value (clockMs);
        case randomShape: return random.value (clockMs);
        default: return 0.0;
    }
}

void Flanger::setLfoRates (double rateHz) noexcept
{
    // All shapes get the rate, not just the selected one, so a change of shape keeps the speed and
    // getLfoRateHz can read it from the sine.
    sine.setRate (rateHz, clockMs);
    triangle.setRate (rateHz, clockMs);
    sawtooth.setRate (rateHz, clockMs);
    square.setRate (rateHz, clockMs);
    random.setRate (rateHz, clockMs);
}

void Flanger::applyPending() noexcept
{
    auto bits = pending.take();
    // Bit i stands for parameter i, and the loop ends once no set bit is left: bits 2 and 7 copy
    // the time and the period only.
    for (int i = 0; bits != 0; ++i, bits >>= 1)
        if ((bits & 1u) != 0)
            values[i] = pending.get (i);
    speed.setTarget (values[7]);
}

template <typename LfoType>
void Flanger::fillShapeFromPhase (LfoType& lfo, double* out, int count) noexcept
{
    // Within a slice at one rate the phase is linear in the clock: step it instead of
    // reading the LFO (a division and an fmod) at every frame.
    const double step = lfo.getRate() * msPerSample * 0.001;
    // The step is the part of a period one frame covers: 2 Hz at 48 kHz gives 2 / 48000, about
    // 0.0000417. As long as it is below 1, a single subtraction is enough to wrap the phase.
    // Starting each slice from the clock keeps rounding from building up beyond one slice.
    double x = lfo.phase (clockMs);
    for (int k = 0; k < count; ++k)
    {
        out[k] = lfo.getGenerator().value (x);
        x += step;
        if (x >= 1.0)
            x -= 1.0;
    }
}

void Flanger::fillLfoSlice (int shape, double* out, int count) noexcept
{
    switch (shape)
    {
        case sineShape:
        {
            // (sin (2 pi x - pi / 2) + 1) / 2 = (1 - cos 2 pi x) / 2: the cosine is taken at the
            // slice start and rotated by the phase step per frame, exact to rounding.
            constexpr double twoPi = 6.283185307179586;
            const double step = sine.getRate() * msPerSample * 0.001;
            // The rotation depends only on the step, so it is remade just when the rate has
            // changed. The initial sineStep of -1 matches no rate of 0 or more, which forces the
            // first calculation.
            if (step != sineStep)
            {
                sineStep = step;
                sineStepCos = std::cos (twoPi * step);
                sineStepSin = std::sin (twoPi * step);
            }
            const double angle = twoPi * sine.phase (clockMs);
            double c = std::cos (angle);
            double sn = std::sin (angle);
            for (int k = 0; k < count; ++k)
            {
                // Phase 0 gives 0, phase 0.25 gives 0.5 and phase 0.5 gives the peak of 1.
                out[k] = 0.5 - 0.5 * c;
                // The angle-sum formulas need the old cosine for both results, so the new one
                // waits in nextC until sn is updated.
                const double nextC = c * sineStepCos - sn * sineStepSin;
                sn = sn * sineStepCos + c * sineStepSin;
                c = nextC;
            }
            break;
        }
        case triangleShape: fillShapeFromPhase (triangle, out, count); break;
        case sawtoothShape: fillShapeFromPhase (sawtooth, out, count); break;
        case squareShape: fillShapeFromPhase (square, out, count); break;
        // The random shape sees every frame's phase, so it draws on the frame entering 0.5.
        case randomShape: fillShapeFromPhase (random, out, count); break;
        // Matches lfoValue for an unknown shape; renderFrame turns this 0 into the lowest point of
        // the sweep, not its centre.
        default: std::fill (out, out + count, 0.0); break;
    }
}

void Flanger::renderFrame (float* frameSamples, double lfo, double depth, double halfSweep) noexcept
{
    // Maps the LFO's 0..1 to -depth..depth. LFO 0.75 at depth 1 gives 0.5, so time 5 with sweep 5
    // is read at 5 + 2.5 * 0.5 = 6.25 ms.
    const double m = (2.0 * lfo - 1.0) * depth;
    const double d = delay.next();
    pair.setFeedback (feedback.next());
    pair.setDelay (static_cast<float> (d + halfSweep * m));

    const double delaySamples = pair.getDelaySamples();
    // Read back from the pair because setFeedback clamps to 0.999, which keeps a setting of 100 %
    // from recirculating at full strength.
    const double fb = pair.getFeedback();
    const double g = level.next();
    // The delayed signal is scaled by feedback as well as level: at 0.7 and 0.5 it adds 0.35 of
    // itself, and at feedback 0 nothing.
    if (numChannels == 2 && delaySamples > 0.0)
    {
        double wet[2];
        pair.push (frameSamples, fb, delaySamples, wet);
        for (int channel = 0; channel < 2; ++channel)
            frameSamples[channel] = static_cast<float> (frameSamples[channel] + g * (wet[channel] * fb));
    }
    else
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const double x = frameSamples[channel];
            auto& line = channel == 0 ? pair.left : pair.right;
            // Without a usable delay, as when the time exceeds the line, the line is not written
            // and the dry sample stands in for the wet one, giving x * (1 + g).
            const double wet = delaySamples > 0.0 ? line.push (frameSamples[channel], fb, delaySamples) * fb : x;
            frameSamples[channel] = static_cast<float> (x + g * wet);
        }
    }
    clockMs += msPerSample;
}

// Works in place on interleaved samples and also runs while inactive, so that the level can fade
// out.
int Flanger::process (float* samples, int frames) noexcept
{
    applyPending();
    level.setTarget (active ? values[0] : 0.0f);
    feedback.setTarget (active ? values[4] / 100.0f : 0.0f);
    // Counts one millisecond for each frame: 480 frames at 48 kHz give 23040 samples.
    delay.setLengthSamples (static_cast<int> (std::trunc (sampleRate * 0.001 * frames)));
    delay.setTarget (values[2]);

    // The fraction is cut off, so 2.9 still selects the triangle.
    const int shape = static_cast<int> (values[5]);
    const double depth = values[6];
    const double halfSweep = values[3] * 0.5;

    double lfoSlice[lfoSliceLength];
    for (int start = 0; start < frames; start += lfoSliceLength)
    {
        // The last slice takes what is left: 100 frames run as 32, 32, 32 and 4.
        const int count = std::min (lfoSliceLength, frames - start);
        float* sliceSamples = samples + start * numChannels;

        // appliedSpeed starts at -1, so the first slice comes through here and gives the LFOs
        // their rate. A glide ending inside a slice still finishes that slice frame by frame.
        if (speed.isRamping() || speed.getCurrent() != appliedSpeed)
        {
            // While the speed glides the rates move every frame, and each move resyncs the
            // phase: read the LFO frame by frame, as the rate stands before the frame's move.
            for (int k = 0; k < count; ++k)
            {
                const double lfo = lfoValue (shape);
                // Rates only move while the speed glides; resyncing at an unchanged rate
                // would only add rounding to the phase.
                if (const float s = speed.next(); s != appliedSpeed)
                {
                    appliedSpeed = s;
                    // The period in ms becomes a rate: 5000 gives 0.2 Hz. A period of 0 or less
                    // gives rate 0 without dividing.
                    setLfoRates (s > 0.0f ? 1000.0 / s : 0.0);
                }
                renderFrame (sliceSamples + k * numChannels, lfo, depth, halfSweep);
            }
            continue;
        }

        fillLfoSlice (shape, lfoSlice, count);
        for (int k = 0; k < count; ++k)
            renderFrame (sliceSamples + k * numChannels, lfoSlice[k], depth, halfSweep);
    }
    return frames;
}

// The "Flanger" plug-in: its slots hand everything to a Flanger.
namespace
{
// Declared ahead because flangerInstantiate needs the template, whose definition in turn names
// flangerInstantiate.
const DspInstance& flangerTemplate() noexcept;

DspInstance* flangerInstantiate (std::uint32_t sampleRate, std::int32_t channelCount, float tempo)
{
    return instantiatePlugin<Flanger> (flangerTemplate(), sampleRate, channelCount, tempo, tempo);
}

/** The engine may change values of its own (the time/sweep rule, beats): the array shows them. */
void flangerPublishValues (DspInstance& instance, const Flanger& flanger) noexcept
{
    for (int i = 0; i < Flanger::numParameters; ++i)
        storeDspValue (instance.values[i], flanger.getParameter (i));
}

void flangerActivate (DspInstance* instance, std::int32_t on, const float* values)
{
    auto* flanger = pluginEngine<Flanger> (instance);
    if (flanger == nullptr)
        return;
    // Without values from the caller, those held in the instance are used.
    if (values == nullptr)
        values = instance->values;
    // Taken before the call, because activate ignores the values of an engine that is already
    // active and there is then nothing new to publish.
    const bool wasActive = flanger->isActive();
    flanger->activate (on != 0, values);
    if (on != 0 && ! wasActive)
        flangerPublishValues (*instance, *flanger);
    instance->active = flanger->isActive() ? 1 : 0;
}

void flangerSetParameter (DspInstance* instance, std::int32_t index, float value)
{
    auto* flanger = pluginEngine<Flanger> (instance);
    if (flanger == nullptr || index < 0 || index >= Flanger::numParameters)
        return;
    flanger->setParameter (index, value);
    flangerPublishValues (*instance, *flanger);
}

void flangerSetTempo (DspInstance* instance, float tempo)
{
    if (auto* flanger = pluginEngine<Flanger> (instance))
    {
        instance->tempo = tempo;
        flanger->setTempo (tempo);
        flangerPublishValues (*instance, *flanger);
    }
}

void flangerSetBeats (DspInstance* instance, float beats)
{
    if (auto* flanger = pluginEngine<Flanger> (instance))
    {
        flanger->setBeats (beats);
        flangerPublishValues (*instance, *flanger);
    }
}

float flangerGetBeats (DspInstance* instance)
{
    auto* flanger = pluginEngine<Flanger> (instance);
    return flanger != nullptr ? flanger->getBeats() : 0.0f;
}

void flangerDisplay (DspInstance*, std::int32_t index, float value, char* text, std::size_t capacity)
{
    const double v = value;
    switch (index)
    {
        // Level and depth are fractions and need the factor 100, while the feedback of case 4 is
        // already in percent.
        case 0:
        case 6: formatDspText (text, capacity, "%3.2f%%", v * 100.0); break;
        case 1:
        case 3: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
        case 2: formatDspText (text, capacity, "%5.2fms", v); break;
        case 4: formatDspText (text, capacity, "%3.2f%%", v); break;
        case 5:
        {
            static constexpr const char* names[] { "SINUS", "TRIANGLE", "SAWTOOTH", "SQUARE", "RANDOM" };
            const double shape = std::trunc (v);
            // The range is tested before the conversion to int, so NaN or a huge value never
            // becomes an index.
            copyDspText (text, capacity, shape >= 1.0 && shape <= 5.0 ? names[static_cast<int> (shape) - 1] : "UNKOWN");
            break;
        }
        // The period is shown as a frequency, 5000 ms as 0.20Hz, with 0 handled apart to avoid the
        // division.
        case 7:
            if (value == 0.0f)
                copyDspText (text, capacity, "0.00Hz");
            else
                formatDspText (text, capacity, "%5.2fHz", 1.0 / (v * 0.001));
            break;
        default: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
    }
}

const DspInstance& flangerTemplate() noexcept
{
    // Built once on the first call and shared afterwards; the tempo and beat slots are added to
    // what pluginTemplate fills in.
    static const DspInstance plugin = []
    {
        auto t = pluginTemplate<Flanger> (flangerTable, aboutPlugin<flangerTemplate>, flangerInstantiate,
                                          flangerActivate, flangerSetParameter, flangerDisplay, "Flanger v1.0",
                                          "Flanger");
        t.setTempo = flangerSetTempo;
        t.setBeats = flangerSetBeats;
        t.getBeats = flangerGetBeats;
        return t;
    }();
    return plugin;
}
} // namespace

void seedFlangerRandomLfo (DspInstance* instance, std::uint32_t seed) noexcept
{
    if (auto* flanger = pluginEngine<Flanger> (instance))
        flanger->seedRandomLfo (seed);
}

const DspDescriptor& flangerDescriptor() noexcept
{
    static const DspDescriptor descriptor { 1, "Flanger", "Halvern", pluginTemplatePointer<flangerTemplate> };
    return descriptor;
}
} // namespace mofx
