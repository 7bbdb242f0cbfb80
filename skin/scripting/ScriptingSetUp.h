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

/** Undoes `installScripting` for the script host: the provider goes, then the script
    manager, so that nothing made after it (a layout manager set up later in the same
    process) makes a new manager bound to a control centre that is about to go. The program
    calls it at shutdown, after its editor and before its control centre. Message thread. */
void uninstallScripting();
} // namespace sorvane
