/*
 * Joins an address and a value into one state, counts the states alive and converts the pair to
 * and from text. The constructors raise the shared atomic counter and the destructor lowers it,
 * while assignment leaves it alone because it creates no object. Text goes through the address's
 * and the value's own readers and writers, joined by "==".
 */
#include "control/values/ControlState.h"

#include "control/addresses/ControlScanner.h"

namespace control
{
std::atomic<int> ControlState::liveStates { 0 };

ControlState::ControlState()
{
    ++liveStates;
}

ControlState::ControlState (const ControlAddress& stateAddress, const ControlValue& stateValue)
    : address (stateAddress), value (stateValue)
{
    ++liveStates;
}

ControlState::ControlState (const ControlAddress& stateAddress, const ControlValue& stateValue, uint8_t stateFlags)
    : address (stateAddress), value (stateValue), flags (stateFlags)
{
    ++liveStates;
}

ControlState::ControlState (const ControlState& other)
    : address (other.address), value (other.value), modifierCondition (other.modifierCondition), flags (other.flags), source (other.source)
{
    ++liveStates;
}

ControlState& ControlState::operator= (const ControlState& other)
{
    address = other.address;
    // Assigning an untyped value keeps the old one; a state takes the source's value as it is.
    value.clear();
    value = other.value;
    source = other.source;
    return *this;
}

ControlState::~ControlState()
{
    --liveStates;
}

juce::String ControlState::toString() const
{
    return address.toString() + " == " + value.toString();
}

// Both parts are read into locals and stored last, so a text without a readable address or "=="
// leaves the state as it was. Past the "==" nothing fails: text that matches no form gives an
// untyped value.
bool ControlState::fromString (const juce::String& text)
{
    ControlTokens tokens (text);
    ControlAddress readAddress;
    if (! readAddress.read (tokens) || ! tokens.accept (EqualsToken))
        return false;
    // A String value without text is written as nothing after the "==".
    ControlValue readValue;
    if (tokens.peek() == EndToken)
        readValue = ControlValue (ControlValue::String);
    else
        readValue.read (tokens);
    address = readAddress;
    value.clear();
    value = readValue;
    return true;
}
} // namespace control
