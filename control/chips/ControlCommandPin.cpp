/*
 * Stores a command by value and announces it through changed() only when asked to; copying from
 * another command pin always announces, so a command travels on along connected pins.
 */
#include "control/chips/ControlCommandPin.h"

namespace control
{
void ControlCommandPin::setCommand (const ControlCommand& newCommand, bool propagate)
{
    command = newCommand;
    if (propagate)
        changed();
}

bool ControlCommandPin::canConnect (const mapping::ChipPin& other) const
{
    return dynamic_cast<const ControlCommandPin*> (&other) != nullptr;
}

bool ControlCommandPin::copyFrom (const mapping::ChipPin& source)
{
    auto* other = dynamic_cast<const ControlCommandPin*> (&source);
    if (other == nullptr)
        return false;
    setCommand (other->command, true);
    return true;
}

// Text is refused and the stored command stays as it is.
bool ControlCommandPin::setFromString (const juce::String&, bool) { return false; }

bool ControlCommandPin::toString (juce::String&) const { return false; }
} // namespace control
