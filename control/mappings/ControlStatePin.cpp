/*
 * Stores states for a pin and passes them on from pins of the same type, while the conversions to
 * and from text always report failure.
 */
#include "control/mappings/ControlStatePin.h"

namespace control
{
ControlStatePin::ControlStatePin (mapping::Chip* owner) : mapping::ChipPin (owner) {}

void ControlStatePin::setState (const ControlState& newState, bool propagate)
{
    // Emplacing destroys the held state before constructing the new one, so a reference to the
    // pin's own state would be dead when copied.
    if (&newState != &*state)
        state.emplace (newState);
    if (propagate)
        changed();
}

bool ControlStatePin::canConnect (const mapping::ChipPin& other) const
{
    return dynamic_cast<const ControlStatePin*> (&other) != nullptr;
}

bool ControlStatePin::copyFrom (const mapping::ChipPin& source)
{
    auto* other = dynamic_cast<const ControlStatePin*> (&source);
    if (other == nullptr)
        return false;
    setState (other->getState(), true);
    return true;
}

bool ControlStatePin::setFromString (const juce::String&, bool) { return false; }

bool ControlStatePin::toString (juce::String&) const { return false; }
} // namespace control
