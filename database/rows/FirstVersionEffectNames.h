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
// names through one fixed table of 33 pairs, comparing names exactly; any thread.
//     toFirstVersionEffectName ("Crush")   // "Crush"
//     toCurrentEffectName ("Flanger")      // "Flangus"
//     toCurrentEffectName ("Whoosh")       // "Bliss"

/** The name a description carries for a current effect name. The current name itself
    when reading it back gives that same name, which holds for every effect of the table:
    the table's first-version name would bring thirteen of them back as "Delay" and lose
    the effect on the way out and in again. An empty name, or one in no pair, gives
    "Delay". */
juce::String toFirstVersionEffectName (const juce::String& currentName);

/** The same for the effect row `effectId`, its current name looked up through
    `effectNameOf` (an empty lookup asks `samples::Collection`). */
juce::String toFirstVersionEffectName (int64_t effectId, const EffectNameLookup& effectNameOf);

/** The current effect name a first-version name stands for (the first pair with that
    first-version name): "Delay" for an empty name, empty for a name the table does not
    know. */
juce::String toCurrentEffectName (const juce::String& firstVersionName);
} // namespace samples
