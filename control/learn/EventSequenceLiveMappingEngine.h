#pragma once

#include "control/learn/EventSequenceLiveMappingEngineAdapter.h"
#include "control/learn/FoundAssignments.h"
#include "control/learn/LearnDialogs.h"
#include "control/mappings/EventMappingSet.h"

#include <vector>

namespace control
{
/** Learns a group of controller events (an event sequence) for one target: the
    window collects the events and, each time its list changes, the engine
    assigns the whole group to the target with the selected preset.

    As the single-event engine, it changes the set as it goes and `cancel` puts
    the edited group back. Assignments that share an event with the group are
    listed as conflicts but never taken away, except by "Re-assign" in
    `confirmConflicts`. No debounce: the window decides when its list changed.

    Owned by its live mapper; message thread only. */
class EventSequenceLiveMappingEngine
{
public:
    /** The adapter and the set are not owned and outlive the engine. `position`
        is the index of the group to edit among the target's assignments,
        negative for a new one. */
    EventSequenceLiveMappingEngine (EventSequenceLiveMappingEngineAdapter& adapter, EventMappingSet& set, const EventMapping& target,
                                    int32_t position);

    /** Called once the window exists: shows the edited group and its preset. */
    void start();
    /** The window's list changed: true when the engine assigned anew. */
    bool eventsChanged();
    /** The window's accept button: true when the window may close. */
    bool confirmConflicts();
    /** The window's cancel button: the edited group as it was. Always true. */
    bool cancel();
    /** Moves the target to another instance; the group must be captured anew. */
    void setInstance (uint8_t instance);
    void setName (const juce::String& text);
    void presetChanged();
    void selectPreset (mapping::MappingPreset* preset) { adapter.selectPreset (preset); }

    const EventMapping& getMapping() const noexcept { return mapping; }
    EventMappingSet& getMappingSet() const noexcept { return mappingSet; }
    const juce::String& getName() const noexcept { return name; }
    mapping::PresetListModel* getPresetSelector() { return adapter.getSelector(); }
    const EventMapping::EventList& getCapturedEvents() const noexcept { return capturedEvents; }
    int getNumConflicts() const noexcept { return (int) conflicts.size(); }

    /** Where the question goes; the alert windows unless a test answers. */
    void setDialogs (LearnDialogs& newDialogs) noexcept { dialogs = &newDialogs; }

private:
    /** An assignment that shares an event with the group. */
    struct Conflict
    {
        EventMapping mapping;
        juce::String name;
        mapping::PresetInstance preset;
        int32_t position = 0;

        bool operator== (const Conflict& other) const
        {
            return mapping == other.mapping && name == other.name && preset == other.preset && position == other.position;
        }
    };

    void apply (bool capturing, const EventMapping::EventList& events);
    /** The group's own assignment leaves the set; the conflicts are forgotten. */
    void removeOwnAssignment();
    EventMapping groupMapping() const;

    EventSequenceLiveMappingEngineAdapter& adapter;
    EventMappingSet& mappingSet;
    LearnDialogs* dialogs = &LearnDialogs::getAlerts();

    EventMapping mapping;
    juce::String name;
    const int32_t position;
    EventMapping currentMapping;
    mapping::PresetInstance presetInstance;
    juce::String initialName;

    EventMapping::EventList capturedEvents;
    mapping::PresetInstance groupPreset;
    std::vector<Conflict> conflicts;
    OwnInsertion ownInsertion;
    bool tookEditedAssignment = false;

    JUCE_DECLARE_NON_COPYABLE (EventSequenceLiveMappingEngine)
};
} // namespace control
