#pragma once

#include "control/addresses/IdParts.h"
#include "control/events/Event.h"
#include "control/modifiers/ModifierCondition.h"
#include "foundation/core/RealtimeChecks.h"

#include <atomic>
#include <memory>
#include <vector>

namespace control
{
class ControlValue;
class EventMapping;

/** Attaches the modifier condition in force to each incoming controller event
    before it reaches an input mapping set, so the set can match it against the
    condition of each assignment. A release carries the condition that was in
    force at its press, even when the modifiers changed in between; a press made
    while no modifier was active is not remembered, so its release gets the
    condition in force at the release. The events of the assignments that drive
    modifiers are excluded: a modifier's own key is never modified.

    Each controller kind says which of its events are presses and releases and
    how an event keeps its condition (for MIDI: note on and note off).

    Threads: `decorate` runs on the one thread that delivers the events (a MIDI
    input thread) and only it touches the memory of held presses. The owner
    changes the condition, the enabled flag and the excluded events from other
    threads (modifier changes arrive on the thread of the command that made
    them, the rest on the message thread): the condition and the flag are
    atomics, the excluded events are guarded by a small lock. */
class EventModifierDecorator
{
public:
    EventModifierDecorator() = default;
    virtual ~EventModifierDecorator();

    EventModifierDecorator (const EventModifierDecorator&) = delete;
    EventModifierDecorator& operator= (const EventModifierDecorator&) = delete;

    /** The event is a press or a release. */
    virtual bool isPressOrRelease (const Event& event) const = 0;
    virtual bool isPress (const Event& event) const = 0;
    virtual bool isRelease (const Event& event) const = 0;
    /** Stores the condition in the event. */
    virtual void applyCondition (Event& event, const ModifierCondition& condition) const = 0;

    /** Switched off while a learn window of the controller is open. */
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled.load(); }

    /** Replaces the excluded events by clones of the mapping's events. */
    void setExcludedEvents (const EventMapping& mapping);

    /** Sets a logic channel's bit of the condition; nothing for a channel the
        layout does not make a logic one. */
    void setLogicModifier (Channel<Mod> channel, bool on);
    /** Sets a selector channel's value (0 to 7) in the condition; nothing for a
        channel the layout does not make a selector or a value out of range. */
    void setSelectorModifier (Channel<Mod> channel, int value);
    /** Follows a modifier change the control centre reports: a logic value sets
        the channel's bit, an integer (or modifier-number) value its selector;
        other values change nothing. */
    void modifierChanged (Channel<Mod> channel, const ControlValue& value);
    ModifierCondition getCondition() const noexcept { return ModifierCondition (condition.load()); }

    /** Attaches the condition to the event (see the class comment); false, with
        the event untouched, when it gets none. Delivering thread only. */
    bool decorate (Event& event);

    /** How many presses wait for their release (delivering thread). */
    int getNumHeldPresses() const noexcept { return (int) heldPresses.size(); }

private:
    struct HeldPress
    {
        std::unique_ptr<Event> event;
        ModifierCondition condition;
    };

    bool isExcluded (int32_t key) const;
    template <typename Change>
    void changeCondition (Change&& change);

    std::atomic<bool> enabled { true };
    mutable core::CheckedMutex excludedLock;
    std::vector<std::unique_ptr<Event>> excludedEvents;
    std::atomic<uint32_t> condition { 0 };
    std::vector<HeldPress> heldPresses;
};
} // namespace control
