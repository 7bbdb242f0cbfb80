/*
 * Forwards the pool's calls to a shared `TaskPoolState`, which does the locking, queueing and
 * thread starts. Running threads and added jobs also own that state, so it can outlive the pool
 * object. Destruction first cancels or interrupts the jobs, then closes the state so that no
 * further job starts.
 */
#include "foundation/task/TaskManagerThreadPool.h"

#include "foundation/task/TaskPoolState.h"

namespace task
{
namespace
{
uint32_t approximateMilliseconds()
{
    return juce::Time::getApproximateMillisecondCounter();
}

constexpr int jobsLeaveTimeOutMs = 4000;
constexpr int threadsEndTimeOutMs = 500;
} // namespace

TaskManagerThreadPool::TaskManagerThreadPool (int threadCount, bool startThreadsOnDemand, int idleStopTimeoutMs, Clock clock)
    : state (std::make_shared<TaskPoolState> (threadCount, idleStopTimeoutMs, clock ? std::move (clock) : Clock (approximateMilliseconds)))
{
    // Must follow the creation of the shared pointer: each thread captures `shared_from_this()`,
    // which throws while no `shared_ptr` owns the state.
    if (! startThreadsOnDemand)
        state->startAllThreads();
}

TaskManagerThreadPool::~TaskManagerThreadPool()
{
    // Parked and waiting jobs are cancelled at once; only running ones are waited for. A time-out
    // here does not skip the close.
    state->removeAllJobs (true, jobsLeaveTimeOutMs);
    // Bounded: a thread whose job ignores the stop request is left to end on its own.
    state->close (threadsEndTimeOutMs);
}

void TaskManagerThreadPool::addJob (ThreadPoolTaskJob* job) { state->addJob (job); }
bool TaskManagerThreadPool::removeJob (ThreadPoolTaskJob* job, bool interruptIfRunning, int timeOutMs) { return state->removeJob (job, interruptIfRunning, timeOutMs); }
bool TaskManagerThreadPool::removeAllJobs (bool interruptRunningJobs, int timeOutMs) { return state->removeAllJobs (interruptRunningJobs, timeOutMs); }
bool TaskManagerThreadPool::waitForJobToFinish (ThreadPoolTaskJob* job, int timeOutMs) { return state->waitForJobToFinish (job, timeOutMs); }
bool TaskManagerThreadPool::contains (ThreadPoolTaskJob* job) const { return state->contains (job); }
bool TaskManagerThreadPool::isJobRunning (ThreadPoolTaskJob* job) const { return state->isJobRunning (job); }
// Holds nest: two calls take the count from -1 to 1, so only the second `release` lets parked jobs
// in.
void TaskManagerThreadPool::hold() { state->hold(); }
void TaskManagerThreadPool::release() { state->release(); }
bool TaskManagerThreadPool::isHeld() const { return state->isHeld(); }
bool TaskManagerThreadPool::suspend (int timeOutMs) { return state->suspend (timeOutMs); }
void TaskManagerThreadPool::resume() { state->resume(); }
bool TaskManagerThreadPool::isSuspended() const { return state->isSuspended(); }
void TaskManagerThreadPool::setThreadPriorities (int priority) { state->setThreadPriority (priority); }
int TaskManagerThreadPool::getThreadPriority() const { return state->getThreadPriority(); }
// Runs the job on the calling thread; false while held, suspended or closed, or when no waiting
// job is bound to `threadIndex`.
bool TaskManagerThreadPool::runNextJob (int threadIndex) { return state->runNextJob (threadIndex); }
int TaskManagerThreadPool::getNumThreads() const noexcept { return state->getNumThreads(); }
int TaskManagerThreadPool::getNumRunningThreads() const { return state->getNumRunningThreads(); }
} // namespace task
