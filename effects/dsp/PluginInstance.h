#pragma once

#include "effects/dsp/DspPlugin.h"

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
} // namespace mofx
