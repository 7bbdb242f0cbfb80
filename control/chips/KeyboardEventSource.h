#pragma once

#include "control/events/KeyboardEvent.h"
#include "mapping/core/Pins.h"

namespace control
{
/** The first chip of a keyboard preset circuit: turns the event being processed
    into whether its key combination is held now. Every change of an input sets
    "output" (with propagation) to whether the "input" event's key is down with
    exactly its modifiers among shift, ctrl and alt (`KeyboardEvent::isCurrentlyDown`),
    so the key-event pool's push of a press yields "on" and that of the release "off".

    Pins: inputs "input" (the event being processed) and "prototype" (the key
    combination of the assignment), both `KeyboardEventPin` with default text empty;
    output "output" (`mapping::LogicPin`).

    Threads: the message thread, which delivers the keys. */
class KeyboardEventSource : public mapping::Chip
{
public:
    KeyboardEventSource();

    void inputChanged (mapping::ChipPin* pin) override;

    const KeyboardEvent& getInputEvent() const noexcept { return input->getEvent(); }
    const KeyboardEvent& getPrototypeEvent() const noexcept { return prototype->getEvent(); }
    /** Stores the event into "input" and propagates. */
    void pushInputEvent (const KeyboardEvent& event);
    /** Stores the event into "prototype" without propagating. */
    void setPrototypeEvent (const KeyboardEvent& event);

    mapping::LogicPin* getOutput() const noexcept { return output; }

private:
    KeyboardEventPin* input;
    KeyboardEventPin* prototype;
    mapping::LogicPin* output;
};
} // namespace control
