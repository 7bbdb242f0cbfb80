#pragma once

#include "control/learn/EventSequenceLiveMappingEngineAdapter.h"
#include "control/learn/SingleEventLiveMappingEngineAdapter.h"
#include "midi/devices/MidiMappingTableModel.h"
#include "midi/devices/MidiPresetListModel.h"

namespace midi
{
/** The MIDI side of the single-event learn engine: the preset list of the captured
    event, the preset chosen by name for quick learning, and the instance of the
    selected preset with its "Auto MIDI OUT" option.

    Owned by its live mapper; the list is not owned. Message thread only. */
class MidiSingleEventLiveMappingEngineAdapter : public control::SingleEventLiveMappingEngineAdapter
{
public:
    explicit MidiSingleEventLiveMappingEngineAdapter (MidiPresetListModel& list) : presetList (list) {}

    mapping::PresetListModel* getSelector() override { return &presetList; }
    /** Lists the presets that fit the event. */
    void eventCaptured (const control::Event& event) override;
    void showPreset (const control::EventMapping& mapping, const mapping::PresetInstance& preset) override
    {
        presetList.showMapping (mapping, preset);
    }
    /** False when no preset is selected; the mirror option is read when the preset has it. */
    bool getSelectedPreset (mapping::PresetInstance& preset) override;
    bool hasPreferredPreset() override { return presetName.isNotEmpty(); }
    /** The listed preset of that display name becomes the selected one; nothing when none is listed. */
    void selectPreferredPreset() override;

    void setPresetName (const juce::String& name) { presetName = name; }
    const juce::String& getPresetName() const noexcept { return presetName; }

private:
    MidiPresetListModel& presetList;
    juce::String presetName;
};

/** The MIDI side of the event-sequence learn engine: the event table, whose rows the
    selected complex preset's events are assigned to, and the preset list.

    Owned by its live mapper; the list and the table are not owned. Message thread only. */
class MidiEventSequenceLiveMappingEngineAdapter : public control::EventSequenceLiveMappingEngineAdapter
{
public:
    MidiEventSequenceLiveMappingEngineAdapter (MidiPresetListModel& list, MidiMappingTableModel& table)
        : presetList (list), eventTable (table)
    {
    }

    /** The table's recording flag. */
    void setCapturing (bool on) override { eventTable.setRecording (on); }
    /** The edited mapping's events, row i assigned to the selected preset's i-th event. */
    void showEvents (const control::EventMapping::EventList& events) override;
    /** The events in the order of the selected preset's event names; false (and no
        events) while the table is incomplete or no preset is selected. */
    bool getEvents (control::EventMapping::EventList& events) override;
    void selectPreset (mapping::MappingPreset* preset) override { presetList.setSelectedPreset (preset); }
    void showPreset (const mapping::PresetInstance& preset) override { presetList.selectPresetOf (preset); }
    /** False when no preset is selected. Complex presets have no mirror option. */
    bool getSelectedPreset (mapping::PresetInstance& preset) override;
    mapping::PresetListModel* getSelector() override { return &presetList; }

    /** The table's event names become the preset's, with no assignments. */
    void setEventNames (const mapping::MappingPreset* preset);

private:
    MidiPresetListModel& presetList;
    MidiMappingTableModel& eventTable;
};
} // namespace midi
