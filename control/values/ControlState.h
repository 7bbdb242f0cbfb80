#pragma once

#include "control/addresses/ControlAddress.h"
#include "control/values/ControlValue.h"

#include <atomic>

namespace control
{
/** One published state: an address with its value, the modifier condition in
    force, a flag byte and the id of the source. A plain value copied between
    threads; each live state counts itself (leak diagnostics only).

    Assignment copies address, value and source id; the target keeps its flag
    byte and modifier condition. Text: "address == value", read back by
    `fromString` (the flag, condition and source are not part of it). */
class ControlState
{
public:
    ControlState();
    ControlState (const ControlAddress& address, const ControlValue& value);
    ControlState (const ControlAddress& address, const ControlValue& value, uint8_t flags);
    ControlState (const ControlState& other);
    ControlState& operator= (const ControlState& other);
    ~ControlState();

    const ControlAddress& getAddress() const noexcept { return address; }
    const ControlValue& getValue() const noexcept { return value; }
    uint32_t getModifierCondition() const noexcept { return modifierCondition; }
    void setModifierCondition (uint32_t condition) noexcept { modifierCondition = condition; }
    uint8_t getFlags() const noexcept { return flags; }
    int32_t getSource() const noexcept { return source; }
    void setSource (int32_t sourceId) noexcept { source = sourceId; }

    juce::String toString() const;
    bool fromString (const juce::String& text);

    static int getNumLiveStates() noexcept { return liveStates.load(); }

private:
    static std::atomic<int> liveStates;

    ControlAddress address;
    ControlValue value;
    uint32_t modifierCondition = 0;
    uint8_t flags = 0;
    int32_t source = 0;
};
} // namespace control
