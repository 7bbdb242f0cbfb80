/*
 * Checks the order in which pool jobs are chosen, how they are removed, held, suspended and
 * restarted, and what becomes of them when the pool's threads or the pool itself go away. Each
 * `TestJob` brings its own task and counts the listener calls that tell how it ended. Most timing
 * is forced rather than hoped for: a gate keeps a thread busy while the test queues other jobs
 * behind it, and a hand-moved clock decides when threads count as idle.
 */
#include "TaskTestSupport.h"

#include "foundation/task/TaskManager.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace
{
using quelbrane_testing::waitUntil;
using task_testing::ScriptedTask;

// Jobs run on the pool's own threads, which a loaded machine may start late.
constexpr int jobWaitMs = 20000;

/** A job with its own task and the listener calls it got. */
struct TestJob : task::ThreadPoolTaskJobListener
{
    // The task serves as both owner and task of the job. Work that returns true ends in
    // `finished`; work that returns false with no restart requested ends in `cancelled`.
    TestJob (const juce::String& name, float priority, int threadIndex, ScriptedTask::Work work = {}, bool restartable = true)
        : task (name, std::move (work), restartable), job (&task, &task, priority, threadIndex)
    {
        job.setListener (this);
    }

    void jobCancelled (task::ThreadPoolTaskJob*) override { ++cancelled; }
    void jobFinished (task::ThreadPoolTaskJob*) override { ++finished; }

    // Must stay declared before `job`: members are built in this order, and the job's constructor
    // reads the task's name.
    ScriptedTask task;
    task::ThreadPoolTaskJob job;
    // Atomic because the pool makes these calls on its own threads while the test reads the
    // counts.
    std::atomic<int> cancelled { 0 }, finished { 0 };
};

/** Blocks a pool thread until released. */
struct Gate
{
    // `entered` tells the test that the thread is now occupied; `opened` lets the run go on. The
    // run does not look at stop requests and waits without limit, so a test has to signal `opened`
    // itself.
    juce::WaitableEvent entered, opened;
    ScriptedTask::Work work()
    {
        return [this] (ScriptedTask&) {
            entered.signal();
            opened.wait (-1);
            return true;
        };
    }
};

// Collects the names of jobs in the order they ran. Pool threads write while the test thread
// polls, hence the lock in both methods and the copy that `get` returns.
class RunOrder
{
public:
    ScriptedTask::Work record (const juce::String& name)
    {
        // The name is captured by value, since the work runs long after the argument is gone.
        return [this, name] (ScriptedTask&) {
            std::lock_guard guard (lock);
            order.add (name);
            return true;
        };
    }

    juce::StringArray get()
    {
        std::lock_guard guard (lock);
        return order;
    }

private:
    std::mutex lock;
    juce::StringArray order;
};

TEST (TaskPoolTest, PoolOfZeroThreadsHasOne)
{
    task::TaskManagerThreadPool pool (0, true, 5000);
    EXPECT_EQ (pool.getNumThreads(), 1);
    EXPECT_EQ (pool.getNumRunningThreads(), 0) << "threads start on demand";
}

TEST (TaskPoolTest, HigherPriorityFirstThenTheLaterAdded)
{
    task::TaskManagerThreadPool pool (1, true, 5000);
    Gate gate;
    RunOrder order;
    TestJob blocker ("blocker", 0.5f, 0, gate.work());
    // Expected order: c for its priority of 0.9, then b before a, because at an equal 0.5 the
    // later added job wins.
    TestJob a ("a", 0.5f, 0, order.record ("a")), b ("b", 0.5f, 0, order.record ("b")), c ("c", 0.9f, 0, order.record ("c"));

    pool.addJob (&blocker.job);
    // With the only thread held at the gate, a, b and c are all queued before the pool has to
    // choose among them.
    ASSERT_TRUE (gate.entered.wait (20000));
    pool.addJob (&a.job);
    pool.addJob (&b.job);
    pool.addJob (&c.job);
    gate.opened.signal();

    ASSERT_TRUE (waitUntil ([&] { return order.get().size() == 3; }, jobWaitMs));
    EXPECT_EQ (order.get(), (juce::StringArray { "c", "b", "a" }));
}

TEST (TaskPoolTest, JobForAThreadThePoolLacksStaysQueued)
{
    task::TaskManagerThreadPool pool (2, true, 5000);
    // Two threads have the indices 0 and 1, so nobody serves index 5. The higher priority of 0.9
    // must not keep the other job from running.
    TestJob stranded ("stranded", 0.9f, 5);
    TestJob runs ("runs", 0.1f, 1);
    pool.addJob (&stranded.job);
    pool.addJob (&runs.job);
    ASSERT_TRUE (pool.waitForJobToFinish (&runs.job, 20000));
    EXPECT_EQ (runs.finished.load(), 1);
    EXPECT_TRUE (pool.contains (&stranded.job));
    EXPECT_EQ (stranded.task.runs.load(), 0);
    // A job that is not running is taken out without waiting, so a time-out of 0 is enough.
    EXPECT_TRUE (pool.removeJob (&stranded.job, false, 0));
}

TEST (TaskPoolTest, AddingAQueuedJobAgainHasNoEffect)
{
    task::TaskManagerThreadPool pool (1, true, 5000);
    TestJob stranded ("stranded", 0.5f, 4);
    pool.addJob (&stranded.job);
    // A second entry would show below, either as a second cancel or as a job still contained after
    // one removal.
    pool.addJob (&stranded.job);
    EXPECT_TRUE (pool.removeJob (&stranded.job, false, 0));
    EXPECT_EQ (stranded.cancelled.load(), 1);
    EXPECT_FALSE (pool.contains (&stranded.job));
}

TEST (TaskPoolTest, RemovingAQueuedJobCancelsItAtOnce)
{
    task::TaskManagerThreadPool pool (1, true, 5000);
    Gate gate;
    TestJob blocker ("blocker", 0.5f, 0, gate.work());
    TestJob queued ("queued", 0.1f, 0);
    pool.addJob (&blocker.job);
    ASSERT_TRUE (gate.entered.wait (20000));
    pool.addJob (&queued.job);

    // Only a running job has to be waited for; this one is still behind the blocker, so the
    // removal succeeds within 0 ms.
    EXPECT_TRUE (pool.removeJob (&queued.job, true, 0));
    EXPECT_EQ (queued.cancelled.load(), 1);
    EXPECT_EQ (queued.task.runs.load(), 0);
    gate.opened.signal();
    EXPECT_TRUE (pool.waitForJobToFinish (&blocker.job, 20000));

    // A job that has left the pool may be queued again.
    pool.addJob (&queued.job);
    EXPECT_TRUE (pool.waitForJobToFinish (&queued.job, 20000));
    // Its earlier cancel does not stick: the second stay in the pool ends with a run and a finish.
    EXPECT_EQ (queued.finished.load(), 1);
}

TEST (TaskPoolTest, RemovingARunningJobInterruptsItAndWaits)
{
    task::TaskManagerThreadPool pool (1, true, 5000);
    juce::WaitableEvent entered;
    TestJob polite ("polite", 0.5f, 0, [&] (ScriptedTask& t) {
        entered.signal();
        // The job would loop for ever without the interrupt, so the unlimited wait below returns
        // only if the removal requests the stop.
        while (t.shouldContinue())
            juce::Thread::sleep (1);
        return false;
    });
    pool.addJob (&polite.job);
    ASSERT_TRUE (entered.wait (20000));
    EXPECT_TRUE (pool.isJobRunning (&polite.job));
    EXPECT_TRUE (pool.removeJob (&polite.job, true, -1));
    // The work returned false after the stop, which counts as cancelled rather than finished.
    EXPECT_EQ (polite.cancelled.load(), 1);
}

TEST (TaskPoolTest, RemovingARunningJobGivesUpAfterTheTimeOut)
{
    task::TaskManagerThreadPool pool (1, true, 5000);
    Gate gate;
    TestJob stubborn ("stubborn", 0.5f, 0, gate.work());
    pool.addJob (&stubborn.job);
    ASSERT_TRUE (gate.entered.wait (20000));

    // The gate ignores the interrupt, so the 20 ms pass, the call returns false and the job
    // remains in the pool.
    EXPECT_FALSE (pool.removeJob (&stubborn.job, true, 20));
    EXPECT_TRUE (pool.contains (&stubborn.job));
    gate.opened.signal();
    EXPECT_TRUE (pool.waitForJobToFinish (&stubborn.job, -1));
    // The work returns true once the gate opens, and `runJob` goes by that result even though a
    // stop was requested.
    EXPECT_EQ (stubborn.finished.load(), 1) << "it ends and reports later";
}

TEST (TaskPoolTest, RemovingAllJobsReportsDroppedJobsCancelled)
{
    task::TaskManagerThreadPool pool (1, true, 5000);
    Gate gate;
    TestJob blocker ("blocker", 0.5f, 0, gate.work());
    TestJob queued ("queued", 0.5f, 0), parked ("parked", 0.5f, 0);
    pool.addJob (&blocker.job);
    ASSERT_TRUE (gate.entered.wait (20000));
    pool.addJob (&queued.job);
    // From here on new jobs are parked instead of entering the set, which gives the removal one
    // running, one queued and one parked job to deal with.
    pool.hold();
    pool.addJob (&parked.job);

    // Without interrupting or waiting, the queued and the parked job are dropped and the running
    // one is left alone, which makes the result false.
    EXPECT_FALSE (pool.removeAllJobs (false, 0)) << "the running job is still there";
    EXPECT_EQ (queued.cancelled.load(), 1);
    EXPECT_EQ (parked.cancelled.load(), 1);
    EXPECT_EQ (blocker.cancelled.load(), 0);
    gate.opened.signal();
    pool.release();
    EXPECT_TRUE (pool.removeAllJobs (false, -1));
    EXPECT_EQ (blocker.finished.load(), 1);
    // Neither the opened gate nor the release of the hold may bring a dropped job back to life.
    EXPECT_EQ (queued.task.runs.load() + parked.task.runs.load(), 0);
}

TEST (TaskPoolTest, HeldPoolParksJobsAndReleasesThemLastParkedFirstIntoTheSet)
{
    task::TaskManagerThreadPool pool (1, true, 5000);
    RunOrder order;
    TestJob a ("a", 0.5f, 0, order.record ("a")), b ("b", 0.5f, 0, order.record ("b"));
    pool.hold();
    // Holds are counted: two calls need two releases before the parked jobs move on.
    pool.hold();
    pool.addJob (&a.job);
    pool.addJob (&b.job);
    EXPECT_TRUE (pool.isHeld());
    // `contains` looks at the set only, so a parked job is not found.
    EXPECT_FALSE (pool.contains (&a.job));
    EXPECT_EQ (pool.getNumRunningThreads(), 0);

    pool.release();
    EXPECT_TRUE (pool.isHeld()) << "held twice";
    EXPECT_FALSE (pool.contains (&a.job));
    pool.release();
    EXPECT_FALSE (pool.isHeld());
    ASSERT_TRUE (waitUntil ([&] { return order.get().size() == 2; }, jobWaitMs));
    // b entered the set first, so a (the later sequence) is taken first.
    EXPECT_EQ (order.get(), (juce::StringArray { "a", "b" }));
}

TEST (TaskPoolTest, SuspensionInterruptsRestartableJobsUntilResumed)
{
    task::TaskManagerThreadPool pool (2, true, 5000);
    juce::WaitableEvent restartableEntered, steadyEntered, steadyRelease;
    TestJob restartable ("restartable", 0.5f, 0, [&] (ScriptedTask& t) {
        restartableEntered.signal();
        while (t.shouldContinue())
            juce::Thread::sleep (1);
        // The first run returns false after the suspension and is run again; the second returns
        // true when asked to stop, so the job ends as finished.
        return t.runs.load() >= 2;
    });
    TestJob steady (
        "steady", 0.5f, 1,
        [&] (ScriptedTask& t) {
            steadyEntered.signal();
            steadyRelease.wait (-1);
            // True only if the suspension did not ask this job to stop. Its finish at the end of
            // the test therefore proves that it was left alone.
            return t.shouldContinue();
        },
        false);

    pool.addJob (&restartable.job);
    pool.addJob (&steady.job);
    ASSERT_TRUE (restartableEntered.wait (20000));
    ASSERT_TRUE (steadyEntered.wait (20000));

    // Returns although the steady job is still running: only the restartable one has to come to a
    // halt.
    EXPECT_TRUE (pool.suspend (-1));
    EXPECT_TRUE (pool.isSuspended());
    EXPECT_TRUE (pool.suspend (0)) << "a nested suspension returns at once";
    // An interrupted job stays in the pool, waiting for its next run.
    EXPECT_TRUE (pool.contains (&restartable.job));
    EXPECT_FALSE (pool.isJobRunning (&restartable.job));
    EXPECT_EQ (restartable.task.runs.load(), 1);
    EXPECT_TRUE (pool.isJobRunning (&steady.job)) << "not restartable: keeps running";

    // Suspensions are counted like holds, so the first of two resumes changes nothing.
    pool.resume();
    EXPECT_TRUE (pool.isSuspended());
    pool.resume();
    EXPECT_FALSE (pool.isSuspended());
    // Restarted from the start; this time it runs to the end once asked to stop.
    ASSERT_TRUE (waitUntil ([&] { return restartable.task.runs.load() == 2; }, jobWaitMs));
    EXPECT_TRUE (pool.removeJob (&restartable.job, true, -1));
    EXPECT_EQ (restartable.finished.load(), 1);

    steadyRelease.signal();
    EXPECT_TRUE (pool.waitForJobToFinish (&steady.job, -1));
    EXPECT_EQ (steady.finished.load(), 1);
}

TEST (TaskPoolTest, SuspensionOnTheMessageThreadKeepsMessagesFlowing)
{
    task::TaskManagerThreadPool pool (1, true, 5000);
    juce::WaitableEvent entered;
    std::atomic<bool> delivered { false };
    TestJob needsMessages ("needsMessages", 0.5f, 0, [&] (ScriptedTask& t) {
        entered.signal();
        // Ends only after the message thread has handled a message of ours.
        juce::MessageManager::callAsync ([&] { delivered = true; });
        // Two things have to happen: the message is delivered, and the suspension asks for a stop.
        // Were `suspend` to block the message thread while it waits, the first could not happen
        // and the test would hang.
        while (! delivered || t.shouldContinue())
            juce::Thread::sleep (1);
        return true;
    });
    pool.addJob (&needsMessages.job);
    ASSERT_TRUE (entered.wait (20000));
    EXPECT_TRUE (pool.suspend (-1));
    EXPECT_TRUE (delivered.load());
    pool.resume();
    EXPECT_TRUE (pool.removeAllJobs (true, -1));
}

TEST (TaskPoolTest, IdleThreadsStopAfterTheTimeOutAndStartAgainForTheNextJob)
{
    // The pool reads this clock instead of the real one, so idleness starts only when the test
    // moves it. It is declared before the pool because the pool's threads read it by reference.
    std::atomic<uint32_t> now { 1000 };
    task::TaskManagerThreadPool pool (2, true, 5000, [&] { return now.load(); });
    TestJob first ("first", 0.5f, 0);
    pool.addJob (&first.job);
    ASSERT_TRUE (pool.waitForJobToFinish (&first.job, 20000));
    // Both threads run although there was only one job: adding it started them all.
    EXPECT_EQ (pool.getNumRunningThreads(), 2) << "the clock has not moved: no thread may stop";

    // One more than the time-out of 5000, so both threads are now due to stop.
    now += 5001;
    ASSERT_TRUE (waitUntil ([&] { return pool.getNumRunningThreads() == 0; }, jobWaitMs));

    // Bound to index 1, so the job runs only if that thread is started again.
    TestJob second ("second", 0.5f, 1);
    pool.addJob (&second.job);
    ASSERT_TRUE (pool.waitForJobToFinish (&second.job, 20000));
    EXPECT_EQ (second.finished.load(), 1);
}

TEST (TaskPoolTest, JobsAddedWhileThreadsStopForIdlenessAllRun)
{
    std::atomic<uint32_t> now { 0 };
    // The time-out is 1 and each added job moves the clock by 10, so the thread is due to stop
    // again and again while jobs arrive.
    task::TaskManagerThreadPool pool (1, true, 1, [&] { return now.load(); });
    // Held by pointer because a `TestJob` must not move when the vector grows: its job points to
    // the task beside it and to the listener around it.
    std::vector<std::unique_ptr<TestJob>> jobs;
    for (int i = 0; i < 200; ++i)
        jobs.push_back (std::make_unique<TestJob> ("j" + juce::String (i), 0.5f, 0));

    std::thread adder ([&] {
        for (auto& j : jobs)
        {
            now += 10; // every job finds the thread due to stop
            pool.addJob (&j->job);
        }
    });
    // Queries from another thread go on meanwhile; none may deadlock with the adder.
    for (int i = 0; i < 1000; ++i)
        pool.isHeld();
    adder.join();
    for (auto& j : jobs)
        ASSERT_TRUE (pool.waitForJobToFinish (&j->job, 20000));
    // Exactly one finish each: no job was lost while the thread was stopping, and none ran twice.
    for (auto& j : jobs)
        EXPECT_EQ (j->finished.load(), 1);
}

TEST (TaskPoolTest, DestroyingThePoolInterruptsRunningJobsWithoutKillingThem)
{
    std::atomic<bool> returned { false };
    juce::WaitableEvent entered;
    TestJob polite ("polite", 0.5f, 0, [&] (ScriptedTask& t) {
        entered.signal();
        while (t.shouldContinue())
            juce::Thread::sleep (1);
        returned = true;
        return false;
    });
    {
        // The end of this block deletes the pool while the job loops; the destructor has to
        // request the stop and wait for the run to return.
        task::TaskManagerThreadPool pool (1, true, 5000);
        pool.addJob (&polite.job);
        ASSERT_TRUE (entered.wait (20000));
    }
    EXPECT_TRUE (returned.load());
    EXPECT_EQ (polite.cancelled.load(), 1);
}

TEST (TaskPoolTest, DestroyingThePoolLeavesAJobThatIgnoresTheStopToEndOnItsOwn)
{
    task_testing::StubbornGate gate;
    TestJob stubborn ("stubborn", 0.5f, 0, gate.work());
    auto pool = std::make_unique<task::TaskManagerThreadPool> (1, true, 5000);
    pool->addJob (&stubborn.job);
    ASSERT_TRUE (gate.entered.wait (20000));

    // The run is still held at the gate, so the pool has to go without it. The job's share of the
    // pool's state remains for the thread that is still running.
    pool.reset();
    gate.opened.signal();
    // The pool can no longer be asked, so the job's own count is polled.
    ASSERT_TRUE (waitUntil ([&] { return stubborn.finished.load() == 1; }, jobWaitMs)) << "the run still ends and reports";
    EXPECT_TRUE (gate.openedByTest.load()) << "the pool went while the job was still running";
}

TEST (TaskManagerTest, LogLineHasTheTimeOfDayOnATwelveHourClock)
{
    // Months count from 0, so this is 1 January, 13:05:09 local time. The hour becomes 1 without a
    // leading zero, while minutes and seconds keep two digits.
    juce::Time time (2024, 0, 1, 13, 5, 9, 0, true);
    EXPECT_EQ (task::TaskManager::formatLogLine (time, "Upload", "started"), "1:05:09pm : Upload - started");
}

TEST (TaskManagerTest, RemovingAllJobsGivesUpOnAJobThatIgnoresTheStop)
{
    task_testing::StubbornGate gate;
    // Declared before the manager, so the job outlives it.
    TestJob stubborn ("stubborn", 0.5f, 0, gate.work());
    task::TaskManager manager (1);
    manager.addJob (&stubborn.job);
    ASSERT_TRUE (gate.entered.wait (20000));

    // The manager's wait has a limit: with the job held at the gate the call comes back with
    // false.
    EXPECT_FALSE (manager.removeAllJobs());
    gate.opened.signal();
    ASSERT_TRUE (manager.getPool().waitForJobToFinish (&stubborn.job, 20000));
    EXPECT_TRUE (gate.openedByTest.load()) << "the wait outlasted the job's own patience";
}

TEST (TaskManagerTest, ScopedPauseSuspendsForItsLifetime)
{
    task::TaskManager manager (1);
    {
        // The pause is lifted when this block ends, with no call to resume.
        task::TaskManagerScopedPause pause (manager);
        EXPECT_TRUE (manager.isSuspended());
    }
    EXPECT_FALSE (manager.isSuspended());
}
} // namespace
