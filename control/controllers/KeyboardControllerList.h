#pragma once

#include "control/controllers/ControllerList.h"
#include "foundation/core/Singleton.h"

namespace control
{
/** The keyboard controllers the program knows: the user's documents from the
    keyboard controller folder, read when the list is made, and the built-in
    layouts the program adds at engine start.

    A process-wide service (core::Singleton): made on first use, after the
    program has given the controller factory its root folder, and deleted with
    JUCE's other shut-down objects. Used on the message thread. */
class KeyboardControllerList : public ControllerList, public core::Singleton<KeyboardControllerList>
{
private:
    friend class core::Singleton<KeyboardControllerList>;
    KeyboardControllerList();
};
} // namespace control
