/*
 * Turns changes on a chip's input pins into control commands. The base class holds the common
 * path: inputChanged() calls fire(), which copies the prototype command, has buildAction() replace
 * its action and propagates the result from the output pin. The typed subclasses differ in the
 * kinds their kind pin offers and in the value pins that buildAction() reads. The scratch trigger
 * also narrows what starts a send, because its value is spread over seven pins.
 */
#include "control/chips/ActionTrigger.h"

namespace control
{
ActionTrigger::ActionTrigger (ControlActionKindPin* pin) : input (new mapping::TriggerPin (this)), kindPin (pin)
{
    addInputPin ("input", input, input->defaultString());
    addInputPin ("action", kindPin, kindPin->defaultString());
}

void ActionTrigger::inputChanged (mapping::ChipPin*)
{
    fire();
}

void ActionTrigger::fire()
{
    const auto kind = kindPin->getKind();
    // A kind pin without a selection answers NoKind, for example after setKind() with a kind it
    // does not offer; the send then stops before anything is built.
    if (kind == ControlAction::NoKind)
        return;

    // A copy, so the new action never reaches the stored prototype.
    auto command = getPrototype();
    // Starts as the prototype's action, not as an empty one, because buildAction() reads the
    // take-over tag from it.
    auto action = command.getAction();
    buildAction (kind, action);
    command.setAction (action);
    output->setCommand (command, true);
}

NullaryActionTrigger::NullaryActionTrigger() : ActionTrigger (new NullaryActionKindPin (this))
{
    setKind (ControlAction::Trigger);
}

void NullaryActionTrigger::buildAction (int32_t kind, ControlAction& action)
{
    // Built from the kind alone, so the argument and tag that came in with `action` are dropped.
    action = ControlAction (kind);
}

LogicActionTrigger::LogicActionTrigger() : ActionTrigger (new LogicActionKindPin (this)), logic (new mapping::LogicPin (this))
{
    addInputPin ("logic", logic, "off");
}

void LogicActionTrigger::buildAction (int32_t kind, ControlAction& action)
{
    // The right side is evaluated before the assignment, so getTag() still reads the prototype's
    // tag: with tag 7 and "logic" on, SetLogic becomes SetLogic(true) with tag 7.
    action = ControlAction (kind, ControlValue::logic (logic->getValue()), action.getTag());
}

IntegerActionTrigger::IntegerActionTrigger() : ActionTrigger (new IntegerActionKindPin (this)), integer (new mapping::IntPin (this))
{
    addInputPin ("integer", integer, "0");
}

void IntegerActionTrigger::buildAction (int32_t kind, ControlAction& action)
{
    // The pin's value is passed on alike for setting and adding; only `kind` tells them apart.
    action = ControlAction (kind, ControlValue::integer (integer->getValue()), action.getTag());
}

NormalActionTrigger::NormalActionTrigger() : ActionTrigger (new NormalActionKindPin (this)), normal (new mapping::NormalPin (this))
{
    addInputPin ("normal", normal, "0");
}

void NormalActionTrigger::buildAction (int32_t kind, ControlAction& action)
{
    action = ControlAction (kind, ControlValue::normal (normal->getValue()), action.getTag());
}

PolarActionTrigger::PolarActionTrigger() : ActionTrigger (new PolarActionKindPin (this)), polar (new mapping::PolarPin (this))
{
    addInputPin ("polar", polar, "0");
}

void PolarActionTrigger::buildAction (int32_t kind, ControlAction& action)
{
    action = ControlAction (kind, ControlValue::polar (polar->getValue()), action.getTag());
}

RealActionTrigger::RealActionTrigger() : ActionTrigger (new RealActionKindPin (this)), real (new mapping::DoublePin (this))
{
    addInputPin ("real", real, "0");
}

void RealActionTrigger::buildAction (int32_t kind, ControlAction& action)
{
    action = ControlAction (kind, ControlValue::real (real->getValue()), action.getTag());
}

ModifierActionTrigger::ModifierActionTrigger() : ActionTrigger (new ModifierActionKindPin (this)), modifier (new mapping::ModPin (this))
{
    addInputPin ("modifier", modifier, "0");
}

void ModifierActionTrigger::buildAction (int32_t kind, ControlAction& action)
{
    action = ControlAction (kind, ControlValue::modifier (modifier->getValue()), action.getTag());
}

ScratchActionTrigger::ScratchActionTrigger()
    : ActionTrigger (new ScratchActionKindPin (this)),
      touch (new mapping::LogicPin (this)),
      move (new mapping::LogicPin (this)),
      usePosition (new mapping::LogicPin (this)),
      speed (new mapping::DoublePin (this)),
      position (new mapping::DoublePin (this)),
      timeStamp (new mapping::DoublePin (this)),
      pitchBend (new mapping::LogicPin (this))
{
    addInputPin ("touch", touch, "off");
    addInputPin ("move", move, "off");
    addInputPin ("usePosition", usePosition, "off");
    addInputPin ("speed", speed, "1");
    addInputPin ("position", position, "0");
    addInputPin ("timeStamp", timeStamp, "0");
    addInputPin ("should Pitch Bend", pitchBend, "off");
}

void ScratchActionTrigger::inputChanged (mapping::ChipPin* pin)
{
    // Changes of the value pins, "action" and "prototype" are only stored, so a group of writes
    // followed by one "input" change gives one command with consistent values.
    if (pin == input)
        fire();
}

void ScratchActionTrigger::buildAction (int32_t kind, ControlAction& action)
{
    Scratch scratch;
    scratch.touch = touch->getValue();
    scratch.move = move->getValue();
    scratch.usePosition = usePosition->getValue();
    scratch.position = position->getValue();
    scratch.timeStamp = timeStamp->getValue();
    // The scratch value holds a number here, so the logic pin is mapped to 1 or 0.
    scratch.pitchBend = pitchBend->getValue() ? 1 : 0;
    scratch.speed = speed->getValue();
    action = ControlAction (kind, ControlValue::scratch (scratch), action.getTag());
}
} // namespace control
