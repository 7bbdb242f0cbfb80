#pragma once

#include "control/events/Event.h"
#include "control/mappings/EventMapping.h"
#include "mapping/core/PresetInstance.h"

namespace mapping
{
class PresetListModel;
}

namespace control
{
/** What the single-event learn engine asks of the controller-specific side: the
    preset list the learn window shows, and the preset selected in it.

    One per live mapper, which owns it; message thread only. */
class SingleEventLiveMappingEngineAdapter
{
public:
    virtual ~SingleEventLiveMappingEngineAdapter() = default;

    /** The preset list the window shows. */
    virtual mapping::PresetListModel* getSelector() = 0;
    /** A new event was captured; the list may narrow its presets to those that fit it. */
    virtual void eventCaptured (const Event& event) = 0;
    /** Shows the preset, with its stored options, of the assignment being edited. */
    virtual void showPreset (const EventMapping& mapping, const mapping::PresetInstance& preset) = 0;
    /** Fills the instance with the selected preset and its options; false when
        no preset is selected. */
    virtual bool getSelectedPreset (mapping::PresetInstance& preset) = 0;

    /** Whether the side prefers a preset for the event just captured. */
    virtual bool hasPreferredPreset() { return false; }
    virtual void selectPreferredPreset() {}
};
} // namespace control
