#include "control/controllables/Controls.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace control
{
ApplicationTriggerInputControl::ApplicationTriggerInputControl (juce::ApplicationCommandTarget& commandTarget, int id)
    : Control (ControlValue::Trigger), target (commandTarget), commandId (id)
{
}

void ApplicationTriggerInputControl::trigger()
{
    // The target's inherited `perform` turns the invocation back into a Trigger
    // command on this control; the flag stops that loop after one round.
    if (invoking.exchange (true))
        return;
    target.invokeDirectly (commandId, false);
    invoking = false;
}
} // namespace control
