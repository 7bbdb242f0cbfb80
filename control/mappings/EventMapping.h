#pragma once

#include "control/events/Event.h"
#include "control/values/ControlCommand.h"

#include <memory>
#include <vector>

namespace control
{
class ControlCenter;

/** One assignment as mapping sets, learn mode and the mapping editors exchange
    it: the controller events (owned; copying a mapping clones them), the target
    commands and whether the controller has feedback for it. A mapping made for
    one assignment holds one event, or the events of one group; the first command
    is the target the assignment operations work on.

    Ordering (`operator<`, for ordered containers of mappings): fewer commands
    first, then by the first command. Events and the feedback flag take no part,
    so two mappings with the same first command and as many commands are
    equivalent. Equality (`operator==`) is stricter: the same event keys in the
    same order and the same commands.

    A value; one thread at a time. The first-command and first-event queries
    answer the default command and null for an empty list. */
class EventMapping
{
public:
    using EventList = std::vector<std::unique_ptr<Event>>;

    EventMapping() = default;
    EventMapping (const EventMapping& other);
    EventMapping& operator= (const EventMapping& other);
    EventMapping (EventMapping&&) noexcept = default;
    EventMapping& operator= (EventMapping&&) noexcept = default;
    ~EventMapping() = default;

    void addCommand (const ControlCommand& command) { commands.push_back (command); }
    void addEvent (std::unique_ptr<Event> event);
    /** Deletes the events, empties both lists and clears the flag. */
    void clear();

    int getNumEvents() const noexcept { return (int) events.size(); }
    /** The first event, still owned by the mapping. */
    Event* getEvent() const noexcept { return events.empty() ? nullptr : events.front().get(); }
    const EventList& getEvents() const noexcept { return events; }

    int getNumCommands() const noexcept { return (int) commands.size(); }
    ControlCommand getFirstCommand() const { return commands.empty() ? ControlCommand() : commands.front(); }
    const std::vector<ControlCommand>& getCommands() const noexcept { return commands; }
    std::vector<ControlCommand>& getCommands() noexcept { return commands; }

    bool hasFeedback() const noexcept { return feedback != 0; }
    void setFeedback (bool controllerHasFeedback) noexcept { feedback = controllerHasFeedback ? 1 : 0; }

    /** The control centre gives the first target a context: a target of a context
        is mapped together with every control of that context. */
    bool isResolved (ControlCenter& centre) const;
    /** The first target is a modifier channel. */
    bool targetsModifier() const noexcept;
    /** Whether the first target keeps reacting while it is learned (its
        description's learnLive flag); false for a control the centre does not know. */
    bool getTargetFlag (ControlCenter& centre) const;
    /** The control centre's text for the first target. */
    juce::String getTargetText (ControlCenter& centre) const;

    bool operator< (const EventMapping& other) const;
    bool operator== (const EventMapping& other) const;
    bool operator!= (const EventMapping& other) const { return ! operator== (other); }

private:
    EventList events;
    std::vector<ControlCommand> commands;
    uint8_t feedback = 0;
};
} // namespace control
