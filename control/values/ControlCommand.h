#pragma once

#include "control/addresses/ControlAddress.h"
#include "control/values/ControlAction.h"

namespace control
{
/** An address with an action: what mappings, scripts, menus and remote
    clients hand to the control centre. A plain value; any thread.

    The software flag is 1 from every constructor; hardware controller paths
    clear it so take-over can tell their values apart. It takes no part in
    equality, order or text ("@ctl[0x3][0x1][][0x12] .= SetNormal(.[0.5])"). */
class ControlCommand
{
public:
    ControlCommand() = default;
    explicit ControlCommand (const ControlAddress& address);
    ControlCommand (const ControlAddress& address, const ControlAction& action);

    const ControlAddress& getAddress() const noexcept { return address; }
    const ControlAction& getAction() const noexcept { return action; }
    void setAddress (const ControlAddress& newAddress) { address = newAddress; }
    void setAction (const ControlAction& newAction) { action = newAction; }

    bool isSoftware() const noexcept { return software != 0; }
    void setSoftware (bool isFromSoftware) noexcept { software = isFromSoftware ? 1 : 0; }

    bool operator== (const ControlCommand& other) const { return address == other.address && action == other.action; }
    bool operator!= (const ControlCommand& other) const { return ! operator== (other); }
    bool operator< (const ControlCommand& other) const;

    juce::String toString() const;
    /** Reads "address .= action"; false, with the command unchanged, otherwise. */
    bool fromString (const juce::String& text);

private:
    ControlAddress address;
    ControlAction action;
    uint8_t software = 1;
};
} // namespace control
