#pragma once

namespace sorvane
{
/** Makes the script manager the skin engine's script host: a layout manager set up with
    scripting on then finds (or makes) the process-wide `GuiActionManager`, whose reports go
    to the developer console and whose pages get the global script functions; the layout
    manager's `setComponentProperty` sets properties as component objects do; a layout manager
    set up in debug mode gets the layout debug window. The program
    calls it once at start, before the layout manager's set-up. Message thread. */
void installScripting();
} // namespace sorvane
