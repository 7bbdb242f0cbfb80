#pragma once

#include "control/values/ControlState.h"
#include "mapping/core/Chip.h"

#include <optional>

namespace control
{
/** A pin holding one control state (initially the default state), through which
    states enter an output mapping set. Connects only to other state pins and has
    no text form, so a graph document cannot set it.

    Threads: as every pin, those of its circuit (states arrive on the state thread). */
class ControlStatePin : public mapping::ChipPin
{
public:
    explicit ControlStatePin (mapping::Chip* owner);

    const ControlState& getState() const noexcept { return *state; }
    /** Stores a copy of the whole state (its flag byte and modifier condition too). */
    void setState (const ControlState& newState, bool propagate);

    bool canConnect (const mapping::ChipPin& other) const override;
    bool copyFrom (const mapping::ChipPin& source) override;
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return {}; }

private:
    // A state's assignment keeps the target's flag byte and condition; the pin
    // copies a state whole, so it constructs the copy in place.
    std::optional<ControlState> state { std::in_place };
};
} // namespace control
