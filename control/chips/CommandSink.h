#pragma once

#include "control/chips/ControlCommandPin.h"

namespace control
{
/** The last chip of a preset circuit: hands every command that arrives on its
    "input" to a callback (the mapping set's `sendCommand`, with the set as user
    data). Its "prototype" holds the circuit's target command for the circuit's
    owner to read back; setting it sends nothing. A sink without a callback drops
    what arrives.

    Pins: inputs "prototype" and "input" (`ControlCommandPin`, default text empty).
    Threads: those of its circuit; the callback runs on the driving thread. */
class CommandSink : public mapping::Chip
{
public:
    using Callback = void (*) (const ControlCommand& command, void* userData);

    CommandSink();

    void inputChanged (mapping::ChipPin* pin) override;

    void setCallback (Callback function, void* data) noexcept;
    void clearCallback() noexcept;

    const ControlCommand& getPrototype() const noexcept { return prototype->getCommand(); }
    void setPrototype (const ControlCommand& command);

    ControlCommandPin* getPrototypePin() const noexcept { return prototype; }
    ControlCommandPin* getInput() const noexcept { return input; }

private:
    ControlCommandPin* prototype;
    ControlCommandPin* input;
    Callback callback = nullptr;
    void* userData = nullptr;
};
} // namespace control
