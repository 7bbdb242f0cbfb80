#pragma once

#include "skin/scripting/ScriptFunctionRegistry.h"

namespace sorvane
{
class LayoutComponent;

/** The component objects of scripts: `getComponent(id)` gives an object whose properties
    read and write one layout component (texts, visibility, enablement, control value,
    position, size and their limits, margins, paddings, scroll position, colours, background
    image, drop highlight classes), and `getComponents(id)` one whose `visible` shows or hides every component
    registered under the id.

        var play = getComponent ('play');
        if (play) { play.backgroundColor = 'ffff0000'; play.animatedX = '50%'; }
        getComponents ('meter').visible = false;

    A component object holds its component's serial, never a pointer: once the component
    is gone its properties read undefined and assignments do nothing. It is bound to the
    component found when it was made, whichever component carries the id later.

    Threads: the properties are read and written on the script thread, while the
    component belongs to the message thread. A read asks the message thread and waits for
    it (bounded; undefined when it does not answer), or reads at once while the message
    thread is parked waiting for this very script. An assignment converts the value on the
    script thread and posts the change, applied on the message thread in the order scripts
    made it, after every change posted before. */
namespace component_objects
{
/** The body of `getComponent` or `getComponents`; null for other names. */
ScriptFunction findComponentFunction (const juce::String& name);

/** Assigns the text to the component's property of that name as a script assignment
    would, a whole number counting as a number and anything else as a text; an unknown
    name changes nothing. The layout manager's property setter (installed by
    `installScripting`). Message thread. */
void setPropertyFromText (LayoutComponent& component, const juce::String& propertyName, const juce::String& value);

/** The property names of a component object, in the order they are defined. */
juce::StringArray getComponentPropertyNames();
} // namespace component_objects
} // namespace sorvane
