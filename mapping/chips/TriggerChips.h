#pragma once

#include "mapping/core/Pins.h"

/** Chips that turn values into triggers: on every set of a value, or on the
    rising or falling edges of a logic value.

    Threads: driven by the thread that sets their input, one at a time (see
    `mapping::CircuitLock`); the edge chips' memory of the last value relies on it. */
namespace mapping
{
/** Fires "output" on every set of "input", whatever its value, also a repeat of
    the same value. The input pin class is the parameter; it starts at its class's
    default text. */
template <typename InputPinType>
class ToTrigger : public Chip
{
public:
    ToTrigger() : input (new InputPinType (this)), output (new TriggerPin (this))
    {
        addInputPin ("input", input, input->defaultString());
        addOutputPin ("output", output);
    }

    void inputChanged (ChipPin*) override { output->fire(); }

protected:
    InputPinType* const input;
    TriggerPin* const output;
};

using NormalToTrigger = ToTrigger<NormalPin>;

class LogicToTrigger : public ToTrigger<LogicPin>
{
};

/** Fires "output" when "input" goes from off to on. The last value starts off,
    so the first on after construction fires; a silent set of the input (a port
    value applied while a graph loads) is not seen and so moves no edge. */
class LogicOn : public LogicToTrigger
{
public:
    void inputChanged (ChipPin* pin) override;

private:
    bool last = false;
};

/** Fires "output" when "input" goes from on to off; an off with no on before it
    does not fire. */
class LogicOff : public LogicToTrigger
{
public:
    void inputChanged (ChipPin* pin) override;

private:
    bool last = false;
};

extern template class ToTrigger<LogicPin>;
extern template class ToTrigger<NormalPin>;
} // namespace mapping
