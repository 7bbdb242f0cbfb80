#include "foundation/task/ThreadPoolTaskJob.h"

#include "foundation/task/Task.h"

namespace task
{
ThreadPoolTaskJob::ThreadPoolTaskJob (Task* o, Task* t, float p, int index)
    : name (t->getName()), priority (p), threadIndex (index), task (t), owner (o)
{
}

int ThreadPoolTaskJob::runJob()
{
    if (task->execute (owner->getManager()))
        return completed;
    return task->isRestartRequested() ? runAgain : endedIncomplete;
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
