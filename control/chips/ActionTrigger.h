#pragma once

#include "control/chips/CommandSource.h"
#include "control/chips/ControlActionKindPin.h"

namespace control
{
/** The end of a preset circuit that makes the command: a command source whose
    output is its "prototype" command with the action replaced by one built from
    its inputs. The action's kind comes from the "action" pin, its argument from the
    typed subclass's value pins, its take-over tag from the prototype's action; the
    command keeps the prototype's address and software flag.

    Pins, besides "prototype" and "output": "input" (`mapping::TriggerPin`) and
    "action" (the subclass's kind pin, default its first kind). Every change of any
    input sends one command (the scratch trigger: only a change of "input"). With no
    kind selected (a kind pin given a kind it does not offer) nothing is sent.

    Threads: those of its circuit; propagation allocates nothing for the value
    kinds (commands are copied by value). */
class ActionTrigger : public ActionOutput
{
public:
    /** Takes the kind pin made by the subclass; the chip owns it. */
    explicit ActionTrigger (ControlActionKindPin* kindPin);

    void inputChanged (mapping::ChipPin* pin) override;

    /** Replaces `action` with one of the kind whose argument comes from the value
        pins, keeping `action`'s take-over tag. */
    virtual void buildAction (int32_t kind, ControlAction& action) = 0;

    int32_t getKind() const noexcept { return kindPin->getKind(); }
    void setKind (int32_t kind) { kindPin->setKind (kind); }

    mapping::TriggerPin* getInput() const noexcept { return input; }
    ControlActionKindPin* getKindPin() const noexcept { return kindPin; }

protected:
    void fire();

    mapping::TriggerPin* input;
    ControlActionKindPin* kindPin;
};

/** Sends actions without argument ("Trigger" first, also "Reset", "Min", "Max",
    "ToggleLogic"), always with take-over tag 0. */
class NullaryActionTrigger : public ActionTrigger
{
public:
    NullaryActionTrigger();
    void buildAction (int32_t kind, ControlAction& action) override;
};

/** "SetLogic" with the value of "logic" (default "off"). */
class LogicActionTrigger : public ActionTrigger
{
public:
    LogicActionTrigger();
    void buildAction (int32_t kind, ControlAction& action) override;

private:
    mapping::LogicPin* logic;
};

/** "SetInteger" or "AddInteger" with the value of "integer" (default "0"). */
class IntegerActionTrigger : public ActionTrigger
{
public:
    IntegerActionTrigger();
    void buildAction (int32_t kind, ControlAction& action) override;

private:
    mapping::IntPin* integer;
};

/** "SetNormal", "AddNormal", "SubNormal" or "SetNormalTakeOver" with the value of
    "normal" (default "0"). */
class NormalActionTrigger : public ActionTrigger
{
public:
    NormalActionTrigger();
    void buildAction (int32_t kind, ControlAction& action) override;

private:
    mapping::NormalPin* normal;
};

/** "SetPolar" or "AddPolar" with the value of "polar" (default "0"). */
class PolarActionTrigger : public ActionTrigger
{
public:
    PolarActionTrigger();
    void buildAction (int32_t kind, ControlAction& action) override;

private:
    mapping::PolarPin* polar;
};

/** "SetReal" or "AddReal" with the value of "real" (default "0"). */
class RealActionTrigger : public ActionTrigger
{
public:
    RealActionTrigger();
    void buildAction (int32_t kind, ControlAction& action) override;

private:
    mapping::DoublePin* real;
};

/** "SetModifier" or "ToggleModifier" with the value of "modifier" (default "0"). */
class ModifierActionTrigger : public ActionTrigger
{
public:
    ModifierActionTrigger();
    void buildAction (int32_t kind, ControlAction& action) override;

private:
    mapping::ModPin* modifier;
};

/** "SetScratch" with one Scratch value made of seven pins: "touch", "move",
    "usePosition", "should Pitch Bend" (all default "off"), "speed" (default "1"),
    "position" and "timeStamp" (default "0"). A jog wheel writes them all first and
    then fires "input": only that sends the command. */
class ScratchActionTrigger : public ActionTrigger
{
public:
    ScratchActionTrigger();
    void inputChanged (mapping::ChipPin* pin) override;
    void buildAction (int32_t kind, ControlAction& action) override;

private:
    mapping::LogicPin* touch;
    mapping::LogicPin* move;
    mapping::LogicPin* usePosition;
    mapping::DoublePin* speed;
    mapping::DoublePin* position;
    mapping::DoublePin* timeStamp;
    mapping::LogicPin* pitchBend;
};
} // namespace control
