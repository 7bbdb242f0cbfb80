/*
 * Keeps notifiers in a queue that shares their ownership, with maps of plain pointers beside it
 * for lookup by name and by notifier. Listeners are remembered per name apart from the notifiers,
 * so either side may arrive first: whichever comes second makes the connection. A change to the
 * queue has to be carried into the maps, because membership is read from the positions and not
 * from the queue.
 */
#include "framework/program/ProgramRegistry.h"

#include <algorithm>

namespace program
{
ProgramRegistry::~ProgramRegistry()
{
    // The maps go first because they hold plain pointers into what the queue keeps alive. Popping
    // from the back gives the last-to-first release, an order that clearing the deque would not
    // promise.
    listenersOfName.clear();
    notifierOfName.clear();
    nameOfNotifier.clear();
    positions.clear();
    while (! queue.empty())
        queue.pop_back();
}

void ProgramRegistry::add (const juce::String& name, const core::Ref<RegisteredFocusNotifier>& notifier)
{
    if (notifier == nullptr || contains (notifier.get()))
        return;

    queue.push_back (notifier);
    nameOfNotifier[notifier.get()] = name;
    notifierOfName[name] = notifier.get();
    // The index is taken after the push, so the first notifier gets 0.
    positions[notifier.get()] = queue.size() - 1;

    if (auto waiting = listenersOfName.find (name); waiting != listenersOfName.end())
        for (auto* listener : waiting->second)
            notifier->addListener (listener);
}

void ProgramRegistry::addListener (const juce::String& name, trelm::FocusListener* listener)
{
    // Remembered even when a notifier exists already, so that a later one under this name gets the
    // listener too.
    listenersOfName[name].push_back (listener);
    if (auto* notifier = getNotifier (name))
        notifier->addListener (listener);
}

void ProgramRegistry::removeListener (const juce::String& name, trelm::FocusListener* listener)
{
    if (auto waiting = listenersOfName.find (name); waiting != listenersOfName.end())
    {
        auto& list = waiting->second;
        // Takes out one entry only; a listener added twice for the name stays in the list once.
        if (auto found = std::find (list.begin(), list.end(), listener); found != list.end())
            list.erase (found);
    }
    if (auto* notifier = getNotifier (name))
        notifier->removeListener (listener);
}

bool ProgramRegistry::contains (const RegisteredFocusNotifier* notifier) const
{
    return positions.count (notifier) != 0;
}

void ProgramRegistry::remove (const juce::String& name, const RegisteredFocusNotifier* notifier)
{
    if (queue.empty() || ! contains (notifier))
        return;

    // Keep the notifier alive until its listeners are gone: the queue may hold the last reference.
    const core::Ref<RegisteredFocusNotifier> keep (queue[positions[notifier]]);

    if (auto recorded = nameOfNotifier.find (notifier); recorded != nameOfNotifier.end())
    {
        // The name may belong to a newer notifier by now: with A and then B added under one name,
        // removing A must leave the name pointing to B.
        if (auto named = notifierOfName.find (recorded->second); named != notifierOfName.end() && named->second == notifier)
            notifierOfName.erase (named);
        nameOfNotifier.erase (recorded);
    }
    // Erasing shifts the later entries down: of three notifiers, removing index 1 moves the one at
    // 2 to 1, so the positions are rebuilt before anything reads them again.
    queue.erase (queue.begin() + (std::ptrdiff_t) positions[notifier]);
    recomputePositions();

    if (auto waiting = listenersOfName.find (name); waiting != listenersOfName.end())
        for (auto* listener : waiting->second)
            keep->removeListener (listener);
}

RegisteredFocusNotifier* ProgramRegistry::getNotifier (const juce::String& name) const
{
    const auto found = notifierOfName.find (name);
    return found != notifierOfName.end() ? found->second : nullptr;
}

void ProgramRegistry::recomputePositions()
{
    positions.clear();
    for (size_t i = 0; i < queue.size(); ++i)
        positions[queue[i].get()] = i;
}
} // namespace program
