/*
 * Re-emits the stored prototype on the output pin whenever an input changes, so setPrototype()
 * with propagation sends at once, while without it the command is only stored.
 */
#include "control/chips/CommandSource.h"

namespace control
{
CommandSource::CommandSource() : prototype (new ControlCommandPin (this)), output (new ControlCommandPin (this))
{
    addInputPin ("prototype", prototype, prototype->defaultString());
    addOutputPin ("output", output);
}

void CommandSource::inputChanged (mapping::ChipPin*)
{
    output->setCommand (prototype->getCommand(), true);
}

void CommandSource::setPrototype (const ControlCommand& command, bool propagate)
{
    prototype->setCommand (command, propagate);
}
} // namespace control
