#pragma once

#include "mapping/editors/SingleEventMappingWindow.h"

namespace control
{
/** The single-event learn window as the keyboard live mapper shows it: a key
    combination in place of a controller event, otherwise the same window. */
class KeyboardSingleEventMappingWindow : public SingleEventMappingWindow
{
public:
    using SingleEventMappingWindow::SingleEventMappingWindow;
};
} // namespace control
