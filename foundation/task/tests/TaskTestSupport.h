#pragma once

#include "foundation/task/Task.h"

#include <atomic>
#include <functional>
#include <vector>

namespace task_testing
{
/** A task whose work is given as a function. */
class ScriptedTask : public task::Task
{
public:
    using Work = std::function<bool (ScriptedTask&)>;

    explicit ScriptedTask (const juce::String& name, Work w = {}, bool restartable = true, std::atomic<bool>* deleted = nullptr)
        : task::Task (name), work (std::move (w)), restartable (restartable), deletedFlag (deleted)
    {
    }

    ~ScriptedTask() override
    {
        if (deletedFlag != nullptr)
            *deletedFlag = true;
    }

    bool run() override
    {
        ++runs;
        return work ? work (*this) : true;
    }

    bool isRestartable() const override { return restartable; }

    std::atomic<int> runs { 0 };

private:
    Work work;
    bool restartable;
    std::atomic<bool>* deletedFlag;
};

/** Work that ignores stop requests until the test opens the gate. It gives up by
    itself after a long time, so that code which waits for it without limit fails
    the test instead of hanging it: `openedByTest` tells which happened. */
struct StubbornGate
{
    static constexpr int giveUpMs = 15000;

    ScriptedTask::Work work (ScriptedTask::Work afterwards = {})
    {
        return [this, afterwards] (ScriptedTask& t) {
            entered.signal();
            openedByTest = opened.wait (giveUpMs);
            const bool result = afterwards ? afterwards (t) : true;
            returned = true;
            return result;
        };
    }

    juce::WaitableEvent entered, opened;
    std::atomic<bool> openedByTest { false }, returned { false };
};

/** Records the notifications a task sends, as short texts. */
class RecordingTaskListener : public task::TaskListener
{
public:
    void taskStarted (task::Task*) override { calls.push_back ("started"); }
    void taskCancelled (task::Task* t) override { calls.push_back ("cancelled " + juce::String (juce::roundToInt (t->getProgress()))); }
    void taskFinished (task::Task* t) override { calls.push_back ("finished " + juce::String (juce::roundToInt (t->getProgress()))); }
    void taskDescriptionChanged (task::Task* t) override { calls.push_back ("description " + t->getDescription()); }
    void taskStatusChanged (task::Task* t) override { calls.push_back ("status " + t->getStatus()); }
    void taskProgressChanged (task::Task*, float percent) override { calls.push_back ("progress " + juce::String (juce::roundToInt (percent))); }
    void taskValueChanged (task::Task*, const trelm::Id& id) override { calls.push_back ("value " + juce::String (id.getValue())); }
    void taskDeleted (task::Task*) override { calls.push_back ("deleted"); }

    std::vector<juce::String> calls;
};
} // namespace task_testing
