#pragma once

namespace samples
{
/** Makes the skin's two browser elements, "databaseColumnNavigation" and
    "filesColumnNavigation", known to the layout manager's component factory (made when
    the manager has none yet): two plug-ins appended in that order. The program calls it
    once at start-up, before the sample collection exists; pages can use the elements from
    then on. Message thread. */
void registerBrowserComponents();

/** The counterpart the program calls at shutdown, before it deletes the sample collection:
    the plug-ins stay with the factory, which goes with the layout manager, so there is
    nothing to undo. */
void unregisterBrowserComponents();
} // namespace samples
