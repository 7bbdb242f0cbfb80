/*
 * Runs a feedback echo over interleaved audio and offers it to a host through a table of plug-in
 * functions. Parameter changes wait in a pending set until process() applies them at the start of
 * a block and aims the smoothers. Each chunk then passes the delay lines, the time-change fade and
 * the band-pass frame by frame, the low-pass as a whole, and last the wet/dry mix and the limiter.
 * The plug-in functions wrap that engine, copy the values it kept back into the instance, and can
 * derive the delay time from beats and tempo.
 */
#include "effects/dsp/DevoVuvez.h"

#include "effects/dsp/DspPlugin.h"
#include "effects/dsp/PluginInstance.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace mofx
{
namespace
{
// The row number is the parameter index used by the constructor, applyValue and the texts, so rows
// cannot be reordered alone. Both rows labelled Q are something else in use: 5 goes to the
// low-pass's parameter 0, and 9 is the band-pass width in octaves.
const DspParameterInfo devoVuvezTable[DevoVuvez::numParameters] {
    { 2, 0, "Wet/Dry mix", 0.0f, 0.0f, 1.0f },
    { 2, 0, "Wet/Dry mix", 0.0f, 0.0f, 1.0f },
    { 3, 0, "Delay Time (ms)", 1020.0f, 0.0f, 12800.0f },
    { 2, 0, "Feedback", 0.7f, 0.0f, 1.0f },
    { 3, 1, "LP Freq (hz)", 400.0f, 100.0f, 14000.0f },
    { 3, 0, "Q", 0.4f, 0.0f, 1.0f },
    { 3, 0, "Delay Time Envelop (ms)", 25.0f, 25.0f, 5000.0f },
    { 2, 0, "Band Pass Wet/Dry mix", 0.0f, 0.0f, 1.0f },
    { 2, 1, "Band Pass Freq (hz)", 340.0f, 50.0f, 11250.0f },
    { 3, 0, "Band Pass Q", 0.4f, 0.0f, 1.0f },
};

/** The value as the plug-in keeps it: times within the lines, the envelope fixed. */
float devoVuvezKept (int index, float value) noexcept
{
    if (index == 2)
        return std::clamp (value, 0.0f, DevoVuvez::maxTimeMs);
    if (index == 6)
        return DevoVuvez::timeEnvelopeMs;
    return value;
}

// A line fed nothing but this while inactive keeps circulating without decaying into
// subnormals.
constexpr float devoVuvezIdleInput = 1.0e-18f;

// Frames per pass of the block through the echo path and then the low-pass.
constexpr int devoVuvezChunk = 32;

// A NaN or infinity written into a line would come back through the feedback on every pass, so it
// enters as silence.
float devoVuvezFinite (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

DelayMixGains delayMixGains (float wetDry) noexcept
{
    float v = std::isfinite (wetDry) ? 2.0f * wetDry : 0.0f;
    // A percent value of 50 doubles to 100 and is divided once to 1, which gives both gains at
    // full.
    while (std::trunc (v) > 2.0f)
        v /= 100.0f;
    // Below the middle only the wet gain moves, above it only the dry one: 0.25 gives (0.5, 1) and
    // 0.75 gives (1, 0.5).
    return { std::min (v, 1.0f), v > 1.0f ? 2.0f - v : 1.0f };
}

void devoVuvezParameterText (int record, float value, char* text, std::size_t capacity) noexcept
{
    const double v = value;
    switch (record)
    {
        case 0: case 3: case 7: formatDspText (text, capacity, "%3.2f%%", v * 100.0); break;
        case 1: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
        case 2: case 6: formatDspText (text, capacity, "%5.0fms", v); break;
        case 4: case 8: formatDspText (text, capacity, "%5.2fHz", v); break;
        case 5: case 9: formatDspText (text, capacity, "%1.2f", v); break;
        default: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
    }
}

DevoVuvez::DevoVuvez (double rate, int channels)
    : sampleRate (rate), numChannels (channels == 1 ? 1 : 2), lowPass (rate, channels)
{
    for (int i = 0; i < numParameters; ++i)
    {
        values[i] = devoVuvezTable[i].defaultValue;
        pending.store (i, values[i]);
    }
    // Both lines are sized even for a mono engine, which steps only the first.
    for (auto& line : lines)
        line.setSampleRate (static_cast<float> (rate));

    const auto smootherRate = static_cast<float> (rate);
    for (auto* smoother : { &delayTime, &wetDry, &echoFade, &bandPassWetDry })
        smoother->setSampleRate (smootherRate);
    delayTime.setLengthMs (values[6]);
    wetDry.setLengthMs (50.0f);
    echoFade.setLengthMs (50.0f);
    bandPassWetDry.setLengthMs (50.0f);

    lowPassActivation (true, values);
    lowPassActivation (false, values);
    designBandPass();
}

void DevoVuvez::lowPassActivation (bool on, const float* from) noexcept
{
    // The low-pass has its own order: its slot 0 takes value 5 and its slot 2 takes value 4, the
    // same pairing applyValue uses. The other slots are fixed here.
    const float lowPassValues[LadderLowPass::numParameters] { from[5], 0.0f, from[4], 0.3f, 0.2f, 0.0f };
    lowPass.activate (on, lowPassValues);
}

void DevoVuvez::activate (bool on, const float* from) noexcept
{
    lowPassActivation (on, from);
    if (! on)
    {
        active = false;
        return;
    }

    // Only the change from inactive to active takes the engine's values. A repeated on call skips
    // this block and just empties the lines and the band-pass states below.
    if (! active)
    {
        // Changes still queued from before would otherwise be applied over the values taken here
        // at the next block.
        pending.discard();
        for (int i = 0; i < numParameters; ++i)
        {
            const float v = std::isfinite (from[i]) ? from[i] : devoVuvezTable[i].defaultValue;
            values[i] = devoVuvezKept (i, v);
            pending.store (i, values[i]);
        }
        // The wet value starts at 0, so the output begins as the dry signal and the echo comes in
        // as process() moves the smoother to its target. The echo fade starts finished, since no
        // time change is under way.
        wetDry.jumpTo (0.0f);
        echoFade.jumpTo (1.0f);
        delayTime.setLengthMs (values[6]);
        delayTime.jumpTo (values[2]);
        bandPassWetDry.setLengthMs (values[6]);
        bandPassWetDry.jumpTo (values[7]);
        for (auto& line : lines)
        {
            line.setTime (values[2]);
            line.setFeedback (values[3]);
        }
        // Recorded as already set, so that a later change to the same time starts no fade.
        lastTimeSet = values[2];
        timeChanged = false;
        // Activation may bring values other than the table's (a wrapper moving to a new
        // sample rate passes the user's), so the band-pass follows them too.
        designBandPass();
        active = true;
    }

    for (auto& line : lines)
        line.clear();
    for (auto& section : bandPass)
        section.clear();
}

float DevoVuvez::setParameter (int index, float value) noexcept
{
    if (index < 0 || index >= numParameters)
        return 0.0f;
    if (! std::isfinite (value))
        return pending.get (index);
    // Only the pending copy is written, because the audio side reads values during a block. The
    // kept value is returned so the caller can store what really applies: a time of 20000 comes
    // back as 12800.
    const float kept = devoVuvezKept (index, value);
    pending.set (index, kept);
    return kept;
}

void DevoVuvez::applyPending() noexcept
{
    // Bit i stands for parameter i, and the loop ends once no higher bit is set: binary 1100
    // applies parameters 2 and 3.
    auto bits = pending.take();
    for (int i = 0; bits != 0; ++i, bits >>= 1)
        if ((bits & 1u) != 0)
            applyValue (i);
}

void DevoVuvez::applyValue (int index) noexcept
{
    const float value = pending.get (index);
    values[index] = value;
    switch (index)
    {
        // Only a different time raises the flag; the jump and its fade wait for process().
        case 2:
            if (value != lastTimeSet)
                timeChanged = true;
            lastTimeSet = value;
            break;
        case 3: setLinesFeedback (value); break;
        case 4: lowPass.setParameter (2, value); break;
        case 5: lowPass.setParameter (0, value); break;
        case 8: case 9: designBandPass(); break;
        // The mixes 0 and 7 and the envelope 6 need no work here, as process() reads them from
        // values for every block.
        default: break;
    }
}

void DevoVuvez::setLinesFeedback (float value) noexcept
{
    // Kept even for a zero delay: the per-sample rule silences it there, and it comes back
    // when the time grows again.
    for (auto& line : lines)
        line.setFeedback (value);
}

void DevoVuvez::designBandPass() noexcept
{
    // Only coefficients change. Each section keeps its history, so turning a knob does not restart
    // the filter.
    for (auto& section : bandPass)
        section.designBandPass (values[8], sampleRate, values[9]);
}

void DevoVuvez::echoStereo (float& left, float& right) noexcept
{
    const float t = delayTime.next();
    for (auto& line : lines)
    {
        line.setTime (t);
        const float fb = line.getFeedback();
        // Under 1 ms the feedback loses the missing part of the millisecond: at 0.6 ms a feedback
        // of 0.7 becomes 0.3, and at 0 ms nothing is fed back.
        line.setEffectiveFeedback (t < 1.0f ? std::max (0.0f, fb - (1.0f - t)) : fb);
    }

    const float xL = left;
    const float xR = right;
    // An inactive engine no longer lets the input into the lines, but still steps them, so the
    // echoes they hold ring out.
    const float dL = lines[0].step (active ? devoVuvezFinite (xL) : devoVuvezIdleInput);
    const float dR = lines[1].step (active ? devoVuvezFinite (xR) : devoVuvezIdleInput);

    const float u = echoFade.next();
    // The first half of the fade keeps a at 0, leaving the dry input in the echo's place; the
    // second half raises it to 1. At u = 0.75 the two are mixed equally.
    const float a = std::max (0.0f, 2.0f * u - 1.0f);
    const float cL = (1.0f - a) * xL + a * dL;
    const float cR = (1.0f - a) * xR + a * dR;

    // The band-pass runs even while its mix is 0, so its history already follows the signal when
    // the mix is raised.
    const double eL = bandPass[0].process (cL);
    const double eR = bandPass[1].process (cR);
    const double b = bandPassWetDry.next();
    left = static_cast<float> ((1.0 - b) * cL + b * eL);
    right = static_cast<float> ((1.0 - b) * cR + b * eR);
}

float DevoVuvez::echoMono (float x) noexcept
{
    auto& line = lines[0];
    line.setTime (delayTime.next());
    // Mono cuts the feedback only at a delay of exactly 0 samples, where the line returns its own
    // input and feedback would pile each sample onto the next.
    line.setEffectiveFeedback (line.getDelaySamples() > 0.0f ? line.getFeedback() : 0.0f);

    const float d = line.step (active ? devoVuvezFinite (x) : devoVuvezIdleInput);
    const float a = std::max (0.0f, 2.0f * echoFade.next() - 1.0f);
    const float c = (1.0f - a) * x + a * d;
    const double e = bandPass[0].process (c);
    const double b = bandPassWetDry.next();
    return static_cast<float> ((1.0 - b) * c + b * e);
}

int DevoVuvez::process (float* samples, int frames) noexcept
{
    if (samples == nullptr || frames <= 0)
        return 0;
    // Comes first, so that the targets and the timeChanged test below see the newest values.
    applyPending();

    // At 0.5 the dry gain is full, so this cap lets an inactive engine's tail sound without
    // dimming the dry signal.
    wetDry.setTarget (active ? values[0] : std::min (values[0], 0.5f));
    bandPassWetDry.setTarget (values[7]);
    delayTime.setLengthMs (values[6]);
    delayTime.setTarget (values[2]);

    // The lines move to the new time at once, and the fade restarts from 0 to cover the jump with
    // dry input. Another change during a running fade starts it over.
    if (timeChanged)
    {
        delayTime.jumpTo (values[2]);
        echoFade.jumpTo (0.0f);
        echoFade.setTarget (1.0f);
        timeChanged = false;
    }

    // The echo is built apart from the block, which must still hold the dry signal for the mix
    // after the low-pass.
    float echo[devoVuvezChunk * 2];
    DelayMixGains gains[devoVuvezChunk];

    for (int start = 0; start < frames; start += devoVuvezChunk)
    {
        const int count = std::min (devoVuvezChunk, frames - start);
        float* block = samples + start * numChannels;

        // The echo path up to the low-pass, frame by frame; nothing in it depends on what
        // the low-pass or the limiter make of the frame, so the low-pass then takes the
        // whole chunk at once.
        for (int i = 0; i < count; ++i)
        {
            // Kept per frame, because the smoother advances here while the mix happens in the
            // later loop.
            gains[i] = delayMixGains (wetDry.next());
            if (numChannels == 1)
            {
                echo[i] = echoMono (block[i]);
            }
            else
            {
                echo[2 * i] = block[2 * i];
                echo[2 * i + 1] = block[2 * i + 1];
                echoStereo (echo[2 * i], echo[2 * i + 1]);
            }
        }

        lowPass.process (echo, count);

        for (int i = 0; i < count; ++i)
        {
            if (numChannels == 1)
            {
                float o = echo[i] * gains[i].wet + block[i] * gains[i].dry;
                // The limiter works on a pair, so a mono frame is passed with a copy of itself and
                // the second result is dropped.
                float ignored = o;
                limiter.process (o, ignored);
                block[i] = o;
            }
            else
            {
                float oL = echo[2 * i] * gains[i].wet + block[2 * i] * gains[i].dry;
                float oR = echo[2 * i + 1] * gains[i].wet + block[2 * i + 1] * gains[i].dry;
                limiter.process (oL, oR);
                block[2 * i] = oL;
                block[2 * i + 1] = oR;
            }
        }
    }
    return frames;
}

// The "DevoVuvez" plug-in: its slots hand everything to a DevoVuvez engine.
namespace
{
/** The engine with what only the message-thread slots use: the beat count a time was
    derived from. */
struct DevoVuvezPlugin : DevoVuvez
{
    using DevoVuvez::DevoVuvez;
    // Zero while the time was set directly in ms; a tempo change then leaves the time alone.
    float beats = 0.0f;
};

void devoVuvezAbout (void* parentWindow)
{
    showDspAbout (parentWindow, "DevoVuvez v1.0", "DevoVuvez");
}

// Declared ahead because the instantiate function needs the template and the template points to
// that function.
const DspInstance& devoVuvezTemplate() noexcept;

DspInstance* devoVuvezInstantiate (std::uint32_t sampleRate, std::int32_t channelCount, float tempo)
{
    return instantiatePlugin<DevoVuvezPlugin> (devoVuvezTemplate(), sampleRate, channelCount, tempo);
}

void devoVuvezActivate (DspInstance* instance, std::int32_t on, const float* values)
{
    auto* engine = pluginEngine<DevoVuvezPlugin> (instance);
    if (engine == nullptr)
        return;
    if (values == nullptr)
        values = instance->values;
    // Read before the switch, since the engine takes new values only when it was inactive. Only
    // then are they copied back, so the instance shows what was kept, such as the fixed 25 ms
    // envelope.
    const bool wasActive = engine->isActive();
    engine->activate (on != 0, values);
    if (on != 0 && ! wasActive)
        for (int i = 0; i < DevoVuvez::numParameters; ++i)
            storeDspValue (instance->values[i], engine->getValue (i));
    instance->active = engine->isActive() ? 1 : 0;
}

std::int32_t devoVuvezProcess (DspInstance* instance, float* samples, std::int32_t frames, std::int32_t)
{
    auto* engine = pluginEngine<DevoVuvezPlugin> (instance);
    if (engine == nullptr)
        return 0;
    return engine->process (samples, frames);
}

void devoVuvezSetParameter (DspInstance* instance, std::int32_t index, float value)
{
    auto* engine = pluginEngine<DevoVuvezPlugin> (instance);
    if (engine == nullptr || index < 0 || index >= DevoVuvez::numParameters)
        return;
    // A time set directly ends the tie to the tempo. devoVuvezApplyBeats calls the engine itself,
    // not this function, and so keeps its count.
    if (index == 2)
        engine->beats = 0.0f;
    storeDspValue (instance->values[index], engine->setParameter (index, value));
}

void devoVuvezDisplay (DspInstance*, std::int32_t index, float value, char* text, std::size_t capacity)
{
    devoVuvezParameterText (index, value, text, capacity);
}

/** The time of a beat count at the instance's tempo, as the time parameter. */
void devoVuvezApplyBeats (DspInstance* instance, DevoVuvezPlugin& engine, float beats)
{
    // A tempo of 0 has no beat length to divide by, so both the time and the beat count stay as
    // they were.
    if (instance->tempo == 0.0f)
        return;
    // At tempo 120, 1.5 beats give 750 ms. A result beyond the longest time is clamped by the
    // engine, while the full beat count is kept for the next tempo change.
    const float ms = 60.0f / instance->tempo * beats * 1000.0f;
    storeDspValue (instance->values[2], engine.setParameter (2, ms));
    engine.beats = beats;
}

void devoVuvezSetTempo (DspInstance* instance, float tempo)
{
    auto* engine = pluginEngine<DevoVuvezPlugin> (instance);
    if (engine == nullptr || ! std::isfinite (tempo))
        return;
    // Stored even when no beat count is set, so that a later devoVuvezSetBeats can use it.
    instance->tempo = tempo;
    if (engine->beats != 0.0f)
        devoVuvezApplyBeats (instance, *engine, engine->beats);
}

void devoVuvezSetBeats (DspInstance* instance, float beats)
{
    if (auto* engine = pluginEngine<DevoVuvezPlugin> (instance); engine != nullptr && std::isfinite (beats))
        devoVuvezApplyBeats (instance, *engine, beats);
}

float devoVuvezGetBeats (DspInstance* instance)
{
    auto* engine = pluginEngine<DevoVuvezPlugin> (instance);
    return engine != nullptr ? engine->beats : 0.0f;
}

const DspInstance& devoVuvezTemplate() noexcept
{
    // Built once, on the first call, and constant from then on.
    static const DspInstance plugin = []
    {
        DspInstance t;
        t.channelCount = 1;
        t.parameterCount = DevoVuvez::numParameters;
        t.parameters = devoVuvezTable;
        t.about = devoVuvezAbout;
        t.instantiate = devoVuvezInstantiate;
        t.activate = devoVuvezActivate;
        t.process = devoVuvezProcess;
        // Must name the same type that devoVuvezInstantiate creates.
        t.destroy = destroyPlugin<DevoVuvezPlugin>;
        t.setParameter = devoVuvezSetParameter;
        t.getParameterDisplay = devoVuvezDisplay;
        t.setTempo = devoVuvezSetTempo;
        t.setBeats = devoVuvezSetBeats;
        t.getBeats = devoVuvezGetBeats;
        t.aboutMessage = "DevoVuvez v1.0";
        t.aboutTitle = "DevoVuvez";
        return t;
    }();
    return plugin;
}

const DspInstance* devoVuvezTemplatePointer()
{
    return &devoVuvezTemplate();
}
} // namespace

DevoVuvez* devoVuvezEngine (DspInstance* instance) noexcept
{
    // The process function serves as the type check: an instance with another one holds a
    // different engine, and reading it as this type would be invalid.
    return instance != nullptr && instance->process == devoVuvezProcess ? pluginEngine<DevoVuvezPlugin> (instance) : nullptr;
}

const DspDescriptor& devoVuvezDescriptor() noexcept
{
    static const DspDescriptor descriptor { 1, "DevoVuvez", "Halvern", devoVuvezTemplatePointer };
    return descriptor;
}
} // namespace mofx
