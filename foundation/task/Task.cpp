/*
 * Holds a task's state and reports changes to its listeners. A setter stores the new text,
 * progress or value and notifies only if something changed and the caller asked for it; otherwise
 * the change is kept silently. `execute` resets the run state and hands over to `run`, and
 * `setFinished` or `setCancelled` closes the run. Texts and values are guarded by `lock`, while
 * progress and the flags are accessed atomically without it.
 */
#include "foundation/task/Task.h"

#include "foundation/core/Atomics.h"

#include <atomic>
#include <cmath>

namespace task
{
namespace
{
template <void (TaskListener::*operation) (Task*)>
using Call = core::NullaryNotification<Task, TaskListener, operation>;

using ProgressCall = core::UnaryNotification<Task, TaskListener, float, &TaskListener::taskProgressChanged>;
using ValueCall = core::UnaryNotification<Task, TaskListener, const trelm::Id&, &TaskListener::taskValueChanged>;
} // namespace

Task::Task (const juce::String& n) : name (n), description (n), status (n) {}

Task::~Task()
{
    Call<&TaskListener::taskDeleted> call;
    // The subclass part is already destroyed here, so a listener can rely only on what Task itself
    // holds.
    notify (this, call);
}

juce::String Task::getStatus() const
{
    const juce::ScopedLock guard (lock);
    return status;
}

juce::String Task::getDescription() const
{
    const juce::ScopedLock guard (lock);
    return description;
}

void Task::setStatus (const juce::String& text, bool notify)
{
    {
        const juce::ScopedLock guard (lock);
        if (status == text)
            return;
        status = text;
    }
    // Notifies after the lock is released, so a slow listener doesn't hold up getters on other
    // threads.
    if (notify)
        notifyStatusChanged();
}

void Task::setDescription (const juce::String& text, bool notify)
{
    {
        const juce::ScopedLock guard (lock);
        if (description == text)
            return;
        description = text;
    }
    if (notify)
        notifyDescriptionChanged();
}

float Task::getProgress() const noexcept
{
    return std::atomic_ref (const_cast<float&> (progress)).load();
}

void Task::setProgress (float percent, bool notify)
{
    // The exchange stores and fetches the old value in one step, so concurrent setters each
    // compare with the value they really replaced.
    const float previous = core::atomicExchangeFloat (progress, percent);
    const bool changed = std::isnan (previous) || std::isnan (percent) || previous != percent;
    if (changed && notify)
        notifyProgressChanged();
}

void Task::setProgress (int done, int total, bool notify)
{
    // 3 of 4 gives 75. The division is in float, so 0 of 0 gives NaN, which counts as a change
    // every time.
    setProgress ((float) done * 100.0f / (float) total, notify);
}

bool Task::getValue (const trelm::Id& id, trelm::Value& value) const
{
    const juce::ScopedLock guard (lock);
    auto found = values.find (id);
    if (found == values.end())
        return false;
    value = found->second;
    return true;
}

void Task::setValue (const trelm::Id& id, const trelm::Value& value, bool notify)
{
    {
        const juce::ScopedLock guard (lock);
        auto found = values.find (id);
        // An id not stored before counts as a change, whatever its value.
        if (found != values.end() && found->second == value)
            return;
        if (found == values.end())
            values.emplace (id, value);
        else
            found->second = value;
    }
    if (notify)
        notifyValueChanged (id);
}

bool Task::execute (TaskManager* m)
{
    manager = m;
    writeFlag (running, true);
    setProgress (0.0f, false);
    // Old requests are cleared before `run`, or a stop meant for an earlier run would end this
    // one.
    writeFlag (stopRequested, false);
    writeFlag (restartRequested, false);
    return run();
}

bool Task::readFlag (const int32_t& flag) noexcept
{
    auto& cell = const_cast<int32_t&> (flag);
    // Swapping 1 for 1 changes nothing, so this is an atomic read.
    return core::atomicCompareExchange32 (cell, 1, 1) == 1;
}

void Task::writeFlag (int32_t& flag, bool value) noexcept
{
    core::atomicCompareExchange32 (flag, value ? 0 : 1, value ? 1 : 0);
}

bool Task::isRunning() const noexcept { return readFlag (running); }
bool Task::isFinished() const noexcept { return readFlag (finished); }
bool Task::shouldContinue() const noexcept { return ! readFlag (stopRequested); }
bool Task::isRestartRequested() const noexcept { return readFlag (restartRequested); }

void Task::requestStop() noexcept
{
    writeFlag (stopRequested, true);
    // A plain stop withdraws an earlier restart request.
    writeFlag (restartRequested, false);
}

void Task::requestStopAndRestart() noexcept
{
    writeFlag (stopRequested, true);
    writeFlag (restartRequested, true);
}

void Task::setFinished()
{
    // Flags and progress are settled before listeners hear, so in `taskFinished` they already read
    // finished, not running and 100. The progress change gets no notification of its own.
    writeFlag (finished, true);
    writeFlag (running, false);
    setProgress (100.0f, false);
    Call<&TaskListener::taskFinished> call;
    notify (this, call);
}

void Task::setCancelled()
{
    writeFlag (finished, false);
    writeFlag (running, false);
    setProgress (0.0f, false);
    Call<&TaskListener::taskCancelled> call;
    notify (this, call);
}

void Task::notifyStarted()
{
    Call<&TaskListener::taskStarted> call;
    notify (this, call);
}

void Task::notifyDescriptionChanged()
{
    Call<&TaskListener::taskDescriptionChanged> call;
    notify (this, call);
}

void Task::notifyStatusChanged()
{
    Call<&TaskListener::taskStatusChanged> call;
    notify (this, call);
}

void Task::notifyProgressChanged()
{
    // Read once, so every listener gets the same figure, which may be newer than the change that
    // led here.
    ProgressCall call (getProgress());
    notify (this, call);
}

void Task::notifyValueChanged (const trelm::Id& id)
{
    ValueCall call (id);
    notify (this, call);
}

int Task::nextTaskNumber()
{
    // One counter for the process; numbers only label tasks, so a plain atomic suffices.
    static std::atomic<int> counter { 0 };
    return ++counter;
}
} // namespace task
