/*
 * Pairs an address with an action and gives the pair an order and a text form that can be read
 * back.
 */
#include "control/values/ControlCommand.h"

#include "control/addresses/ControlScanner.h"

namespace control
{
ControlCommand::ControlCommand (const ControlAddress& target) : address (target)
{
}

ControlCommand::ControlCommand (const ControlAddress& target, const ControlAction& targetAction) : address (target), action (targetAction)
{
}

bool ControlCommand::operator< (const ControlCommand& other) const
{
    if (address < other.address)
        return true;
    if (other.address < address)
        return false;
    // Neither address is less than the other, so the action decides.
    return action < other.action;
}

juce::String ControlCommand::toString() const
{
    return address.toString() + " .= " + action.toString();
}

bool ControlCommand::fromString (const juce::String& text)
{
    ControlTokens tokens (text);
    ControlAddress readAddress;
    ControlAction readAction;
    // The parts go into locals and are stored once all three have been read, so a failure leaves
    // the command unchanged.
    if (! readAddress.read (tokens) || ! tokens.accept (AssignToken) || ! readAction.read (tokens))
        return false;
    address = readAddress;
    action = readAction;
    return true;
}
} // namespace control
