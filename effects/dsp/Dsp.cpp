#include "effects/dsp/Dsp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace mofx
{
namespace
{
constexpr int dspHiddenRecord = 0x7FFFFFFF;
} // namespace

const DspConfig& defaultDspConfig() noexcept
{
    static const DspConfig config {};
    return config;
}

void formatDspText (char* text, std::size_t capacity, const char* pattern, double value) noexcept
{
    if (text == nullptr || capacity == 0)
        return;
    std::snprintf (text, capacity, pattern, value);

    // Texts are stored and compared by the effect layer, so they never take the locale's
    // decimal separator.
    const char* point = std::localeconv()->decimal_point;
    if (point == nullptr || std::strcmp (point, ".") == 0 || *point == '\0')
        return;
    if (char* found = std::strstr (text, point))
    {
        const auto pointLength = std::strlen (point);
        *found = '.';
        std::memmove (found + 1, found + pointLength, std::strlen (found + pointLength) + 1);
    }
}

void copyDspText (char* text, std::size_t capacity, const char* source) noexcept
{
    if (text == nullptr || capacity == 0)
        return;
    std::snprintf (text, capacity, "%s", source != nullptr ? source : "");
}

void showDspAbout (void* parentWindow, const char* message, const char* title)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon,
                                            juce::String::fromUTF8 (title),
                                            juce::String::fromUTF8 (message),
                                            {},
                                            static_cast<juce::Component*> (parentWindow));
}

ParameterKind parameterKindFromCode (std::int32_t code) noexcept
{
    switch (code)
    {
        case 1: case 2: case 3: case 4: return code;
        case 5: return 0;
        case 7: return 5;
        default: return kindUnknown;
    }
}

std::int32_t parameterFlagsFromTable (std::int32_t flags) noexcept
{
    return ((flags & 1) << 1) | ((flags >> 1) & 1);
}

struct Dsp::State
{
    const DspDescriptor* descriptor = nullptr;
    /** Written by setSampleRate (the audio thread, in the DSP unit's prepare), read by the
        message thread's parameter calls and by process. An instance is published only
        once it is active with the user's values, and no instance is freed before the
        wrapper itself, so whichever one a reader loads stays valid. Sequentially
        consistent: see setParameter and setSampleRate. */
    std::atomic<DspInstance*> current { nullptr };
    std::atomic<int> rate { 0 };
    std::atomic<std::size_t> instanceCount { 0 };
    DspIdentity identity;
    DspConfig config;
    int timeMs = 0;
    /** Audio thread (setSampleRate) and destruction only. */
    std::map<int, DspInstance*> instances;
    std::vector<DspParameter> parameters;
    std::vector<int> visibleOffsets;
    std::vector<int> recordOffsets;
};

Dsp::Dsp (const DspDescriptor& descriptor, const DspConfig& config)
    : state (std::make_unique<State>())
{
    auto& s = *state;
    s.descriptor = &descriptor;
    s.identity = { descriptor.id, descriptor.name != nullptr ? descriptor.name : "",
                   descriptor.vendor != nullptr ? descriptor.vendor : "" };
    s.config = config;

    const DspInstance* plugin = descriptor.getTemplate != nullptr ? descriptor.getTemplate() : nullptr;
    DspInstance* instance = plugin != nullptr && plugin->instantiate != nullptr
                                ? plugin->instantiate (static_cast<std::uint32_t> (config.sampleRate),
                                                       config.channelCount, config.tempo)
                                : nullptr;
    if (instance == nullptr)
        return;

    s.current = instance;
    s.rate = config.sampleRate;
    s.instances.emplace (config.sampleRate, instance);
    s.instanceCount = s.instances.size();

    const auto count = static_cast<std::size_t> (std::max (0, instance->parameterCount));
    s.parameters.resize (count);
    s.visibleOffsets.assign (count, 0);
    s.recordOffsets.assign (count, 0);

    std::vector<float> defaults (count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& row = instance->parameters[i];
        auto& p = s.parameters[i];
        p.name = row.name != nullptr ? row.name : "";
        p.kind = parameterKindFromCode (row.kind);
        p.flags = parameterFlagsFromTable (row.flags);
        p.defaultValue = row.defaultValue;
        p.minimum = row.minimum;
        p.maximum = (row.minimum == 0.0f && row.maximum == 0.0f) ? 1.0f : row.maximum;
        p.value = instance->values + i;
        defaults[i] = row.defaultValue;
    }

    if (instance->activate != nullptr)
        instance->activate (instance, 1, defaults.data());
    Dsp::resume();
}

Dsp::~Dsp()
{
    Dsp::suspend();
    for (auto& [rate, instance] : state->instances)
    {
        if (instance->activate != nullptr)
            instance->activate (instance, 0, instance->values);
        if (instance->destroy != nullptr)
            instance->destroy (instance);
    }
}

void Dsp::parameterText (int visibleIndex, float value, char* text, std::size_t capacity) const
{
    copyDspText (text, capacity, "");
    const auto r = recordOf (visibleIndex);
    auto* instance = state->current.load();
    if (r >= 0 && instance != nullptr && instance->getParameterDisplay != nullptr)
        instance->getParameterDisplay (instance, r, value, text, capacity);
}

void Dsp::resume()
{
    if (auto* instance = state->current.load(); instance != nullptr && instance->activate != nullptr)
        instance->activate (instance, 1, instance->values);
}

void Dsp::suspend()
{
    if (auto* instance = state->current.load(); instance != nullptr && instance->activate != nullptr)
        instance->activate (instance, 0, instance->values);
}

void Dsp::setParameter (int visibleIndex, float value)
{
    const auto r = recordOf (visibleIndex);
    if (r < 0)
        return;
    float& userValue = *state->parameters[static_cast<std::size_t> (r)].value;
    storeDspValue (userValue, value);

    // Message thread against a rate change on the audio thread. The fence orders the
    // value's store before the load of the current instance, and setSampleRate orders
    // the new instance's publication before it reads the values again: either this call
    // meets the new instance (then the value goes to it, after everything the rate
    // change handed over), or the rate change meets this value.
    DspInstance* instance = nullptr;
    for (;;)
    {
        std::atomic_thread_fence (std::memory_order_seq_cst);
        auto* latest = state->current.load();
        if (latest == instance)
            break;
        instance = latest;
        if (instance == nullptr || instance->setParameter == nullptr)
            return;
        instance->setParameter (instance, r, value);
    }
    // The plug-in may keep another value than the one given (a clamped time); the user's
    // array shows what the instance keeps, also while another rate's instance is current.
    if (&userValue != instance->values + r)
        storeDspValue (userValue, loadDspValue (instance->values[r]));
}

float Dsp::getParameter (int visibleIndex) const
{
    const auto r = recordOf (visibleIndex);
    return r < 0 ? 0.0f : loadDspValue (*state->parameters[static_cast<std::size_t> (r)].value);
}

int Dsp::parameterCount() const noexcept
{
    return static_cast<int> (state->visibleOffsets.size());
}

const DspParameter* Dsp::parameter (int visibleIndex) const noexcept
{
    const auto r = recordOf (visibleIndex);
    return r < 0 ? nullptr : &state->parameters[static_cast<std::size_t> (r)];
}

int Dsp::recordOf (int visibleIndex) const noexcept
{
    if (visibleIndex < 0 || visibleIndex >= parameterCount())
        return -1;
    return visibleIndex + state->visibleOffsets[static_cast<std::size_t> (visibleIndex)];
}

int Dsp::visibleIndexOf (int r) const noexcept
{
    if (r < 0 || r >= static_cast<int> (state->recordOffsets.size()))
        return -1;
    const auto offset = state->recordOffsets[static_cast<std::size_t> (r)];
    return offset == dspHiddenRecord ? -1 : r + offset;
}

const DspParameter& Dsp::record (int index) const noexcept
{
    return state->parameters[static_cast<std::size_t> (index)];
}

int Dsp::process (float* interleaved, int frames, int flags) noexcept
{
    auto* instance = state->current.load (std::memory_order_acquire);
    if (instance == nullptr || instance->process == nullptr || interleaved == nullptr || frames <= 0)
        return 0;
    return instance->process (instance, interleaved, frames, flags);
}

void Dsp::setSampleRate (int rate)
{
    auto& s = *state;
    if (rate == s.config.sampleRate || s.current.load() == nullptr)
        return;

    DspInstance* instance = nullptr;
    if (auto found = s.instances.find (rate); found != s.instances.end())
    {
        instance = found->second;
    }
    else
    {
        const DspInstance* plugin = s.descriptor->getTemplate();
        instance = plugin->instantiate (static_cast<std::uint32_t> (rate), s.config.channelCount, s.config.tempo);
        // Without memory for a new instance the wrapper stays on the one it has: wrong
        // pitch for delays is better than no effect object at all.
        if (instance == nullptr)
            return;
        s.instances.emplace (rate, instance);
        s.instanceCount = s.instances.size();
    }

    const auto handedOver = activateWithUserValues (*instance);
    s.config.sampleRate = rate;
    s.rate = rate;
    // Audio thread to message thread: the instance is published active and with the
    // user's values (the sequentially consistent store releases them to the loads in
    // setParameter, parameterText and process). Instances are freed only with the
    // wrapper, so the one a reader loaded before this store stays valid too.
    s.current.store (instance);
    // A value the message thread set while the instance was being activated went to the
    // instance that was current then; hand it over now (see setParameter).
    std::atomic_thread_fence (std::memory_order_seq_cst);
    if (instance->setParameter != nullptr)
        for (std::size_t i = 0; i < handedOver.size(); ++i)
            if (const auto latest = loadDspValue (*s.parameters[i].value); latest != handedOver[i])
                instance->setParameter (instance, static_cast<std::int32_t> (i), latest);
}

std::vector<float> Dsp::activateWithUserValues (DspInstance& instance)
{
    auto& s = *state;
    std::vector<float> values (s.parameters.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = loadDspValue (*s.parameters[i].value);

    const bool wasActive = instance.active != 0;
    if (instance.activate != nullptr)
        instance.activate (&instance, 1, values.data());

    // An instance that was already active ignores the values activation passes, and it
    // missed every change made while another rate was current: hand them over one by one,
    // each read just before (the first instance's array is the user's own).
    if (wasActive && instance.setParameter != nullptr)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            values[i] = loadDspValue (*s.parameters[i].value);
            instance.setParameter (&instance, static_cast<std::int32_t> (i), values[i]);
        }
    }
    return values;
}

const DspIdentity& Dsp::info() const noexcept { return state->identity; }
void Dsp::setTimeMs (int ms) noexcept { state->timeMs = ms; }
int Dsp::timeMs() const noexcept { return state->timeMs; }
int Dsp::sampleRate() const noexcept { return state->rate.load(); }
DspInstance* Dsp::currentInstance() const noexcept { return state->current.load(); }
std::size_t Dsp::instanceCount() const noexcept { return state->instanceCount.load(); }

void Dsp::setName (std::string name) { state->identity.name = std::move (name); }

void Dsp::setParameterName (int r, std::string name)
{
    if (r >= 0 && r < static_cast<int> (state->parameters.size()))
        state->parameters[static_cast<std::size_t> (r)].name = std::move (name);
}

void Dsp::setParameterKind (int r, ParameterKind kind)
{
    if (r >= 0 && r < static_cast<int> (state->parameters.size()))
        state->parameters[static_cast<std::size_t> (r)].kind = kind;
}

void Dsp::hideParameter (int r)
{
    const auto v = visibleIndexOf (r);
    if (v < 0)
        return;
    auto& visible = state->visibleOffsets;
    auto& records = state->recordOffsets;

    visible.erase (visible.begin() + v);
    for (auto i = static_cast<std::size_t> (v); i < visible.size(); ++i)
        ++visible[i];

    records[static_cast<std::size_t> (r)] = dspHiddenRecord;
    for (auto i = static_cast<std::size_t> (r) + 1; i < records.size(); ++i)
        if (records[i] != dspHiddenRecord)
            --records[i];
}
} // namespace mofx
