#pragma once

#include "control/chips/ControlCommandPin.h"

namespace control
{
/** A chip that emits a command: whenever its input "prototype" changes, it writes
    that command to its output "output" and propagates it.

    Pins: input "prototype" (`ControlCommandPin`, default text empty), output
    "output" (`ControlCommandPin`). Threads: those of its circuit. */
class CommandSource : public mapping::Chip
{
public:
    CommandSource();

    void inputChanged (mapping::ChipPin* pin) override;

    const ControlCommand& getPrototype() const noexcept { return prototype->getCommand(); }
    /** Stores the command; with `propagate`, the source also emits it. */
    void setPrototype (const ControlCommand& command, bool propagate);

    ControlCommandPin* getPrototypePin() const noexcept { return prototype; }
    ControlCommandPin* getOutput() const noexcept { return output; }

protected:
    ControlCommandPin* prototype;
    ControlCommandPin* output;
};

/** The command source the action triggers build on; it behaves as one. */
class ActionOutput : public CommandSource
{
public:
    ActionOutput() = default;
};
} // namespace control
