/*
 * Stores pairs of key press and control address in a vector, refusing exact repeats, and answers
 * look-ups by address with a linear scan.
 */
#include "control/controllers/KeyboardControllerMapping.h"

#include <algorithm>

namespace control
{
KeyboardControllerMapping::KeyboardControllerMapping() : ControllerMapping (keyboard)
{
}

KeyboardControllerMapping::~KeyboardControllerMapping() = default;

void KeyboardControllerMapping::addKeyMapping (const juce::KeyPress& key, const ControlAddress& target)
{
    // Both halves must match: the same key with another target, or another key with the same
    // target, is a new pair.
    const auto sameMapping = [&] (const KeyMapping& mapping) { return mapping.key == key && mapping.target == target; };

    if (std::none_of (keyMappings.begin(), keyMappings.end(), sameMapping))
        keyMappings.push_back ({ key, target });
}

juce::Array<juce::KeyPress> KeyboardControllerMapping::getKeyPressesFor (const ControlAddress& target) const
{
    juce::Array<juce::KeyPress> keys;

    for (const auto& mapping : keyMappings)
        if (mapping.target == target)
            keys.add (mapping.key);

    return keys;
}
} // namespace control
