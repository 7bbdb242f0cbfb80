/*
 * Tags controller events with a packed modifier condition. The setters rewrite that word through
 * changeCondition, and decorate reads it once per event, preferring the condition remembered at
 * the press when a matching release arrives. The excluded keys are shared under a lock, while
 * heldPresses has no guard and so belongs to the delivering thread alone.
 */
#include "control/mappings/EventModifierDecorator.h"

#include "control/mappings/EventMapping.h"
#include "control/values/ControlValue.h"

#include <algorithm>
#include <mutex>

namespace control
{
EventModifierDecorator::~EventModifierDecorator() = default;

void EventModifierDecorator::setExcludedEvents (const EventMapping& mapping)
{
    // Cloning happens before the lock is taken. The guard is also destroyed before this vector, so
    // the old events swapped into it are freed after unlocking, and a delivering thread waits only
    // for the swap.
    std::vector<std::unique_ptr<Event>> clones;
    clones.reserve (mapping.getEvents().size());
    for (const auto& event : mapping.getEvents())
        clones.emplace_back (event->clone());

    const std::lock_guard<core::CheckedMutex> lock (excludedLock);
    excludedEvents.swap (clones);
}

bool EventModifierDecorator::isExcluded (int32_t key) const
{
    const std::lock_guard<core::CheckedMutex> lock (excludedLock);
    for (const auto& event : excludedEvents)
        if (event->getKey() == key)
            return true;
    return false;
}

template <typename Change>
void EventModifierDecorator::changeCondition (Change&& change)
{
    // Changes may come from several threads at once; each applies to the latest word.
    auto word = condition.load();
    for (;;)
    {
        ModifierCondition changed (word);
        if (! change (changed))
            return;
        // A failed exchange reloads word with the current value, and the change is applied again
        // to that. The callback may therefore run several times and must do nothing but edit its
        // argument.
        if (condition.compare_exchange_weak (word, changed.getWord()))
            return;
    }
}

void EventModifierDecorator::setLogicModifier (Channel<Mod> channel, bool on)
{
    changeCondition ([&] (ModifierCondition& c) { return c.setLogic (channel.getValue(), on); });
}

void EventModifierDecorator::setSelectorModifier (Channel<Mod> channel, int value)
{
    changeCondition ([&] (ModifierCondition& c) { return c.setSelector (channel.getValue(), value); });
}

void EventModifierDecorator::modifierChanged (Channel<Mod> channel, const ControlValue& value)
{
    if (value.isLogic())
        setLogicModifier (channel, value.getLogic());
    else if (value.isInteger())
        setSelectorModifier (channel, value.getInteger());
    else if (value.isModifier())
        setSelectorModifier (channel, value.getModifier());
}

bool EventModifierDecorator::decorate (Event& event)
{
    if (! enabled.load() || isExcluded (event.getKey()))
        return false;

    const ModifierCondition inForce (condition.load());
    if (isPressOrRelease (event))
    {
        if (isRelease (event))
        {
            const auto key = event.getKey();
            // Matching is by key: a press under condition 0x1 whose modifier is then let go still
            // gets 0x1 on its release, although inForce is now empty.
            const auto held = std::find_if (heldPresses.begin(), heldPresses.end(),
                                            [key] (const HeldPress& press) { return press.event->getKey() == key; });
            if (held != heldPresses.end())
            {
                applyCondition (event, held->condition);
                heldPresses.erase (held);
                return true;
            }
        }
        else if (isPress (event) && ! inForce.isEmpty())
        {
            heldPresses.push_back ({ std::unique_ptr<Event> (event.clone()), inForce });
        }
    }

    // A release with no remembered press also ends up here and is treated like any other event.
    if (inForce.isEmpty())
        return false;
    applyCondition (event, inForce);
    return true;
}
} // namespace control
