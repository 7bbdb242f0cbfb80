#pragma once

#include "foundation/task/Task.h"

#include "foundation/core/RefCounted.h"

namespace task
{
/** A task that owns another (the wrapped task) and mirrors its name, texts,
    progress and values into itself, telling its own listeners. A subclass adds
    it to the wrapped task's listeners and supplies `run`. */
class DecoratedTask : public Task, public TaskListener
{
public:
    explicit DecoratedTask (Task* wrapped);
    ~DecoratedTask() override;

    juce::String getName() const override { return wrapped->getName(); }
    juce::String getStatus() const override { return wrapped->getStatus(); }
    juce::String getDescription() const override { return wrapped->getDescription(); }

    Task* getWrappedTask() const noexcept { return wrapped.get(); }

    void taskCancelled (Task*) override {}
    void taskFinished (Task*) override {}
    void taskDescriptionChanged (Task*) override;
    void taskStatusChanged (Task*) override;
    void taskProgressChanged (Task*, float percent) override;
    void taskValueChanged (Task*, const trelm::Id& id) override;

protected:
    /** The wrapped task's value for the id, undefined when it has none. */
    trelm::Value wrappedValue (const trelm::Id& id) const;

private:
    core::Ref<Task> wrapped;
};
} // namespace task
