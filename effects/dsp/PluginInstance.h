#pragma once

#include "effects/dsp/DspPlugin.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace mofx
{
/** The parts of a plug-in's slots that are the same for every plug-in whose private state
    is one C++ object (its engine): making an instance from the template, reaching the
    engine, and freeing everything again. */
template <typename Engine>
Engine* pluginEngine (DspInstance* instance) noexcept
{
    return instance != nullptr ? static_cast<Engine*> (instance->state) : nullptr;
}

/** A copy of the template for the rate and channel count with the table defaults as its
    values and a new engine built from the arguments; null when memory runs out or the rate
    is 0. Message thread (or the DSP unit's prepare): it allocates. */
template <typename Engine, typename... EngineArgs>
DspInstance* instantiatePlugin (const DspInstance& pluginTemplate, std::uint32_t sampleRate,
                                std::int32_t channelCount, float tempo, EngineArgs&&... engineArgs) noexcept
{
    if (sampleRate == 0)
        return nullptr;
    auto* instance = new (std::nothrow) DspInstance (pluginTemplate);
    if (instance == nullptr)
        return nullptr;
    instance->channelCount = channelCount;
    instance->sampleRate = sampleRate;
    instance->tempo = tempo;
    instance->active = 0;
    instance->values = new (std::nothrow) float[static_cast<std::size_t> (pluginTemplate.parameterCount)];
    try
    {
        if (instance->values != nullptr)
            instance->state = new Engine (static_cast<double> (sampleRate), channelCount, engineArgs...);
    }
    catch (const std::bad_alloc&)
    {
        instance->state = nullptr;
    }
    if (instance->state == nullptr)
    {
        delete[] instance->values;
        delete instance;
        return nullptr;
    }
    for (std::int32_t i = 0; i < pluginTemplate.parameterCount; ++i)
        instance->values[i] = pluginTemplate.parameters[i].defaultValue;
    return instance;
}

template <typename Engine>
void destroyPlugin (DspInstance* instance) noexcept
{
    if (instance == nullptr)
        return;
    delete pluginEngine<Engine> (instance);
    delete[] instance->values;
    delete instance;
}

/** An inactive instance copies the passed values into its own array first (they may be
    that array itself). */
inline void copyActivationValues (DspInstance& instance, const float* values) noexcept
{
    if (instance.active != 0 || values == nullptr || values == instance.values)
        return;
    for (std::int32_t i = 0; i < instance.parameterCount; ++i)
        storeDspValue (instance.values[i], values[i]);
}

/** A descriptor's way to the template. */
template <const DspInstance& (*pluginTemplateOf)() noexcept>
const DspInstance* pluginTemplatePointer()
{
    return &pluginTemplateOf();
}

/** The about slot: the box with the template's message and title. */
template <const DspInstance& (*pluginTemplateOf)() noexcept>
void aboutPlugin (void* parentWindow)
{
    const auto& t = pluginTemplateOf();
    showDspAbout (parentWindow, t.aboutMessage, t.aboutTitle);
}

/** The instantiate slot of a plug-in whose engine needs only the rate and channel count. */
template <typename Engine, const DspInstance& (*pluginTemplateOf)() noexcept>
DspInstance* instantiatePluginSlot (std::uint32_t sampleRate, std::int32_t channelCount, float tempo)
{
    return instantiatePlugin<Engine> (pluginTemplateOf(), sampleRate, channelCount, tempo);
}

/** The process slot: the engine runs the interleaved block in place. */
template <typename Engine>
std::int32_t processPlugin (DspInstance* instance, float* samples, std::int32_t frames, std::int32_t)
{
    auto* engine = pluginEngine<Engine> (instance);
    if (engine == nullptr || samples == nullptr || frames <= 0)
        return 0;
    return engine->process (samples, frames);
}

/** The activate slot of an engine that keeps the values it is handed as they are: switching
    on copies them into the instance's array first (null means that array). */
template <typename Engine>
void activatePlugin (DspInstance* instance, std::int32_t on, const float* values)
{
    auto* engine = pluginEngine<Engine> (instance);
    if (engine == nullptr)
        return;
    if (values == nullptr)
        values = instance->values;
    if (on != 0)
        copyActivationValues (*instance, values);
    engine->activate (on != 0, values);
    instance->active = engine->isActive() ? 1 : 0;
}

/** The setParameter slot of an engine that keeps each value as it is set. */
template <typename Engine>
void setPluginParameter (DspInstance* instance, std::int32_t index, float value)
{
    auto* engine = pluginEngine<Engine> (instance);
    if (engine == nullptr || index < 0 || index >= Engine::numParameters)
        return;
    storeDspValue (instance->values[index], value);
    engine->setParameter (index, value);
}

/** A display slot that shows the plug-in's parameter texts by record. */
template <void (*parameterText) (int, float, char*, std::size_t) noexcept>
void pluginParameterDisplay (DspInstance*, std::int32_t index, float value, char* text, std::size_t capacity)
{
    parameterText (index, value, text, capacity);
}

/** The template of a single-channel plug-in whose process and destroy slots are the
    engine's; the plug-in adds its other slots. */
template <typename Engine>
DspInstance pluginTemplate (const DspParameterInfo* parameters, DspAboutFn about, DspInstantiateFn instantiate,
                            DspActivateFn activate, DspSetParameterFn setParameter,
                            DspGetParameterDisplayFn getParameterDisplay, const char* aboutMessage,
                            const char* aboutTitle) noexcept
{
    DspInstance t;
    t.channelCount = 1;
    t.parameterCount = Engine::numParameters;
    t.parameters = parameters;
    t.about = about;
    t.instantiate = instantiate;
    t.activate = activate;
    t.process = processPlugin<Engine>;
    t.destroy = destroyPlugin<Engine>;
    t.setParameter = setParameter;
    t.getParameterDisplay = getParameterDisplay;
    t.aboutMessage = aboutMessage;
    t.aboutTitle = aboutTitle;
    return t;
}

/** The filter plug-ins' parameter texts by record (shared by their display slots and the
    units that host them). */
void highPassParameterText (int record, float value, char* text, std::size_t capacity) noexcept;
void ladderParameterText (int record, float value, char* text, std::size_t capacity) noexcept;
} // namespace mofx
