#include "mapping/circuits/KeyboardPresetRegistry.h"

namespace control
{
KeyboardPresetRegistry::KeyboardPresetRegistry() = default;

KeyboardPresetRegistry::~KeyboardPresetRegistry() = default;

int KeyboardPresetRegistry::registerPreset (KeyboardMappingPreset* preset)
{
    if (preset == nullptr)
        return -1;

    const core::Ref<KeyboardMappingPreset> reference (preset);
    const std::lock_guard<std::mutex> guard (lock);
    presets.push_back (reference);

    // The reverse entries of a preset that loses its id or name to this one go too,
    // so that each index pair stays one-to-one.
    const auto id = preset->getId();
    if (const auto older = byId.find (id); older != byId.end())
        idOf.erase (older->second);
    byId[id] = preset;
    idOf[preset] = id;

    const auto& name = preset->getName();
    if (const auto older = byName.find (name); older != byName.end())
        nameOf.erase (older->second);
    byName[name] = preset;
    nameOf[preset] = name;

    return (int) presets.size() - 1;
}

int KeyboardPresetRegistry::getNumPresets() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) presets.size();
}

KeyboardMappingPreset* KeyboardPresetRegistry::getPreset (int position) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return juce::isPositiveAndBelow (position, (int) presets.size()) ? presets[(size_t) position].get() : nullptr;
}

KeyboardMappingPreset* KeyboardPresetRegistry::getPresetById (trelm::Id id) const
{
    if (id.isNull())
        return nullptr;
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = byId.find (id);
    return found != byId.end() ? found->second : nullptr;
}

KeyboardMappingPreset* KeyboardPresetRegistry::getPresetByName (const juce::String& name) const
{
    if (name.isEmpty())
        return nullptr;
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = byName.find (name);
    return found != byName.end() ? found->second : nullptr;
}

trelm::Id KeyboardPresetRegistry::getIdOf (const mapping::MappingPreset* preset) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = idOf.find (preset);
    return found != idOf.end() ? found->second : trelm::Id();
}

juce::String KeyboardPresetRegistry::getNameOf (const mapping::MappingPreset* preset) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = nameOf.find (preset);
    return found != nameOf.end() ? found->second : juce::String();
}
} // namespace control
