/*
 * Assigns each accepted event to the target at once and keeps enough state to take it back. An
 * event goes from onEventReceived, directly or by way of the timer, to handleEvent, which filters
 * it and calls apply. apply begins with restoreAssignments, so conflicts are looked up in a set
 * without the engine's own assignment. capturedEvent is the event last taken, assignedEvent the
 * one the set holds for the engine; setName and presetChanged touch the set only while
 * assignedEvent is not null. When an existing assignment is edited, start has to run before events
 * come in.
 */
#include "control/learn/SingleEventLiveMappingEngine.h"

#include "control/centre/ControlCenter.h"

#include <algorithm>
#include <numeric>

namespace control
{
SingleEventLiveMappingEngine::SingleEventLiveMappingEngine (SingleEventLiveMappingEngineAdapter& adapterToUse, EventMappingSet& set,
                                                            const EventMapping& target, int32_t positionToEdit)
    : adapter (adapterToUse), mappingSet (set), mapping (target), position (positionToEdit)
{
    if (position >= 0 && position < mappingSet.getNumEvents (mapping))
    {
        mappingSet.getEventMapping (mapping, position, currentMapping);
        if (currentMapping.getNumEvents() == 1)
        {
            capturedEvent.reset (currentMapping.getEvent()->clone());
            initialName = mappingSet.getEventName (currentMapping, position);
        }
    }
    name = initialName;
}

SingleEventLiveMappingEngine::~SingleEventLiveMappingEngine()
{
    stopTimerForGood();
}

void SingleEventLiveMappingEngine::start()
{
    if (position < 0)
        return;

    mappingSet.getEventMapping (mapping, position, currentMapping);
    mappingSet.getPreset (currentMapping, position, presetInstance);
    // Filling assignedEvent makes the next restoreAssignments remove the edited assignment, so a
    // learned event takes its place instead of joining it. An assignment with several events is
    // left alone.
    if (currentMapping.getNumEvents() == 1)
    {
        name = mappingSet.getEventName (currentMapping, position);
        assignedEvent.reset (currentMapping.getEvent()->clone());
        ownInsertion = { currentMapping.getFirstCommand(), position };
        tookEditedAssignment = true;
        adapter.showPreset (currentMapping, presetInstance);
    }
}

// The double goes through int64_t because converting one beyond the uint32_t range directly is
// undefined, while int64_t to uint32_t keeps the low 32 bits: 4294967301 becomes 5.
uint32_t SingleEventLiveMappingEngine::now() const
{
    // The 32-bit millisecond counter wraps after 49 days; differences are taken signed.
    return (uint32_t) (int64_t) getMillisecondCounterHiRes();
}

void SingleEventLiveMappingEngine::onEventReceived (const Event& event)
{
    if (! listening)
        return;

    // With the last event at 4294967290 and the counter now at 10, the difference is 16, so the
    // event is held. handledAnEvent lets the first event through whatever the counter reads, as
    // lastEventTime starts at 0.
    if (handledAnEvent && (int32_t) (now() - lastEventTime) < debounceMs)
    {
        pendingEvent.reset (event.clone());
        // A running timer is not restarted, so a steady burst cannot put the handling off. After
        // an event at 0, ones at 100 and 200 leave the timer due at 600 with the second; another
        // at 550 stops it and is handled at once.
        if (! isTimerRunning())
            startTimer (debounceMs);
        return;
    }

    stopTimer();
    pendingEvent.reset();
    handleEvent (std::unique_ptr<Event> (event.clone()));
}

void SingleEventLiveMappingEngine::timerCallback()
{
    stopTimer();
    if (pendingEvent != nullptr)
        handleEvent (std::move (pendingEvent));
}

void SingleEventLiveMappingEngine::handleEvent (std::unique_ptr<Event> event)
{
    lastEventTime = now();
    handledAnEvent = true;

    // listening is tested again because the timer can fire while a question is open. In a set
    // without shared events an event that drives a modifier is refused unless the target is a
    // modifier itself, since apply would take it away from there.
    const bool accepted = listening
                       && (mapping.targetsModifier() || mappingSet.allowsSharedEvents() || ! mappingSet.drivesModifier (*event));
    if (! accepted)
        return;

    capturedEvent = std::move (event);
    if (assignedEvent != nullptr && assignedEvent->getKey() == capturedEvent->getKey())
        return;

    apply();
    sendChangeMessage();
}

EventMapping SingleEventLiveMappingEngine::mappingOf (const Event& event) const
{
    EventMapping result;
    for (const auto& command : mapping.getCommands())
        result.addCommand (command);
    result.addEvent (std::unique_ptr<Event> (event.clone()));
    result.setFeedback (mapping.hasFeedback());
    return result;
}

void SingleEventLiveMappingEngine::clearConflicts()
{
    conflicts.clear();
    conflictPositions.clear();
    conflictPresets.clear();
    conflictNames.clear();
}

void SingleEventLiveMappingEngine::restoreAssignments()
{
    if (assignedEvent != nullptr)
        mappingSet.removeEvent (mappingOf (*assignedEvent), position);
    assignedEvent.reset();
    ownInsertion.clear();

    if (! mappingSet.allowsSharedEvents())
    {
        // Put back from the first position to the last, so each lands where it was.
        std::vector<size_t> order (conflicts.size());
        std::iota (order.begin(), order.end(), size_t { 0 });
        std::stable_sort (order.begin(), order.end(), [this] (size_t a, size_t b) { return conflictPositions[a] < conflictPositions[b]; });
        for (auto i : order)
        {
            mappingSet.addMapping (conflicts[i], conflictPresets[i], conflictPositions[i]);
            mappingSet.setEventName (conflicts[i], conflictPositions[i], conflictNames[(int) i]);
        }
    }
    clearConflicts();
}

void SingleEventLiveMappingEngine::apply()
{
    restoreAssignments();

    if (capturedEvent != nullptr)
    {
        if (mappingSet.findMappings (*capturedEvent, conflicts, conflictPositions))
        {
            // Presets and names have to be read before removeAllOf, after which the positions no
            // longer point at these assignments.
            for (size_t i = 0; i < conflicts.size(); ++i)
            {
                mapping::PresetInstance preset;
                mappingSet.getPreset (conflicts[i], conflictPositions[i], preset);
                conflictPresets.push_back (preset);
                conflictNames.add (mappingSet.getEventName (conflicts[i], conflictPositions[i]));
            }
            if (! mappingSet.allowsSharedEvents())
                mappingSet.removeAllOf (*capturedEvent);
        }
        adapter.eventCaptured (*capturedEvent);
        if (adapter.hasPreferredPreset())
            adapter.selectPreferredPreset();
    }

    mapping::PresetInstance preset;
    if (capturedEvent != nullptr && adapter.getSelectedPreset (preset))
    {
        const auto own = mappingOf (*capturedEvent);
        ownInsertion = { own.getFirstCommand(), insertionIndexFor (mappingSet, own, position) };
        mappingSet.addMapping (own, preset, position);
        mappingSet.setEventName (own, position, name);
        assignedEvent.reset (capturedEvent->clone());
    }
}

bool SingleEventLiveMappingEngine::confirmConflicts()
{
    if (conflicts.empty())
        return true;

    auto& centre = mappingSet.getControlCenter();
    const auto title = TRANS ("Change event mapping");
    const auto opening = TRANS ("This event is already assigned to") + " ";

    if (mappingSet.allowsSharedEvents())
    {
        // Events that arrive during the question are dropped; handling one would rebuild the
        // conflicts the user is being asked about.
        listening = false;
        juce::StringArray texts;
        for (const auto& conflict : conflicts)
            texts.add (conflict.getTargetText (centre));
        const auto message = opening + formatConflictList (texts) + "\n\n" + TRANS ("Do you want to add or re-assign to this command?");
        const auto answer = dialogs->askAddOrReassign (title, message, TRANS ("Add"), TRANS ("Re-assign"), TRANS ("Cancel"));
        listening = true;

        if (answer == LearnDialogs::SharedAnswer::cancel)
            return false;
        if (answer == LearnDialogs::SharedAnswer::reassign)
            removeConflicts();
        return true;
    }

    const auto message = opening + "\"" + conflicts.front().getTargetText (centre) + "\"\n\n"
                       + TRANS ("Do you still want to re-assign it to this command?");
    return dialogs->askAssign (title, message, TRANS ("Assign"), TRANS ("Cancel"));
}

void SingleEventLiveMappingEngine::removeConflicts()
{
    // These entries point into conflicts, so clearConflicts may run only after the removal.
    // ownInsertion goes along because the positions were recorded before the engine's own
    // assignment went in, which can shift later ones on the same target.
    std::vector<FoundAssignment> found;
    for (size_t i = 0; i < conflicts.size(); ++i)
        found.push_back ({ &conflicts[i], conflictPositions[i] });
    removeFoundAssignments (mappingSet, found, ownInsertion);
    clearConflicts();
}

bool SingleEventLiveMappingEngine::cancel()
{
    stopTimer();
    pendingEvent.reset();
    // The edited assignment returns last because conflict positions were counted without it. In a
    // set without shared events, editing x at 0 in x, 5 and learning 5 records 5 at 0; on cancel 5
    // goes to 0, then x to 0, which gives x, 5 again.
    restoreAssignments();
    // Only an assignment the engine made its own was taken out of the set.
    if (tookEditedAssignment)
    {
        mappingSet.addMapping (currentMapping, presetInstance, position);
        mappingSet.setEventName (currentMapping, position, initialName);
    }
    return true;
}

void SingleEventLiveMappingEngine::setInstance (uint8_t instance)
{
    // The engine's own assignment leaves the old target before the target moves.
    restoreAssignments();
    // Only mapping moves; currentMapping keeps the original address, so cancel still puts the
    // edited assignment back where it was.
    for (auto& command : mapping.getCommands())
    {
        auto address = command.getAddress();
        address.setInstance (ControlInstance (instance));
        command.setAddress (address);
    }
    apply();
}

void SingleEventLiveMappingEngine::setName (const juce::String& text)
{
    name = text;
    if (assignedEvent != nullptr)
        mappingSet.setEventName (mappingOf (*assignedEvent), position, name);
}

void SingleEventLiveMappingEngine::presetChanged()
{
    mapping::PresetInstance preset;
    if (assignedEvent != nullptr && adapter.getSelectedPreset (preset))
        mappingSet.setPreset (mappingOf (*assignedEvent), position, preset);
}

std::unique_ptr<Event> SingleEventLiveMappingEngine::getCapturedEvent() const
{
    return std::unique_ptr<Event> (capturedEvent != nullptr ? capturedEvent->clone() : nullptr);
}

std::unique_ptr<Event> SingleEventLiveMappingEngine::getInitialEvent() const
{
    return std::unique_ptr<Event> (currentMapping.getEvent() != nullptr ? currentMapping.getEvent()->clone() : nullptr);
}
} // namespace control
