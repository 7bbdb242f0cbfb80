/*
 * Keeps one target's group assignment in the mapping set in step with the events and preset the
 * learn window reports. The constructor takes a snapshot of the edited group, which start shows in
 * the window and cancel puts back. When the event list changes, the old group leaves the set,
 * assignments sharing an event are recorded as conflicts, and then the new group goes in, so it is
 * not listed as its own conflict. A non-empty capturedEvents stands for a group that is in the
 * set, and ownInsertion holds its index so that confirmConflicts can correct the recorded
 * positions.
 */
#include "control/learn/EventSequenceLiveMappingEngine.h"

#include "control/centre/ControlCenter.h"

#include <algorithm>

namespace control
{
namespace sequence_engine_detail
{
EventMapping::EventList cloneEvents (const EventMapping::EventList& events)
{
    EventMapping::EventList clones;
    for (const auto& event : events)
        clones.emplace_back (event->clone());
    return clones;
}

bool sameKeys (const EventMapping::EventList& a, const EventMapping::EventList& b)
{
    // The four-iterator form also compares lengths, so a group that only grew counts as changed;
    // the order of the keys matters too.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const auto& x, const auto& y) { return x->getKey() == y->getKey(); });
}
} // namespace sequence_engine_detail

EventSequenceLiveMappingEngine::EventSequenceLiveMappingEngine (EventSequenceLiveMappingEngineAdapter& adapterToUse, EventMappingSet& set,
                                                                const EventMapping& target, int32_t positionToEdit)
    : adapter (adapterToUse), mappingSet (set), mapping (target), position (positionToEdit)
{
    // A negative position, or one past the target's events, starts with no group, so cancel has
    // nothing to restore.
    if (position >= 0 && position < mappingSet.getNumEvents (mapping))
    {
        mappingSet.getEventMapping (mapping, position, currentMapping);
        mappingSet.getPreset (currentMapping, position, presetInstance);
        capturedEvents = sequence_engine_detail::cloneEvents (currentMapping.getEvents());
        if (! capturedEvents.empty())
        {
            initialName = mappingSet.getEventName (currentMapping, position);
            // The edited group is already in the set, so it counts as the engine's own from the
            // start and the first change replaces it.
            ownInsertion = { currentMapping.getFirstCommand(), position };
            tookEditedAssignment = true;
        }
    }
    name = initialName;
}

void EventSequenceLiveMappingEngine::start()
{
    if (position < 0)
        return;

    mappingSet.getEventMapping (mapping, position, currentMapping);
    mappingSet.getPreset (currentMapping, position, presetInstance);
    adapter.showPreset (presetInstance);
    capturedEvents = sequence_engine_detail::cloneEvents (currentMapping.getEvents());
    adapter.showEvents (capturedEvents);
    name = capturedEvents.empty() ? juce::String() : mappingSet.getEventName (currentMapping, position);
}

bool EventSequenceLiveMappingEngine::eventsChanged()
{
    EventMapping::EventList events;
    const bool capturing = adapter.getEvents (events);
    if (sequence_engine_detail::sameKeys (events, capturedEvents))
        return false;
    apply (capturing, events);
    return true;
}

EventMapping EventSequenceLiveMappingEngine::groupMapping() const
{
    EventMapping result;
    for (const auto& command : mapping.getCommands())
        result.addCommand (command);
    for (const auto& event : capturedEvents)
        result.addEvent (std::unique_ptr<Event> (event->clone()));
    result.setFeedback (mapping.hasFeedback());
    return result;
}

void EventSequenceLiveMappingEngine::removeOwnAssignment()
{
    if (! capturedEvents.empty())
        mappingSet.removeEvent (mapping, position);
    capturedEvents.clear();
    ownInsertion.clear();
    conflicts.clear();
}

void EventSequenceLiveMappingEngine::apply (bool capturing, const EventMapping::EventList& events)
{
    removeOwnAssignment();
    // With no preset selected capturedEvents stays empty, so the same non-empty list counts as a
    // change again on the next call.
    if (! capturing || ! adapter.getSelectedPreset (groupPreset))
        return;

    capturedEvents = sequence_engine_detail::cloneEvents (events);
    for (const auto& event : capturedEvents)
    {
        std::vector<EventMapping> found;
        std::vector<int32_t> positions;
        mappingSet.findMappings (*event, found, positions);
        for (size_t i = 0; i < found.size(); ++i)
        {
            Conflict conflict { std::move (found[i]), {}, {}, positions[i] };
            mappingSet.getPreset (conflict.mapping, conflict.position, conflict.preset);
            // A mapping that shares two events with the group can be found once for each, but is
            // listed once.
            if (std::find (conflicts.begin(), conflicts.end(), conflict) == conflicts.end())
                conflicts.push_back (std::move (conflict));
        }
    }

    const auto own = groupMapping();
    // The index is worked out before the group is added: with 3 events on the target and position
    // -1 it is 3, while counting afterwards would give 4.
    ownInsertion = { own.getFirstCommand(), insertionIndexFor (mappingSet, own, position) };
    mappingSet.addMapping (own, groupPreset, position);
    mappingSet.setEventName (own, position, name);
}

bool EventSequenceLiveMappingEngine::confirmConflicts()
{
    if (conflicts.empty())
        return true;

    // The window takes no events while the question is open, so the group being asked about does
    // not change under it.
    adapter.setCapturing (false);

    auto& centre = mappingSet.getControlCenter();
    juce::StringArray texts;
    for (const auto& conflict : conflicts)
        texts.addIfNotAlreadyThere (centre.getControlText (conflict.mapping.getFirstCommand().getAddress()));
    const auto list = formatConflictList (texts);

    // One record or several decides the wording, however many targets they name.
    const auto message = conflicts.size() == 1
                           ? TRANS ("One event is already assigned to ") + list + "\n\n"
                                 + TRANS ("Do you still want to add or re-assign it to this group?")
                           : TRANS ("Some events are already assigned to ") + list + "\n\n"
                                 + TRANS ("Do you still want to add or re-assign them to this group?");
    const auto answer = dialogs->askAddOrReassign (TRANS ("Change event mapping"), message, TRANS ("Add"), TRANS ("Re-assign"),
                                                   TRANS ("Cancel"));
    adapter.setCapturing (true);

    if (answer == LearnDialogs::SharedAnswer::cancel)
        return false;
    if (answer == LearnDialogs::SharedAnswer::reassign)
    {
        // The found entries point into conflicts, which is therefore cleared only after the
        // removal.
        std::vector<FoundAssignment> found;
        for (const auto& conflict : conflicts)
            found.push_back ({ &conflict.mapping, conflict.position });
        removeFoundAssignments (mappingSet, found, ownInsertion);
        conflicts.clear();
    }
    return true;
}

bool EventSequenceLiveMappingEngine::cancel()
{
    removeOwnAssignment();
    if (tookEditedAssignment)
    {
        // currentMapping still holds the target it was read from, so the group returns there even
        // after setInstance moved mapping.
        mappingSet.addMapping (currentMapping, presetInstance, position);
        mappingSet.setEventName (currentMapping, position, initialName);
    }
    return true;
}

void EventSequenceLiveMappingEngine::setInstance (uint8_t instance)
{
    // The group leaves the old target before the target moves.
    removeOwnAssignment();
    for (auto& command : mapping.getCommands())
    {
        // The address is changed in a copy, so it has to be written back to the command.
        auto address = command.getAddress();
        address.setInstance (ControlInstance (instance));
        command.setAddress (address);
    }
}

void EventSequenceLiveMappingEngine::setName (const juce::String& text)
{
    if (capturedEvents.empty())
        return;
    name = text;
    mappingSet.setEventName (mapping, position, name);
}

void EventSequenceLiveMappingEngine::presetChanged()
{
    mapping::PresetInstance preset;
    // Without a group nothing is stored here; apply reads the selected preset itself when events
    // arrive.
    if (! capturedEvents.empty() && adapter.getSelectedPreset (preset))
    {
        groupPreset = preset;
        mappingSet.setPreset (mapping, position, groupPreset);
    }
}
} // namespace control
