#pragma once

namespace sorvane
{
/** Gives every component factory made from now on the plug-ins of the skin widgets this
    library holds, so that page elements named after them become those widgets, and has
    layout components paint their drop highlights and drag images with the widgets'
    background and border painters.

    The program calls it once at start, before the layout manager makes its factory; tests
    call it before making a factory. Message thread. */
void installWidgetPlugins();
} // namespace sorvane
