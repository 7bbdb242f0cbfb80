#pragma once

#include "control/mappings/EventMapping.h"
#include "mapping/core/PresetInstance.h"

namespace mapping
{
class MappingPreset;
class PresetListModel;
}

namespace control
{
/** What the group learn engine asks of the controller-specific side: the window
    that collects a group of events, and its preset list.

    One per live mapper, which owns it; message thread only. */
class EventSequenceLiveMappingEngineAdapter
{
public:
    virtual ~EventSequenceLiveMappingEngineAdapter() = default;

    /** The window stops (false) or resumes (true) taking events. */
    virtual void setCapturing (bool shouldCapture) = 0;
    /** Shows the events of the group being edited. */
    virtual void showEvents (const EventMapping::EventList& events) = 0;
    /** Fills the list with clones of the events the window holds now; returns
        whether the window is capturing. */
    virtual bool getEvents (EventMapping::EventList& events) = 0;
    virtual void selectPreset (mapping::MappingPreset* preset) = 0;
    /** Shows the preset, with its stored options, of the group being edited. */
    virtual void showPreset (const mapping::PresetInstance& preset) = 0;
    /** Fills the instance with the selected preset and its options; false when
        no preset is selected. */
    virtual bool getSelectedPreset (mapping::PresetInstance& preset) = 0;
    /** The preset list the window shows. */
    virtual mapping::PresetListModel* getSelector() = 0;
};
} // namespace control
