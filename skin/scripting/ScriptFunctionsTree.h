#pragma once

#include "skin/scripting/ScriptFunctionRegistry.h"

namespace sorvane
{
/** The body of the style-class, component-tree, layout or widget-method function of that
    name; null for any other name. They find components by id through the layout manager that
    drives the script manager and hand it the work, which it carries out on the message thread.
    Script thread. */
ScriptFunction findTreeFunction (const juce::String& name);
} // namespace sorvane
