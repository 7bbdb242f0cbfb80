#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace samples
{
/** The current name of the effect row with an id (`Collection::getEffectName` in the
    program); empty when there is no such row. */
using EffectNameLookup = std::function<juce::String (int64_t effectId)>;

// Pack descriptions keep the effect names of the first pack format, which knew only a
// few effects. These functions translate between those names and the current effect
// names through one fixed table of 33 pairs; any thread.
//     toFirstVersionEffectName ("Bliss")   // "Whoosh"
//     toCurrentEffectName ("Flanger")      // "Flangus"

/** The first-version name standing for a current effect name (compared ignoring case);
    "Delay" for an empty name or one the table does not know. */
juce::String toFirstVersionEffectName (const juce::String& currentName);

/** The first-version name of the effect row `effectId`, its current name looked up
    through `effectNameOf` (an empty lookup asks `samples::Collection`). */
juce::String toFirstVersionEffectName (int64_t effectId, const EffectNameLookup& effectNameOf);

/** The current effect name a first-version name stands for (compared ignoring case):
    "Delay" for an empty name, empty for a name the table does not know. */
juce::String toCurrentEffectName (const juce::String& firstVersionName);
} // namespace samples
