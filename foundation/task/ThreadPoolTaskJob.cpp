#include "foundation/task/ThreadPoolTaskJob.h"

#include "foundation/task/Task.h"
#include "foundation/task/TaskPoolState.h"

namespace task
{
ThreadPoolTaskJob::ThreadPoolTaskJob (Task* o, Task* t, float p, int index)
    : name (t->getName()), priority (p), threadIndex (index), task (t), owner (o)
{
}

int ThreadPoolTaskJob::runJob()
{
    if (task->execute (runManager))
        return completed;
    return task->isRestartRequested() ? runAgain : endedIncomplete;
}

bool ThreadPoolTaskJob::leavePool (bool interruptIfRunning, int timeOutMs)
{
    return home == nullptr || home->removeJob (this, interruptIfRunning, timeOutMs);
}

void ThreadPoolTaskJob::release (std::unique_ptr<ThreadPoolTaskJob> job)
{
    if (job == nullptr)
        return;
    // A share of its own: the job may hold the last one, and may be gone before the call returns.
    if (auto state = job->home)
        state->releaseJob (std::move (job));
}

void ThreadPoolTaskJob::signalJobShouldExit()
{
    shouldStop = true;
    task->requestStop();
}

void ThreadPoolTaskJob::signalJobShouldRestart()
{
    shouldStop = true;
    task->requestStopAndRestart();
}
} // namespace task
