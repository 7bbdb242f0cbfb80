#pragma once

#include "control/controllables/ControlDescription.h"
#include "control/controllables/Controls.h"

namespace control
{
/** One registered control: its description, the control that carries out
    actions and reports the value (empty for a control without a target), and
    the last known value, which starts as the default of the value type. */
struct ControlEntry
{
    ControlEntry() = default;
    ControlEntry (const ControlDescription& controlDescription, core::Ref<Control> target)
        : description (controlDescription), control (std::move (target)), value (controlDescription.valueType)
    {
    }

    ControlDescription description;
    core::Ref<Control> control;
    ControlValue value;
};
} // namespace control
