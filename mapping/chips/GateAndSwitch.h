#pragma once

#include "control/chips/ControlCommandPin.h"
#include "mapping/core/Pins.h"

/** Chips that route a value of any pin class T: a gate, a two-way switch, an
    inverse switch and a switch that waits for both its selector and an input.

    "Passing" a value means the receiving pin takes it with `ChipPin::copyFrom`,
    which stores and propagates it even when it did not change (a trigger fires,
    a command pin copies the command). The input of class T starts from T's
    default text.

    Threads: those of the circuit (see `mapping::CircuitLock`). */
namespace mapping
{
/** Lets "incoming" through to "outgoing" while "forward" is on.

    Opening the gate through "forward" passes the current "incoming" at once;
    "forwardNoTraverse" opens or closes it silently, passing nothing. "clone"
    passes "incoming" whether the gate is open or not. */
template <typename T>
class Gate : public Chip
{
public:
    Gate()
    {
        addInputPin ("clone", clone, {});
        addInputPin ("forward", forward, "off");
        addInputPin ("forwardNoTraverse", forwardNoTraverse, "off");
        addInputPin ("incoming", incoming, incoming->defaultString());
        addOutputPin ("outgoing", outgoing);
    }

    void inputChanged (ChipPin* pin) override
    {
        if (pin == forwardNoTraverse)
        {
            forward->setValueSilently (forwardNoTraverse->getValue());
            return;
        }

        if (pin == clone || forward->getValue())
            outgoing->copyFrom (*incoming);
    }

private:
    TriggerPin* const clone = new TriggerPin (this);
    LogicPin* const forward = new LogicPin (this);
    LogicPin* const forwardNoTraverse = new LogicPin (this);
    T* const incoming = new T (this);
    T* const outgoing = new T (this);
};

/** Passes "inputOn" while "on" is on and "inputOff" while it is off. A change of
    "on" passes nothing: switching does not re-send the newly selected input. */
template <typename T>
class Switch : public Chip
{
public:
    Switch()
    {
        addInputPin ("on", on, "on");
        addInputPin ("inputOn", inputOn, inputOn->defaultString());
        addInputPin ("inputOff", inputOff, inputOff->defaultString());
        addOutputPin ("output", output);
    }

    void inputChanged (ChipPin* pin) override
    {
        if (pin == inputOn && on->getValue())
            output->copyFrom (*inputOn);
        else if (pin == inputOff && ! on->getValue())
            output->copyFrom (*inputOff);
    }

private:
    LogicPin* const on = new LogicPin (this);
    T* const inputOn = new T (this);
    T* const inputOff = new T (this);
    T* const output = new T (this);
};

/** Sends "input" to "outputOn" while "on" is on, else to "outputOff". A change of
    "on" passes nothing. */
template <typename T>
class SwitchInv : public Chip
{
public:
    SwitchInv()
    {
        addInputPin ("on", on, "on");
        addInputPin ("input", input, input->defaultString());
        addOutputPin ("outputOn", outputOn);
        addOutputPin ("outputOff", outputOff);
    }

    void inputChanged (ChipPin* pin) override
    {
        if (pin == input)
            (on->getValue() ? outputOn : outputOff)->copyFrom (*input);
    }

private:
    LogicPin* const on = new LogicPin (this);
    T* const input = new T (this);
    T* const outputOn = new T (this);
    T* const outputOff = new T (this);
};

/** A switch that emits once for each pair made of a change of "on" and a change of
    either input, in either order; repeated changes of one side before the other
    side arrives count once. Emitting passes the current value of the selected
    input, whichever input changed. */
template <typename T>
class SyncedInputsSwitch : public Chip
{
public:
    SyncedInputsSwitch()
    {
        addInputPin ("on", on, "on");
        addInputPin ("inputOn", inputOn, inputOn->defaultString());
        addInputPin ("inputOff", inputOff, inputOff->defaultString());
        addOutputPin ("output", output);
    }

    void inputChanged (ChipPin* pin) override
    {
        const bool isSelector = pin == on;
        if (! isSelector && pin != inputOn && pin != inputOff)
            return;

        if (isSelector ? ! inputPending : ! selectorPending)
        {
            (isSelector ? selectorPending : inputPending) = true;
            return;
        }

        inputPending = selectorPending = false;
        output->copyFrom (on->getValue() ? *inputOn : *inputOff);
    }

private:
    LogicPin* const on = new LogicPin (this);
    T* const inputOn = new T (this);
    T* const inputOff = new T (this);
    T* const output = new T (this);
    bool inputPending = false, selectorPending = false;
};

// The classes the chip library offers; compiled once, in GateAndSwitch.cpp.
extern template class Gate<control::ControlCommandPin>;
extern template class Gate<DoublePin>;
extern template class Gate<IntPin>;
extern template class Gate<LogicPin>;
extern template class Switch<control::ControlCommandPin>;
extern template class Switch<IntPin>;
extern template class Switch<LogicPin>;
extern template class Switch<TriggerPin>;
extern template class SwitchInv<LogicPin>;
extern template class SwitchInv<TriggerPin>;
extern template class SyncedInputsSwitch<control::ControlCommandPin>;
} // namespace mapping
