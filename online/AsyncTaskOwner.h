#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/task/AsyncThreadedTask.h"
#include "foundation/task/TaskTelltale.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <vector>

namespace task
{
/** The bookkeeping between the message thread and the task pool for tasks that belong
    to counted owners: wraps each task in an `AsyncThreadedTask`, keeps one running
    task per owner object, follows the wrappers' end notifications, and keeps ended
    wrappers alive until the asynchronous update after their notifications.

    The tables are guarded by one lock, so any thread gets true answers. The wrappers
    themselves are touched on the message thread only (where they notify): an operation
    called on another thread records what it can under the lock and posts the rest to
    the message thread, never waiting for it, so a pool thread can never deadlock
    against a message thread that waits for the pool. Deleted on the message thread. */
template <typename Owner>
class AsyncTaskOwner : public TaskListener, public juce::AsyncUpdater
{
public:
    using Wrapper = core::Ref<AsyncThreadedTask>;

    AsyncTaskOwner() = default;

    ~AsyncTaskOwner() override
    {
        *alive = false;
        cancelAllNow();
    }

    /** Wraps `task` as a job of the pool thread `threadIndex` and files it as the running
        task of `owner`, in place of any earlier one. The caller executes the wrapper. */
    virtual Wrapper startTask (Owner* owner, Task* task, float priority, int threadIndex)
    {
        Wrapper wrapper (new AsyncThreadedTask (task, priority, threadIndex));
        {
            const juce::ScopedLock guard (lock);
            running[owner] = { core::Ref<Owner> (owner), wrapper };
        }
        onMessageThread ([this, wrapper] { follow (wrapper); });
        return wrapper;
    }

    /** True when `owner` had a running task, which is then cancelled. From another thread
        the answer is as true; the wrapper's cancel follows on the message thread. */
    bool cancelTask (Owner* owner)
    {
        Wrapper wrapper;
        {
            const juce::ScopedLock guard (lock);
            auto found = running.find (owner);
            if (found == running.end())
                return false;
            wrapper = found->second.wrapper;
            cancelled[wrapper.get()] = wrapper;
            // Off the message thread the entry goes at once, so a second call answers false.
            if (! isMessageThread())
                running.erase (found);
        }
        onMessageThread ([this, wrapper, owner] {
            wrapper->cancel();
            {
                const juce::ScopedLock guard (lock);
                auto found = running.find (owner);
                if (found != running.end() && found->second.wrapper == wrapper)
                    running.erase (found);
            }
            tellCount();
        });
        return true;
    }

    /** Cancels and forgets every running task. */
    void cancelAll()
    {
        onMessageThread ([this] { cancelAllNow(); });
    }

    /** Cancels every running task and delivers its pending notifications at once. */
    void stopAll()
    {
        onMessageThread ([this] { stopAllNow (false); });
    }

    int getRunningCount() const
    {
        const juce::ScopedLock guard (lock);
        return (int) running.size();
    }

    /** The wrapper of the owner's running task; null without one. */
    Wrapper getRunningTask (Owner* owner) const
    {
        const juce::ScopedLock guard (lock);
        auto found = running.find (owner);
        return found != running.end() ? found->second.wrapper : Wrapper();
    }

    /** The owners that have a running task, in the table's order. */
    std::vector<core::Ref<Owner>> getRunningOwners() const
    {
        const juce::ScopedLock guard (lock);
        std::vector<core::Ref<Owner>> owners;
        for (auto& entry : running)
            owners.push_back (entry.second.owner);
        return owners;
    }

    /** Every wrapper still held: running, being cancelled, or ended and not yet released. */
    std::vector<Wrapper> getHeldWrappers() const
    {
        const juce::ScopedLock guard (lock);
        std::vector<Wrapper> held;
        for (auto& entry : running)
            held.push_back (entry.second.wrapper);
        for (auto* table : { &cancelled, &ended })
            for (auto& entry : *table)
                held.push_back (entry.second);
        return held;
    }

    bool isEnded (Task* wrapper) const
    {
        const juce::ScopedLock guard (lock);
        return ended.count (wrapper) != 0;
    }

    bool isCancelling (Task* wrapper) const
    {
        const juce::ScopedLock guard (lock);
        return cancelled.count (wrapper) != 0;
    }

    void taskCancelled (Task* notifying) override
    {
        if (! isMessageThread())
        {
            onMessageThread ([this, held = core::Ref<Task> (notifying)] { taskCancelled (held.get()); });
            return;
        }
        Wrapper wrapper;
        {
            const juce::ScopedLock guard (lock);
            auto found = cancelled.find (notifying);
            if (found == cancelled.end())
                return;
            wrapper = found->second;
            ended[notifying] = wrapper;
            cancelled.erase (found);
        }
        wrapper->removeListener (this);
        triggerAsyncUpdate();
    }

    void taskFinished (Task* notifying) override
    {
        if (! isMessageThread())
        {
            onMessageThread ([this, held = core::Ref<Task> (notifying)] { taskFinished (held.get()); });
            return;
        }
        Wrapper wrapper;
        {
            const juce::ScopedLock guard (lock);
            for (auto entry = running.begin(); entry != running.end(); ++entry)
            {
                if (entry->second.wrapper.get() == notifying)
                {
                    wrapper = entry->second.wrapper;
                    running.erase (entry);
                    ended[notifying] = wrapper;
                    break;
                }
            }
        }
        if (wrapper == nullptr)
        {
            taskCancelled (notifying);
            return;
        }
        wrapper->removeListener (this);
        triggerAsyncUpdate();
        tellCount();
    }

    /** Drops the ended wrappers: their notifications have all been delivered by now. */
    void handleAsyncUpdate() override
    {
        std::map<Task*, Wrapper> released;
        {
            const juce::ScopedLock guard (lock);
            released.swap (ended);
        }
    }

protected:
    /** `stopAll` on the message thread. With `withoutWaiting` a job that still runs is
        only told to stop and is left to finish on its own: for an owner being deleted,
        which already waited, within a bound, for the pool's jobs. */
    void stopAllNow (bool withoutWaiting)
    {
        const auto wrappers = takeRunning();
        for (auto& wrapper : wrappers)
        {
            if (withoutWaiting)
            {
                wrapper->getWrappedTask()->cancel();
                wrapper->getJob()->leavePool (true, 0);
            }
            else
            {
                wrapper->cancel();
            }
            wrapper->removeListener (this);
            wrapper->handleUpdateNowIfNeeded();
        }
        forgetAll();
        holdUntilUpdate (wrappers);
    }

    /** The running wrappers, taken out of the table, in its order. */
    std::vector<Wrapper> takeRunning()
    {
        const juce::ScopedLock guard (lock);
        std::vector<Wrapper> taken;
        for (auto& entry : running)
            taken.push_back (entry.second.wrapper);
        running.clear();
        return taken;
    }

    /** Forgets every task (message thread); the cancelled wrappers stop telling this
        owner. Ended and cancelled wrappers are still held until the next asynchronous
        update: this may run inside one of their notifications. */
    void forgetAll()
    {
        std::map<Owner*, Entry> oldRunning;
        std::map<Task*, Wrapper> oldCancelled;
        {
            const juce::ScopedLock guard (lock);
            oldRunning.swap (running);
            oldCancelled.swap (cancelled);
            ended.insert (oldCancelled.begin(), oldCancelled.end());
        }
        for (auto& entry : oldCancelled)
            entry.second->removeListener (this);
        for (auto& entry : oldRunning)
            entry.second.wrapper->removeListener (this);
        if (! oldCancelled.empty())
            triggerAsyncUpdate();
        tellCount();
    }

    /** Runs `call` now on the message thread, or posts it there from any other thread;
        a call posted after this owner was deleted is dropped. */
    template <typename Call>
    void onMessageThread (Call&& call)
    {
        if (isMessageThread())
        {
            call();
            return;
        }
        juce::MessageManager::callAsync ([stillAlive = alive, call = std::forward<Call> (call)]() mutable {
            if (*stillAlive)
                call();
        });
    }

    static bool isMessageThread()
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        return manager != nullptr && manager->isThisTheMessageThread();
    }

private:
    struct Entry
    {
        core::Ref<Owner> owner;
        Wrapper wrapper;
    };

    void follow (const Wrapper& wrapper)
    {
        wrapper->addListener (this);
        TaskTelltale::getInstance().taskCreated (wrapper.get());
        tellCount();
    }

    void cancelAllNow()
    {
        const auto wrappers = takeRunning();
        forgetAll();
        for (auto& wrapper : wrappers)
        {
            wrapper->cancel();
            wrapper->removeListener (this);
        }
        holdUntilUpdate (wrappers);
    }

    /** Keeps the wrappers until the next asynchronous update, like ended ones: a caller
        inside one of their notifications must not see it deleted under it. */
    void holdUntilUpdate (const std::vector<Wrapper>& wrappers)
    {
        if (wrappers.empty())
            return;
        {
            const juce::ScopedLock guard (lock);
            for (auto& wrapper : wrappers)
                ended[wrapper.get()] = wrapper;
        }
        triggerAsyncUpdate();
    }

    void tellCount()
    {
        if (auto* telltale = TaskTelltale::getInstanceWithoutCreating())
            telltale->setState (getRunningCount());
    }

    // Read only on the message thread (posted calls check it there before they run).
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    mutable juce::CriticalSection lock;
    std::map<Owner*, Entry> running;
    std::map<Task*, Wrapper> ended, cancelled;
};
} // namespace task
