/*
 * Mirrors each change the wrapped task reports into this task through Task's setters, which tell
 * this task's own listeners.
 */
#include "foundation/task/DecoratedTask.h"

namespace task
{
// `w` must not be null: its name is read here.
DecoratedTask::DecoratedTask (Task* w) : Task (w->getName()), wrapped (w) {}

// The wrapped task goes with its decorator (unless someone else still counts it).
DecoratedTask::~DecoratedTask() = default;

void DecoratedTask::taskDescriptionChanged (Task*)
{
    setDescription (wrapped->getDescription(), true);
}

void DecoratedTask::taskStatusChanged (Task*)
{
    setStatus (wrapped->getStatus(), true);
}

void DecoratedTask::taskProgressChanged (Task*, float percent)
{
    setProgress (percent, true);
}

void DecoratedTask::taskValueChanged (Task*, const trelm::Id& id)
{
    setValue (id, wrappedValue (id), true);
}

trelm::Value DecoratedTask::wrappedValue (const trelm::Id& id) const
{
    trelm::Value value;
    // An unknown id leaves `value` as it was constructed.
    wrapped->getValue (id, value);
    return value;
}
} // namespace task
