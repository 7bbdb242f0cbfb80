#pragma once

#include "skin/scripting/ScriptFunctionRegistry.h"

namespace sorvane
{
/** The body of the settings, data-source, control or handler function of that name; null for
    any other name. Those functions read and write the skin's and the program's settings (the
    program's only where the skin's internal settings allow scripts), make and edit data
    sources, send actions to controls and read their states, and register the handlers the
    script manager calls back. Script thread. */
ScriptFunction findDataAndControlFunction (const juce::String& name);
} // namespace sorvane
