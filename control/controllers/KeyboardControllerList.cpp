/*
 * Fills the keyboard list during construction by handing the list itself to the controller
 * factory's loader.
 */
#include "control/controllers/KeyboardControllerList.h"

#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerKind.h"

namespace control
{
KeyboardControllerList::KeyboardControllerList()
{
    ControllerFactory::getInstance().loadControllers (ControllerKind::keyboard, *this);
}
} // namespace control
