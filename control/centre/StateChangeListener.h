#pragma once

#include "control/values/ControlState.h"

namespace control
{
/** Told of every state the control centre delivers, on its state thread
    ("ControlCenterImplControlStateOut"), one state at a time and in posting
    order. A listener hands the work on quickly (queues a copy, sends it) and
    never waits for a thread that may add or remove state listeners: the
    centre holds its listener lock while it delivers, so that a listener that
    has been removed is never called again. */
class StateChangeListener
{
public:
    virtual ~StateChangeListener() = default;
    virtual void controlStateChanged (const ControlState& state) = 0;
};
} // namespace control
