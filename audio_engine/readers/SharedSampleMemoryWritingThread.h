#pragma once

#include "foundation/core/Singleton.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace vorx
{
class SampleMemoryReadWriter;

/** The one thread, "SharedSampleMemoryWritingThread", that writes sample memories to
    their files, one step of each in turn.

    A process-wide service (core::Singleton) whose worker runs while a write is registered
    and stops after it has been idle for 5 seconds; a later add starts a new worker. The
    worker decides to stop under the lock that add and remove take, so nothing added is
    left unwritten. add and remove may be called from any thread; each write step runs
    under the lock, so remove waits for a step in progress and a sample memory is never
    touched after remove returns. */
class SharedSampleMemoryWritingThread : public core::Singleton<SharedSampleMemoryWritingThread>, private juce::Thread
{
public:
    ~SharedSampleMemoryWritingThread() override;

    void add (SampleMemoryReadWriter*);
    void remove (SampleMemoryReadWriter*);

    /** Whether a worker is running. */
    bool isRunning() const;

    static constexpr int defaultIdleMilliseconds = 5000;
    /** How long the worker waits with nothing to write before it stops (tools and tests). */
    void setIdleMilliseconds (int milliseconds) noexcept { idleMilliseconds = milliseconds; }

private:
    friend class core::Singleton<SharedSampleMemoryWritingThread>;
    SharedSampleMemoryWritingThread();
    void run() override;
    bool writeOnePass();

    juce::CriticalSection lock;
    juce::Array<SampleMemoryReadWriter*> items;
    bool workerRunning = false;  // under lock: a worker is on and has not decided to stop
    juce::WaitableEvent wakeEvent;
    std::atomic<int> idleMilliseconds { defaultIdleMilliseconds };
};
} // namespace vorx
