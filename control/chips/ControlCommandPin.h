#pragma once

#include "control/values/ControlCommand.h"
#include "mapping/core/Chip.h"

namespace control
{
/** A pin holding one control command, initially the default command (invalid
    address, no action). Connects only to other command pins and has no text form,
    so a graph document's "prototype" port keeps the default until the circuit sets
    one. Threads: as every pin, those of its circuit. */
class ControlCommandPin : public mapping::ChipPin
{
public:
    using mapping::ChipPin::ChipPin;

    const ControlCommand& getCommand() const noexcept { return command; }
    /** Stores a copy of the whole command (software flag included). */
    void setCommand (const ControlCommand& newCommand, bool propagate);

    bool canConnect (const mapping::ChipPin& other) const override;
    bool copyFrom (const mapping::ChipPin& source) override;
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return {}; }

private:
    ControlCommand command;
};
} // namespace control
