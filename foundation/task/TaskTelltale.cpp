/*
 * Keeps a map from each watched task to its text and tells listeners when the map may have
 * changed. Tasks come in through `taskCreated` and go out through `forget`, which the finish,
 * cancel and delete callbacks share. The state number is separate from the map and has its own
 * callback.
 */
#include "foundation/task/TaskTelltale.h"

#include <algorithm>

namespace task
{
TaskTelltale::~TaskTelltale()
{
    // The tasks belong to their creators: stop watching them, never delete them.
    auto stillWatched = std::move (watched);
    // A moved-from map is not guaranteed to be empty, so it is cleared before the tasks or
    // listeners are called.
    watched.clear();
    for (auto& entry : stillWatched)
        entry.first->removeListener (this);
    tellChanged();
}

void TaskTelltale::taskCreated (Task* task)
{
    // The text is a snapshot: a later status shows only when the task is handed in again, which
    // overwrites the entry.
    watched[task] = task->getName() + ";" + task->getStatus();
    // One registration per task, however often it is handed in, so the single `removeListener` in
    // `forget` is enough.
    if (! task->isRegistered (this))
        task->addListener (this);
    tellChanged();
}

void TaskTelltale::forget (Task* task)
{
    if (auto found = watched.find (task); found != watched.end())
    {
        task->removeListener (this);
        watched.erase (found);
    }
    // Told also when the task was not watched, so listeners may get a call with nothing changed.
    tellChanged();
}

void TaskTelltale::setState (int newState)
{
    if (newState == state)
        return;
    state = newState;
    // The loop runs over a copy, so a callback may add or remove listeners; such a change takes
    // effect from the next round.
    for (auto* l : std::vector<TaskTelltaleListener*> (listeners))
        l->telltaleStateChanged (this, state);
}

void TaskTelltale::addListener (TaskTelltaleListener* listener)
{
    listeners.push_back (listener);
}

void TaskTelltale::removeListener (TaskTelltaleListener* listener)
{
    if (auto found = std::find (listeners.begin(), listeners.end(), listener); found != listeners.end())
        listeners.erase (found);
}

bool TaskTelltale::getTaskTexts (juce::StringArray& texts) const
{
    for (auto& entry : watched)
        texts.addIfNotAlreadyThere (entry.second);
    return ! texts.isEmpty();
}

void TaskTelltale::tellChanged()
{
    for (auto* l : std::vector<TaskTelltaleListener*> (listeners))
        l->telltaleChanged (this);
}
} // namespace task
