/*
 * Checks that a task wrapped to run on a pool thread reports to its listeners on the message
 * thread only, merged into one delivery, and that it can be deleted in any phase of its job. The
 * tests run a scripted inner task through a one-thread manager, then turn the message loop with
 * `pumpUntil` to let the reports through. The later tests delete the wrapper while its job still
 * runs, both with a job that obeys the stop and with one that ignores it.
 */
#include "TaskTestSupport.h"

#include "foundation/task/AsyncThreadedTask.h"
#include "foundation/task/TaskManager.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using task_testing::RecordingTaskListener;
using task_testing::ScriptedTask;
using Calls = std::vector<juce::String>;

class AsyncThreadedTaskTest : public ::testing::Test
{
protected:
    // The one thread has index 0: a wrapper made with index 0 runs, while one with a higher index
    // stays queued. As a fixture member the manager outlives the wrappers that are local to a
    // test.
    task::TaskManager manager { 1 };
};

TEST_F (AsyncThreadedTaskTest, BurstOfChangesArrivesOnceOnTheMessageThread)
{
    auto* inner = new ScriptedTask ("Upload", [] (ScriptedTask& t) {
        t.notifyStarted();
        for (float p : { 10.0f, 20.0f, 30.0f })
            t.setProgress (p, true);
        // Id 9 is set before id 2 and then again, so that the result shows both the merging and
        // the order of the values.
        t.setValue (trelm::Id (9), trelm::Value ((int32_t) 1), true);
        t.setValue (trelm::Id (2), trelm::Value ((int32_t) 1), true);
        t.setValue (trelm::Id (9), trelm::Value ((int32_t) 2), true);
        t.setStatus ("Done", true);
        return true;
    });
    task::AsyncThreadedTask outer (inner, 0.1f, 0);
    RecordingTaskListener l;
    outer.addListener (&l);

    EXPECT_TRUE (outer.execute (&manager));
    EXPECT_TRUE (outer.isRunning());
    ASSERT_TRUE (manager.getPool().waitForJobToFinish (outer.getJob(), 20000));
    // The run is over by now, but its reports wait for the message loop, which the next step
    // turns.
    EXPECT_TRUE (l.calls.empty()) << "nothing is told off the message thread";

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return outer.isFinished(); }));
    // Of progress 10, 20 and 30 only the last is told, and id 9 only with its second value. The
    // values come in the order of their ids, 2 before 9, not in the order in which they were set.
    EXPECT_EQ (l.calls, (Calls { "started", "status Done", "progress 30", "value 2", "value 9", "finished 100" }));
    trelm::Value v;
    ASSERT_TRUE (outer.getValue (trelm::Id (9), v));
    EXPECT_EQ (v, trelm::Value ((int32_t) 2));
    outer.removeListener (&l);
}

TEST_F (AsyncThreadedTaskTest, IncompleteRunEndsCancelled)
{
    // The work reports 50 and then returns false, which makes the wrapper end as cancelled with
    // its progress back at 0.
    task::AsyncThreadedTask outer (new ScriptedTask ("Fails", [] (ScriptedTask& t) { t.setProgress (50.0f, true); return false; }), 0.1f, 0);
    RecordingTaskListener l;
    outer.addListener (&l);
    outer.execute (&manager);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! outer.isRunning(); }));
    // Only the last call is compared, as the progress of 50 may or may not have been told before
    // it.
    EXPECT_EQ (l.calls.back(), "cancelled 0");
    EXPECT_FALSE (outer.isFinished());
    outer.removeListener (&l);
}

TEST_F (AsyncThreadedTaskTest, JobRemovedBeforeItStartedEndsTheTaskCancelled)
{
    // Bound to a thread the pool does not have, the job waits and never runs.
    auto* inner = new ScriptedTask ("Waits");
    task::AsyncThreadedTask outer (inner, 0.1f, 3);
    RecordingTaskListener l;
    outer.addListener (&l);
    outer.execute (&manager);
    EXPECT_TRUE (manager.getPool().contains (outer.getJob()));

    outer.cancel();
    EXPECT_FALSE (manager.getPool().contains (outer.getJob()));
    // The job has left the pool at once, but the wrapper counts as running until the message loop
    // delivers the end.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! outer.isRunning(); }));
    // There is no "started", because the inner task never ran.
    EXPECT_EQ (l.calls, (Calls { "cancelled 0" }));
    EXPECT_EQ (inner->runs.load(), 0);
    outer.removeListener (&l);
}

TEST_F (AsyncThreadedTaskTest, JobDroppedByRemovingAllJobsEndsTheTaskCancelled)
{
    task::AsyncThreadedTask outer (new ScriptedTask ("Dropped"), 0.1f, 2);
    outer.execute (&manager);
    ASSERT_TRUE (manager.getPool().contains (outer.getJob()));

    // Nobody calls `cancel` on the wrapper here: it has to learn of its end from the pool dropping
    // the job. Nothing is running, so the removal succeeds.
    EXPECT_TRUE (manager.removeAllJobs());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! outer.isRunning(); }));
    EXPECT_FALSE (outer.isFinished());
    EXPECT_EQ (outer.getProgress(), 0.0f);
}

TEST_F (AsyncThreadedTaskTest, FinishWinsOverCancelAtOneDelivery)
{
    task::AsyncThreadedTask outer (new ScriptedTask ("T"), 0.1f, 0);
    RecordingTaskListener l;
    outer.addListener (&l);
    // The pool's callbacks are made by hand, without a pool, so both are surely pending at the
    // same delivery. The cancel comes first and must still lose.
    outer.jobCancelled (outer.getJob());
    outer.jobFinished (outer.getJob());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! l.calls.empty(); }));
    EXPECT_EQ (l.calls, (Calls { "finished 100" }));
    outer.removeListener (&l);
}

TEST_F (AsyncThreadedTaskTest, DeletionDeliversAPendingUpdateFirst)
{
    RecordingTaskListener l;
    {
        task::AsyncThreadedTask outer (new ScriptedTask ("T"), 0.1f, 0);
        outer.addListener (&l);
        outer.jobFinished (outer.getJob());
        // The callback alone tells nothing; the end of the block deletes the wrapper with the
        // update still pending, and "finished 100" must come before "deleted".
        EXPECT_TRUE (l.calls.empty());
    }
    EXPECT_EQ (l.calls, (Calls { "finished 100", "deleted" }));
}

TEST_F (AsyncThreadedTaskTest, DeletionWaitsUntilThePoolNoLongerRunsTheJob)
{
    juce::WaitableEvent entered;
    std::atomic<bool> returned { false };
    std::atomic<bool> innerDeleted { false };
    auto* inner = new ScriptedTask (
        "Long",
        [&] (ScriptedTask& t) {
            entered.signal();
            // The loop ends only when a stop is requested, so `returned` can become true only
            // through the deletion below.
            while (t.shouldContinue())
                juce::Thread::sleep (1);
            returned = true;
            return false;
        },
        true, &innerDeleted);

    auto outer = std::make_unique<task::AsyncThreadedTask> (inner, 0.1f, 0);
    outer->execute (&manager);
    ASSERT_TRUE (entered.wait (20000));
    // Taken now, because the wrapper cannot be asked for it after the reset.
    auto* job = outer->getJob();

    outer.reset();
    EXPECT_TRUE (returned.load()) << "the run ended before the task went";
    EXPECT_TRUE (innerDeleted);
    EXPECT_FALSE (manager.getPool().contains (job));
}

// After its decorator went, the wrapped task still reports from the pool thread:
// nothing of the decorator may be reached any more.
ScriptedTask::Work reportAfterwards()
{
    return [] (ScriptedTask& t) {
        t.setProgress (75.0f, true);
        t.setStatus ("Still here", true);
        t.setValue (trelm::Id (3), trelm::Value ((int32_t) 1), true);
        return true;
    };
}

TEST_F (AsyncThreadedTaskTest, DeletionLeavesAJobThatIgnoresTheStopToEndOnItsOwn)
{
    task_testing::StubbornGate gate;
    std::atomic<bool> innerDeleted { false };
    auto* inner = new ScriptedTask ("Stubborn", gate.work (reportAfterwards()), true, &innerDeleted);
    auto outer = std::make_unique<task::AsyncThreadedTask> (inner, 0.1f, 0);
    RecordingTaskListener l;
    outer->addListener (&l);
    outer->execute (&manager);
    ASSERT_TRUE (gate.entered.wait (20000));

    // The run is still held at the gate, so the wrapper has to give up waiting. Its listener hears
    // of the cancel and the deletion during this call.
    outer.reset();
    gate.opened.signal();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return innerDeleted.load(); }, 20000)) << "the job and its task go when the run ends";
    EXPECT_TRUE (gate.openedByTest.load()) << "the task went while its job was still running";
    // The progress of 75, the status and the value that the inner task reports after the gate
    // opens must not appear here.
    EXPECT_EQ (l.calls, (Calls { "cancelled 0", "deleted" }));
}

TEST_F (AsyncThreadedTaskTest, TaskOutlivingItsManagerLetsGoOfARunningJobSafely)
{
    task_testing::StubbornGate gate;
    std::atomic<bool> innerDeleted { false };
    // A manager of its own, since the one in the fixture could not be deleted before the wrapper.
    auto ownManager = std::make_unique<task::TaskManager> (1);
    auto outer = std::make_unique<task::AsyncThreadedTask> (new ScriptedTask ("Stubborn", gate.work (reportAfterwards()), true, &innerDeleted), 0.1f, 0);
    outer->execute (ownManager.get());
    ASSERT_TRUE (gate.entered.wait (20000));

    // The manager goes first on purpose. The job keeps a share of the pool's state, through which
    // the wrapper can still let go of it afterwards.
    ownManager.reset();
    outer.reset();
    gate.opened.signal();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return innerDeleted.load(); }, 20000));
    EXPECT_TRUE (gate.openedByTest.load()) << "the manager and the task went while the job was still running";
}
} // namespace
