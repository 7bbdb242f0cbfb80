#include "control/chips/CommandSink.h"

namespace control
{
CommandSink::CommandSink() : prototype (new ControlCommandPin (this)), input (new ControlCommandPin (this))
{
    addInputPin ("prototype", prototype, prototype->defaultString());
    addInputPin ("input", input, input->defaultString());
}

void CommandSink::inputChanged (mapping::ChipPin* pin)
{
    // Only arriving commands are sent: a new target in "prototype" must not resend
    // the last command, which still names the old target.
    if (pin == input && callback != nullptr)
        callback (input->getCommand(), userData);
}

void CommandSink::setCallback (Callback function, void* data) noexcept
{
    callback = function;
    userData = data;
}

void CommandSink::clearCallback() noexcept
{
    callback = nullptr;
    userData = nullptr;
}

void CommandSink::setPrototype (const ControlCommand& command)
{
    prototype->setCommand (command, true);
}
} // namespace control
