#pragma once

#include "control/learn/FoundAssignments.h"
#include "control/learn/LearnDialogs.h"
#include "control/learn/SingleEventLiveMappingEngineAdapter.h"
#include "control/mappings/EventMappingSet.h"
#include "foundation/core/TimerSource.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace control
{
/** Learns one controller event for one target by example: every event the live
    mapper hands over is assigned to the target at once, with the preset the
    learn window shows, replacing the event learned before.

    The engine works only through the assignment operations of the mapping set,
    and changes the set as it goes; there is no commit when the window closes.
    `cancel` undoes what the engine did itself: its own assignment, the
    assignments it took away from other targets, and the edited assignment at
    `position`, which counts as the engine's own from `start` on.

    Events that come within 500 ms of the last handled one are held back, the
    latest replacing the earlier, and handled 500 ms after the first held one
    arrived (a key press and its release, a knob sending a burst).

    An event already assigned elsewhere is a conflict. A set whose events drive
    one command each (`allowsSharedEvents` false, the keyboard) loses it from the
    other targets at once; `confirmConflicts` asks whether to keep it so. A set
    that shares events leaves them and asks whether to add or re-assign.

    Owned by its live mapper, which is a change listener: a change message (sent
    asynchronously) means the captured event changed. Message thread only: the
    events, the debounce timer (a `core::PumpedTimer`), the questions. */
class SingleEventLiveMappingEngine : private core::PumpedTimer,
                                     public juce::ChangeBroadcaster
{
public:
    static constexpr int debounceMs = 500;

    /** The adapter and the set are not owned and outlive the engine. `target`
        names the target command(s); `position` is the index of the assignment to
        edit among the target's events, negative for a new one. */
    SingleEventLiveMappingEngine (SingleEventLiveMappingEngineAdapter& adapter, EventMappingSet& set, const EventMapping& target,
                                  int32_t position);
    ~SingleEventLiveMappingEngine() override;

    /** Called once the window exists: an edited assignment becomes the engine's
        own and its preset is shown. */
    void start();

    /** Every event that reaches the live mapper; the engine keeps a clone. */
    void onEventReceived (const Event& event);

    /** The window's accept button: true when the window may close, after asking
        about conflicts when there are any. */
    bool confirmConflicts();
    /** The window's cancel button: puts every assignment back as it was. Always true. */
    bool cancel();
    /** Takes the learned event away from the other targets it drives. */
    void removeConflicts();
    /** Moves the target, and the learned event with it, to another instance of
        the target's family. */
    void setInstance (uint8_t instance);
    /** The free name stored with the assignment. */
    void setName (const juce::String& text);
    /** The window's preset or its options changed: the assignment takes them. */
    void presetChanged();

    /** A clone of the last accepted event, or null. */
    std::unique_ptr<Event> getCapturedEvent() const;
    /** A clone of the event of the edited assignment; null for a new one. */
    std::unique_ptr<Event> getInitialEvent() const;
    const EventMapping& getMapping() const noexcept { return mapping; }
    const juce::String& getName() const noexcept { return name; }
    mapping::PresetListModel* getPresetSelector() { return adapter.getSelector(); }
    EventMappingSet& getMappingSet() const noexcept { return mappingSet; }
    int32_t getPosition() const noexcept { return position; }
    /** Whether an event is assigned by the engine now. */
    bool hasAssignedEvent() const noexcept { return assignedEvent != nullptr; }
    int getNumConflicts() const noexcept { return (int) conflicts.size(); }

    /** Where the questions go; the alert windows unless a test answers. */
    void setDialogs (LearnDialogs& newDialogs) noexcept { dialogs = &newDialogs; }

private:
    void timerCallback() override;
    void handleEvent (std::unique_ptr<Event> event);
    void apply();
    /** Steps shared by apply and cancel: the engine's own assignment leaves the
        set and the assignments it took away come back. */
    void restoreAssignments();
    void clearConflicts();
    /** A mapping of the event to the target, carrying the target's feedback flag. */
    EventMapping mappingOf (const Event& event) const;
    uint32_t now() const;

    SingleEventLiveMappingEngineAdapter& adapter;
    EventMappingSet& mappingSet;
    LearnDialogs* dialogs = &LearnDialogs::getAlerts();

    std::unique_ptr<Event> capturedEvent, assignedEvent, pendingEvent;
    EventMapping mapping;
    juce::String name;
    const int32_t position;
    EventMapping currentMapping;
    mapping::PresetInstance presetInstance;
    juce::String initialName;

    std::vector<EventMapping> conflicts;
    std::vector<int32_t> conflictPositions;
    std::vector<mapping::PresetInstance> conflictPresets;
    juce::StringArray conflictNames;
    OwnInsertion ownInsertion;

    bool tookEditedAssignment = false;
    bool listening = true;
    bool handledAnEvent = false;
    uint32_t lastEventTime = 0;

    JUCE_DECLARE_NON_COPYABLE (SingleEventLiveMappingEngine)
};
} // namespace control
