/*
 * Connects a preset's chip graph to one key event and one command. Setting or reading either of
 * them, and firing an event, takes the circuit lock; a missing chip makes these calls skip it or
 * answer a default value.
 */
#include "mapping/circuits/KeyboardPresetCircuit.h"

namespace control
{
KeyboardPresetCircuit::KeyboardPresetCircuit (const mapping::PresetInstance& instance)
    : mapping::PresetCircuit (instance)
{
    // The base's load ran before this part existed, so its call of graphLoaded
    // reached the base's version.
    graphLoaded();
}

void KeyboardPresetCircuit::graphLoaded()
{
    // The cast gives null when the chip is absent or of another type. The pointer is cached, so it
    // must be looked up again whenever the graph is loaded.
    eventSource = dynamic_cast<KeyboardEventSource*> (findChip ("event"));
}

bool KeyboardPresetCircuit::isUsable() const noexcept
{
    return eventSource != nullptr && findActionTrigger() != nullptr && findCommandSink() != nullptr;
}

ActionTrigger* KeyboardPresetCircuit::findActionTrigger() const
{
    return dynamic_cast<ActionTrigger*> (findChip ("action"));
}

ControlCommand KeyboardPresetCircuit::getCommand() const
{
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    if (auto* sink = findCommandSink())
        return sink->getPrototype();
    return {};
}

void KeyboardPresetCircuit::setCommand (const ControlCommand& command)
{
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    if (auto* action = findActionTrigger())
        action->setPrototype (command, true);
    // getCommand answers from the sink, not from the action trigger, so this is the value that
    // callers read back.
    if (auto* sink = findCommandSink())
        sink->setPrototype (command);
}

KeyboardEvent KeyboardPresetCircuit::getEvent() const
{
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    if (eventSource != nullptr)
        return eventSource->getPrototypeEvent();
    return {};
}

void KeyboardPresetCircuit::setEvent (const KeyboardEvent& event)
{
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    if (eventSource != nullptr)
        eventSource->setPrototypeEvent (event);
}

void KeyboardPresetCircuit::fire (const KeyboardEvent& event)
{
    // Held for the whole push, so a callback that leads back to getCommand enters the lock again
    // on the same thread.
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    if (eventSource != nullptr)
        eventSource->pushInputEvent (event);
}
} // namespace control
