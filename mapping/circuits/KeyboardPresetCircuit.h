#pragma once

#include "control/chips/KeyboardEventSource.h"
#include "mapping/circuits/PresetCircuit.h"

namespace control
{
/** The preset circuit of one keyboard mapping: one key combination in, commands
    out. Besides "command" it uses the graph objects "event" (the
    `KeyboardEventSource` that reads whether the key combination is down) and
    "action" (the action trigger that makes the command).

    A preset graph without these three objects cannot serve a key: the operations
    that need a missing one do nothing (`isUsable` tells).

    Threads: the message thread, which delivers keys and runs the presets' timers;
    each operation takes the circuit lock (see `mapping::PresetCircuit`). */
class KeyboardPresetCircuit : public mapping::PresetCircuit
{
public:
    /** Loads the instance's preset graph, then finds "event". */
    explicit KeyboardPresetCircuit (const mapping::PresetInstance& instance);

    /** True when the graph has "event", "action" and "command". */
    bool isUsable() const noexcept;

    /** The "event" chip; null when the graph has none. */
    KeyboardEventSource* getEventSource() const noexcept { return eventSource; }
    /** "action". */
    ActionTrigger* findActionTrigger() const;
    using mapping::PresetCircuit::findActionTrigger;

    /** The target command, as the "command" sink's "prototype" holds it. */
    ControlCommand getCommand() const;
    /** Sets the "prototype" of "action", then that of "command", both propagating.
        Call it before `setCallback`: the trigger sends a command at once. */
    void setCommand (const ControlCommand& command);

    /** The key combination of the mapping (the "prototype" of "event"). */
    KeyboardEvent getEvent() const;
    /** Stores the key combination without propagating. */
    void setEvent (const KeyboardEvent& event);
    /** Pushes a press or release of the key combination into "event": this runs the
        circuit, and the commands it makes reach the callback before it returns. */
    void fire (const KeyboardEvent& event);

protected:
    void graphLoaded() override;

private:
    KeyboardEventSource* eventSource = nullptr;
};
} // namespace control
