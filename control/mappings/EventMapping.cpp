/*
 * Copies, compares and queries an assignment's events and commands. The events are held by
 * pointer, so copying clones them and equality goes by their keys rather than their addresses.
 * Queries about the target look at the first command and check for an empty list first.
 */
#include "control/mappings/EventMapping.h"

#include "control/centre/ControlCenter.h"

namespace control
{
EventMapping::EventMapping (const EventMapping& other) : commands (other.commands), feedback (other.feedback)
{
    events.reserve (other.events.size());
    for (const auto& event : other.events)
        events.emplace_back (event->clone());
}

EventMapping& EventMapping::operator= (const EventMapping& other)
{
    if (this != &other)
    {
        // All cloning happens in the temporary, so an exception there leaves this mapping as it
        // was. The move then selects the defaulted move assignment, not this operator again.
        EventMapping copy (other);
        *this = std::move (copy);
    }
    return *this;
}

void EventMapping::addEvent (std::unique_ptr<Event> event)
{
    jassert (event != nullptr);
    if (event != nullptr)
        events.push_back (std::move (event));
}

void EventMapping::clear()
{
    events.clear();
    commands.clear();
    feedback = 0;
}

bool EventMapping::isResolved (ControlCenter& centre) const
{
    return ! commands.empty() && centre.getControlDisplayName (commands.front().getAddress()).isNotEmpty();
}

bool EventMapping::targetsModifier() const noexcept
{
    return ! commands.empty() && commands.front().getAddress().getSpace() == ControlAddress::Modifier;
}

bool EventMapping::getTargetFlag (ControlCenter& centre) const
{
    ControlDescription description;
    return ! commands.empty() && centre.findControlDescription (commands.front().getAddress(), description) && description.learnLive;
}

juce::String EventMapping::getTargetText (ControlCenter& centre) const
{
    return commands.empty() ? juce::String() : centre.getControlText (commands.front().getAddress());
}

bool EventMapping::operator< (const EventMapping& other) const
{
    // The count decides before any address does: a mapping with one command sorts before one with
    // two, whatever their targets. Two mappings without commands are equivalent.
    if (commands.size() != other.commands.size())
        return commands.size() < other.commands.size();
    if (commands.empty())
        return false;
    return commands.front() < other.commands.front();
}

bool EventMapping::operator== (const EventMapping& other) const
{
    // Equal sizes are established here, so the loop can index both event lists.
    if (commands != other.commands || events.size() != other.events.size())
        return false;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i]->getKey() != other.events[i]->getKey())
            return false;
    return true;
}
} // namespace control
