#pragma once

#include "control/mappings/MappingSet.h"

namespace control
{
class Controller;

/** The output mapping set of one controller: takes control states (through an
    input pin of class ControlStatePin) and device events, and drives the
    controller's lights and displays. What it does with them belongs to the
    controller kind; the base only holds the controller.

    Threads: see MappingSet. States arrive on the state thread; the set's lock
    keeps them apart from loading and clearing on the message thread. */
class OutputMappingSet : public MappingSet
{
public:
    /** The controller is not owned; it may be null. */
    explicit OutputMappingSet (Controller* controller);

    Controller* getController() const noexcept { return controller; }

    /** Sends the controller's device event of that name ("Startup" when a
        controller is chosen, "Shutdown" when it is dropped); nothing here. */
    virtual void sendDeviceEvent (const juce::String& name, int value);
    /** Refreshes the feedback of every address the input set maps; nothing here.
        Called after the input set's mappings changed. */
    virtual void updateFromInputMappings (const MappingTable& table);

private:
    Controller* const controller;
};
} // namespace control
