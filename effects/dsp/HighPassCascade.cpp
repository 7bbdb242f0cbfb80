/*
 * Runs up to ten second-order high-pass sections in series on each channel, blends the result with
 * the dry signal and exposes this through a plug-in's function slots. Setters queue values in
 * pending, and process takes them at the start of a block. Stage count, resonance and spread cause
 * a redesign at once, while the frequency glides across the block and causes one on each frame
 * where it moves. The engine has to be activated first: until then process leaves the samples
 * alone and returns 0.
 */
#include "effects/dsp/HighPassCascade.h"

#include "effects/dsp/PluginInstance.h"

#include <algorithm>
#include <cmath>

namespace mofx
{
namespace
{
constexpr DspParameterInfo highPassTable[HighPassCascade::numParameters] {
    { 2, 0, "Wet/Dry mix", 0.0f, 0.0f, 0.0f },
    { 0, 0, "", 0.0f, 0.0f, 0.0f },
    { 1, 1, "Freq", 65.0f, 35.0f, 8000.0f },
    { 3, 0, "Rez", 0.5f, 0.1f, 1.0f },
    { 1, 0, "Stages", 4.0f, 1.0f, 10.0f },
    { 2, 0, "Spread", 0.0f, 0.0f, 50.0f },
};
// Keeps q above zero in design, where alpha divides by it.
constexpr double highPassMinResonance = 0.1;
} // namespace

HighPassCascade::HighPassCascade (double rate, int channels) noexcept
    : sampleRate (rate), numChannels (channels == 1 ? 1 : 2)
{
    for (int i = 0; i < numParameters; ++i)
    {
        values[i] = highPassTable[i].defaultValue;
        pending.store (i, highPassTable[i].defaultValue);
    }
    wetDry.setSampleRate (static_cast<float> (rate));
    wetDry.setLengthMs (35.0f);
}

void HighPassCascade::activate (bool on, const float* newValues) noexcept
{
    if (! on)
    {
        // Replaces coefficients and filter memory of all ten sections, so the next activation
        // starts without an old tail.
        for (auto& section : sections)
            section = HighPassSection {};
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
    // Stage count and designFrequency must be in place before design, which reads both.
    setStageCount (values[4]);
    wetDry.jumpTo (values[0]);
    frequency.jumpTo (values[2]);
    // Equal to the value the smoother jumps to, so process does not redesign until the frequency
    // moves.
    designFrequency = values[2];
    design();
    active = true;
}

void HighPassCascade::setParameter (int index, float value) noexcept
{
    if (index >= 0 && index < numParameters)
        pending.set (index, value);
}

float HighPassCascade::getParameter (int index) const noexcept
{
    return index >= 0 && index < numParameters ? pending.get (index) : 0.0f;
}

void HighPassCascade::setFilter (float frequencyHz, float resonance, float spread) noexcept
{
    pending.set (2, frequencyHz);
    pending.set (3, resonance);
    pending.set (5, spread);
}

void HighPassCascade::setStageCount (float value) noexcept
{
    // The state has ten sections; the table's range is 1..10.
    stageCount = std::clamp (static_cast<int> (value), 1, maxSections);
}

void HighPassCascade::applyPending() noexcept
{
    const auto bits = pending.take();
    if (bits == 0)
        return;
    for (int i = 0; i < numParameters; ++i)
        if ((bits & (1u << i)) != 0)
            values[i] = pending.get (i);
    // Comes before design, which divides by the stage count and sets up just that many sections.
    if ((bits & (1u << 4)) != 0)
        setStageCount (values[4]);
    // A new frequency only moves the glide's target; the sections follow it sample by sample.
    if ((bits & ((1u << 3) | (1u << 4) | (1u << 5))) != 0)
        design();
}

double HighPassCascade::sectionFrequency (double f, int stages, double spread, int section) noexcept
{
    // Without spread the sections share one frequency, still held within the limits.
    if (spread == 0.0)
        return std::clamp (f, minFrequencyHz, maxFrequencyHz);
    // Sections fan out alternately above and below f. At 1000 Hz, 4 stages and spread 10 the unit
    // is 10 * 0.01 * 1000 / 4 = 25 Hz, giving 1025, 950, 1075 and 900. With an odd count the
    // offset is 0, so section 0 stays at f.
    const double offset = (stages % 2 == 0) ? 1.0 : 0.0;
    const double sign = (section % 2 == 0) ? 1.0 : -1.0;
    const double fi = f + spread * 0.01 * f / stages * (section + offset) * sign;
    return std::clamp (fi, minFrequencyHz, maxFrequencyHz);
}

void HighPassCascade::design() noexcept
{
    const int n = stageCount;
    // The resonance is shared out over the stages, since their peaks multiply: 0.5 with 4 stages
    // gives q = 1.5, with 10 stages 0.6.
    const double q = std::max (static_cast<double> (values[3]), highPassMinResonance) * (12.0 / n);
    for (int i = 0; i < n; ++i)
    {
        const double fi = sectionFrequency (designFrequency, n, values[5], i);
        const double w = 6.283185307179586 * fi / sampleRate;
        const double c = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * q);
        auto& s = sections[i];
        // All coefficients are divided by 1 + alpha so that step needs no a0. b0 + b1 + b2 is 0,
        // which is what blocks a constant input.
        s.b0 = (1.0 + c) / 2.0 / (1.0 + alpha);
        s.b2 = s.b0;
        s.b1 = -(1.0 + c) / (1.0 + alpha);
        s.a1 = -2.0 * c / (1.0 + alpha);
        s.a2 = (1.0 - alpha) / (1.0 + alpha);
    }
}

void HighPassCascade::runFrame (float* frame, double wet) noexcept
{
    const int n = stageCount;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const double x = frame[channel];
        double y = x;
        // Each section filters the output of the one before, with its own memory per channel.
        for (int i = 0; i < n; ++i)
            y = sections[i].step (channel, y);
        // Mono keeps the unused sections' states current, so raising the stage count
        // later does not start them from stale values.
        if (numChannels == 1)
            for (int i = n; i < maxSections; ++i)
                sections[i].step (0, y);
        // The two gains add up to 1, so wet 0 returns the input and wet 1 the filtered signal
        // alone.
        frame[channel] = static_cast<float> ((1.0 - wet) * x + wet * y);
    }
}

int HighPassCascade::process (float* samples, int frames) noexcept
{
    if (! active)
        return 0;

    applyPending();
    wetDry.setTarget (values[0]);
    // The glide is as long as the block, so a new frequency is reached by its end whatever the
    // block size.
    frequency.setLengthSamples (frames);
    frequency.setTarget (values[2]);

    for (int frame = 0; frame < frames; ++frame)
    {
        const float f = frequency.next();
        // designFrequency holds an exact copy of the last float used, so this plain comparison
        // skips the costly redesign while the frequency stands still.
        if (static_cast<double> (f) != designFrequency)
        {
            designFrequency = f;
            design();
        }
        runFrame (samples + frame * numChannels, wetDry.next());
    }
    return frames;
}

void highPassParameterText (int record, float value, char* text, std::size_t capacity) noexcept
{
    const double v = value;
    switch (record)
    {
        case 0: formatDspText (text, capacity, "%3.2f%%", v * 100.0); break;
        case 1: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
        case 2: formatDspText (text, capacity, "%5.2fHz", v); break;
        case 3:
        case 5: formatDspText (text, capacity, "%3.2f", v); break;
        // A whole stage count; nothing below zero exists to count.
        case 4: formatDspText (text, capacity, "%.0f", value > 0.0f ? std::trunc (v) : 0.0); break;
        default: formatDspText (text, capacity, "%5.2f", v * 100.0); break;
    }
}

// The "Zuridi -120vE" plug-in: its slots hand everything to a HighPassCascade.
namespace
{
void highPassProcessFrame (DspInstance* instance, float* frame)
{
    // A block of one frame: queued changes are taken on each call and the frequency glide is one
    // frame long.
    if (auto* filter = pluginEngine<HighPassCascade> (instance); filter != nullptr && frame != nullptr)
        filter->process (frame, 1);
}

void highPassSetFilter (DspInstance* instance, float frequency, float resonance, float spread)
{
    auto* filter = pluginEngine<HighPassCascade> (instance);
    if (filter == nullptr)
        return;
    // The instance's array is updated along with the engine, so both show the same settings.
    storeDspValue (instance->values[2], frequency);
    storeDspValue (instance->values[3], resonance);
    storeDspValue (instance->values[5], spread);
    filter->setFilter (frequency, resonance, spread);
}

const DspInstance& highPassTemplate() noexcept
{
    // Built on the first call and then shared; the two slots set below go beyond those
    // pluginTemplate takes as arguments.
    static const DspInstance plugin = []
    {
        auto t = pluginTemplate<HighPassCascade> (highPassTable, aboutPlugin<highPassTemplate>,
                                                  instantiatePluginSlot<HighPassCascade, highPassTemplate>,
                                                  activatePlugin<HighPassCascade>, setPluginParameter<HighPassCascade>,
                                                  pluginParameterDisplay<highPassParameterText>,
                                                  "TarnWeld Voduva120 Filter v1.0", "Voduva120");
        t.processFrame = highPassProcessFrame;
        t.setFilter = highPassSetFilter;
        return t;
    }();
    return plugin;
}
} // namespace

const DspDescriptor& hiPassDescriptor() noexcept
{
    static const DspDescriptor descriptor { 1, "Zuridi -120vE", "Halvern", pluginTemplatePointer<highPassTemplate> };
    return descriptor;
}
} // namespace mofx
