/*
 * Reduces a keyboard event to an on or off value for the chips that follow.
 */
#include "control/chips/KeyboardEventSource.h"

namespace control
{
KeyboardEventSource::KeyboardEventSource()
    : input (new KeyboardEventPin (this)), prototype (new KeyboardEventPin (this)), output (new mapping::LogicPin (this))
{
    addInputPin ("input", input, input->defaultString());
    addInputPin ("prototype", prototype, prototype->defaultString());
    addOutputPin ("output", output);
}

void KeyboardEventSource::inputChanged (mapping::ChipPin*)
{
    // Asks for the key's state at this moment, so a change of "prototype" also re-evaluates the
    // last input event, not the prototype's.
    output->setValue (input->getEvent().isCurrentlyDown());
}

void KeyboardEventSource::pushInputEvent (const KeyboardEvent& event)
{
    input->pushEvent (event);
}

void KeyboardEventSource::setPrototypeEvent (const KeyboardEvent& event)
{
    prototype->setEvent (event);
}
} // namespace control
