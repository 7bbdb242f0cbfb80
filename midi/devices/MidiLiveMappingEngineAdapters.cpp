/*
 * Lets the generic learn engines work on the MIDI preset list and event table. A captured event
 * rebuilds the list of presets, and the selected one is read back into a preset instance; for
 * sequences, stored events become table rows and are collected again by event name.
 */
#include "midi/devices/MidiLiveMappingEngineAdapters.h"

namespace midi
{
void MidiSingleEventLiveMappingEngineAdapter::eventCaptured (const control::Event& event)
{
    // An event of another kind leaves the preset list as it was.
    if (auto* midiEvent = dynamic_cast<const MidiEvent*> (&event))
        presetList.buildSingleEventList (*midiEvent);
}

bool MidiSingleEventLiveMappingEngineAdapter::getSelectedPreset (mapping::PresetInstance& preset)
{
    auto* selected = presetList.getSelectedPreset();
    if (selected == nullptr)
        return false;
    selected->fillInstance (preset);
    if (selected->hasMirrorOption())
        selected->readMirrorOption (preset);
    return true;
}

void MidiSingleEventLiveMappingEngineAdapter::selectPreferredPreset()
{
    // An unknown name leaves the selection unchanged.
    if (auto* preset = presetList.findPresetByName (presetName))
        presetList.setSelectedPreset (preset);
}

//==============================================================================
void MidiEventSequenceLiveMappingEngineAdapter::showEvents (const control::EventMapping::EventList& events)
{
    eventTable.clearRows();
    for (const auto& event : events)
        if (auto* midiEvent = dynamic_cast<const MidiEvent*> (event.get()))
            eventTable.addEvent (*midiEvent);
    // Rows are named by position: row 0 gets the preset's first event name, row 1 the second. This
    // matches the order in which `getEvents` collects them.
    if (auto* preset = presetList.getSelectedPreset())
        for (int i = 0; i < preset->getEventCount(); ++i)
            eventTable.assign (i, preset->getEventName (i));
}

bool MidiEventSequenceLiveMappingEngineAdapter::getEvents (control::EventMapping::EventList& events)
{
    // Cleared before the tests, so a false result leaves the caller an empty list.
    events.clear();
    auto* preset = presetList.getSelectedPreset();
    if (preset == nullptr || ! eventTable.isComplete())
        return false;
    // Follows the preset's order, not that of the rows, and hands out clones the caller owns.
    for (int i = 0; i < preset->getEventCount(); ++i)
        if (const auto event = eventTable.getEventForName (preset->getEventName (i)))
            events.emplace_back (event->clone());
    return true;
}

bool MidiEventSequenceLiveMappingEngineAdapter::getSelectedPreset (mapping::PresetInstance& preset)
{
    auto* selected = presetList.getSelectedPreset();
    if (selected == nullptr)
        return false;
    selected->fillInstance (preset);
    return true;
}

void MidiEventSequenceLiveMappingEngineAdapter::setEventNames (const mapping::MappingPreset* preset)
{
    eventTable.clearEventNames();
    if (preset != nullptr)
        for (int i = 0; i < preset->getEventCount(); ++i)
            eventTable.addEventName (preset->getEventName (i));
}
} // namespace midi
