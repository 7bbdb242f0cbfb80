#include "database/rows/FirstVersionEffectNames.h"

#include "database/core/Collection.h"

namespace samples
{
namespace first_version_effects
{
struct NamePair
{
    const char* firstVersionName;
    const char* currentName;
};

// Order matters: both directions take the first matching pair.
constexpr NamePair namePairs[] = {
    { "Delay", "Delay" },
    { "Delay", "Low Phaser" },
    { "Flanger", "Flangus" },
    { "Delay", "Jet-Up" },
    { "Delay", "Metalizer" },
    { "Delay", "Basic Slicer" },
    { "Delay", "Fast Gate" },
    { "Delay", "Crush" },
    { "Whoosh", "Bliss" },
    { "Delay", "Low-Pass" },
    { "Delay", "Hi-Pass" },
    { "Delay", "Infinite Delay" },
    { "Delay", "Big Bright Hall" },
    { "Delay", "Freezer" },
    { "Delay", "Reactor" },
    { "Filter", "Infinite Delay" },
    { "Reverb", "Infinite Delay" },
    { "Ping Pong Delay", "Infinite Delay" },
    { "Infinite Delay", "Infinite Delay" },
    { "Low Phaser", "Low Phaser" },
    { "Flangus", "Flangus" },
    { "Jet-Up", "Jet-Up" },
    { "Metalizer", "Metalizer" },
    { "Basic Slicer", "Basic Slicer" },
    { "Fast Gate", "Fast Gate" },
    { "Crush", "Crush" },
    { "Bliss", "Bliss" },
    { "Low-Pass", "Low-Pass" },
    { "Hi-Pass", "Hi-Pass" },
    { "Infinite Delay", "Infinite Delay" },
    { "Big Bright Hall", "Big Bright Hall" },
    { "Freezer", "Freezer" },
    { "Reactor", "Reactor" },
};

constexpr const char* fallbackName = "Delay";
} // namespace first_version_effects

juce::String toFirstVersionEffectName (const juce::String& currentName)
{
    if (currentName.isNotEmpty() && toCurrentEffectName (currentName) == currentName)
        return currentName;
    // Every current name of the table reads back as itself, so what is left here is an
    // empty name or one in no pair, which the table's own rule writes as "Delay".
    return first_version_effects::fallbackName;
}

juce::String toFirstVersionEffectName (int64_t effectId, const EffectNameLookup& effectNameOf)
{
    const auto currentName = effectNameOf ? effectNameOf (effectId) : Collection::getInstance().getEffectName (effectId);
    return toFirstVersionEffectName (currentName);
}

juce::String toCurrentEffectName (const juce::String& firstVersionName)
{
    if (firstVersionName.isEmpty())
        return first_version_effects::fallbackName;
    for (const auto& pair : first_version_effects::namePairs)
        if (firstVersionName == pair.firstVersionName)
            return pair.currentName;
    return {};
}
} // namespace samples
