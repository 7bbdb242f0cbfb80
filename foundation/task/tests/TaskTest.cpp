/*
 * Checks what tasks report to their listeners and how asynchronous updates are merged. The task
 * tests change a ScriptedTask through its setters or execute() and compare the texts a
 * RecordingTaskListener gathered with an expected list, so both the wording and the order of
 * notifications count. Listeners are registered by pointer, and a test either removes its listener
 * or lets it outlive the task. The updater tests count deliveries and pump messages where a
 * trigger should arrive by itself.
 */
#include "TaskTestSupport.h"

#include "foundation/task/DecoratedTask.h"
#include "foundation/task/ThreadSafeAsyncUpdater.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using task_testing::RecordingTaskListener;
using task_testing::ScriptedTask;
using Calls = std::vector<juce::String>;

TEST (TaskTest, NewTaskStartsWithItsNameAsDescriptionAndStatus)
{
    ScriptedTask t ("Upload");
    EXPECT_EQ (t.getName(), "Upload");
    EXPECT_EQ (t.getDescription(), "Upload");
    EXPECT_EQ (t.getStatus(), "Upload");
    EXPECT_EQ (t.getProgress(), 0.0f);
    EXPECT_FALSE (t.isRunning());
    EXPECT_FALSE (t.isFinished());
    EXPECT_TRUE (t.shouldContinue());
    EXPECT_EQ (t.toText(), "");
}

TEST (TaskTest, SameTextTwiceNotifiesOnce)
{
    ScriptedTask t ("T");
    RecordingTaskListener l;
    t.addListener (&l);
    t.setStatus ("Sending", true);
    t.setStatus ("Sending", true);
    t.setDescription ("Clip", true);
    t.setDescription ("Clip", true);
    // The flag governs the notification alone: the text is stored either way.
    t.setStatus ("Quiet", false);
    EXPECT_EQ (l.calls, (Calls { "status Sending", "description Clip" }));
    EXPECT_EQ (t.getStatus(), "Quiet");
    t.removeListener (&l);
}

TEST (TaskTest, ProgressNotifiesOnlyRealChangesWhenAsked)
{
    struct Case
    {
        float stored;
        float set;
        bool notify;
        bool expectNotification;
    };
    // NaN is unequal to itself, so NaN set over NaN counts as a change and must notify, while 40
    // over 40 stays silent. Going from 40 to 50 is silent too when notify is false.
    const Case cases[] = {
        { 40.0f, 40.0f, true, false },
        { 40.0f, 50.0f, false, false },
        { 40.0f, 50.0f, true, true },
        { NAN, NAN, true, true },
        { 40.0f, NAN, true, true },
    };
    for (auto& c : cases)
    {
        ScriptedTask t ("T");
        t.setProgress (c.stored, false);
        RecordingTaskListener l;
        t.addListener (&l);
        t.setProgress (c.set, c.notify);
        EXPECT_EQ (l.calls.size(), c.expectNotification ? 1u : 0u) << c.stored << " -> " << c.set;
        EXPECT_TRUE (t.getProgress() == c.set || (std::isnan (c.set) && std::isnan (t.getProgress())));
        t.removeListener (&l);
    }
}

TEST (TaskTest, ProgressFromCounts)
{
    ScriptedTask t ("T");
    t.setProgress (5, 20, false);
    EXPECT_EQ (t.getProgress(), 25.0f);
    t.setProgress (1, 3, false);
    EXPECT_FLOAT_EQ (t.getProgress(), 100.0f / 3.0f);
}

TEST (TaskTest, ValuesAreStoredByIdAndOnlyChangesNotify)
{
    ScriptedTask t ("T");
    RecordingTaskListener l;
    t.addListener (&l);

    trelm::Value out ((int32_t) 99);
    EXPECT_FALSE (t.getValue (trelm::Id (7), out));
    EXPECT_EQ (out, trelm::Value ((int32_t) 99)) << "untouched";

    t.setValue (trelm::Id (7), trelm::Value ((int32_t) 3), true);
    t.setValue (trelm::Id (7), trelm::Value ((int32_t) 3), true);
    t.setValue (trelm::Id (7), trelm::Value ((int32_t) 4), true);
    t.setValue (trelm::Id (8), trelm::Value (juce::String ("x")), false);

    // For id 7 the first 3 is new, the second 3 changes nothing and the 4 is a change, which makes
    // two texts. Id 8 was set with notify false and leaves none.
    EXPECT_EQ (l.calls, (Calls { "value 7", "value 7" }));
    ASSERT_TRUE (t.getValue (trelm::Id (7), out));
    EXPECT_EQ (out, trelm::Value ((int32_t) 4));
    ASSERT_TRUE (t.getValue (trelm::Id (8), out));
    EXPECT_EQ (out, trelm::Value (juce::String ("x")));
    t.removeListener (&l);
}

TEST (TaskTest, FlagsFollowTheLifecycle)
{
    // Runs inside execute() and must find progress 0 and no stop request, although 70 and a stop
    // were set beforehand: execute() has to reset both before it calls the work.
    ScriptedTask t ("T", [] (ScriptedTask& self) {
        EXPECT_TRUE (self.isRunning());
        EXPECT_EQ (self.getProgress(), 0.0f);
        EXPECT_TRUE (self.shouldContinue());
        return false;
    });
    RecordingTaskListener l;
    t.addListener (&l);

    t.setProgress (70.0f, false);
    t.requestStopAndRestart();
    EXPECT_FALSE (t.shouldContinue());
    EXPECT_TRUE (t.isRestartRequested());
    EXPECT_FALSE (t.execute (nullptr));
    EXPECT_TRUE (t.isRunning()) << "only an end clears running";
    EXPECT_FALSE (t.isRestartRequested());

    t.setFinished();
    EXPECT_FALSE (t.isRunning());
    EXPECT_TRUE (t.isFinished());

    // Runs the work a second time, so progress must drop from 100 to 0 again while the finished
    // flag stays.
    t.execute (nullptr);
    EXPECT_TRUE (t.isFinished()) << "execute keeps finished";
    t.requestStop();
    EXPECT_FALSE (t.shouldContinue());
    EXPECT_FALSE (t.isRestartRequested());

    t.setCancelled();
    EXPECT_FALSE (t.isFinished());
    EXPECT_FALSE (t.isRunning());
    EXPECT_EQ (l.calls, (Calls { "finished 100", "cancelled 0" }));
    t.removeListener (&l);
}

TEST (TaskTest, TaskNumbersCountUp)
{
    // The counter is shared by the whole process, so earlier callers may have advanced it; the
    // lower bound and the step are fixed, not the first number.
    const int first = task::Task::nextTaskNumber();
    EXPECT_GE (first, 1);
    EXPECT_EQ (task::Task::nextTaskNumber(), first + 1);
}

TEST (TaskTest, DeletionIsTheLastNotification)
{
    // Declared outside the block so that it outlives the task, whose destruction sends the last
    // text.
    RecordingTaskListener l;
    {
        ScriptedTask t ("T");
        t.addListener (&l);
        t.setFinished();
    }
    EXPECT_EQ (l.calls, (Calls { "finished 100", "deleted" }));
}

// Listens to the task it wraps, which is how changes reach the decorator. Its destructor body runs
// before that of DecoratedTask, so it unregisters while the wrapped task can still be asked for.
class MirroringTask : public task::DecoratedTask
{
public:
    explicit MirroringTask (task::Task* wrapped) : task::DecoratedTask (wrapped) { wrapped->addListener (this); }
    ~MirroringTask() override { getWrappedTask()->removeListener (this); }
    bool run() override { return true; }
};

TEST (DecoratedTaskTest, MirrorsTheWrappedTaskAndTellsItsOwnListeners)
{
    auto* inner = new ScriptedTask ("Inner");
    MirroringTask outer (inner);
    RecordingTaskListener l;
    outer.addListener (&l);

    EXPECT_EQ (outer.getName(), "Inner");
    inner->setStatus ("Working", true);
    inner->setDescription ("A clip", true);
    inner->setProgress (42.0f, true);
    inner->setValue (trelm::Id (3), trelm::Value (true), true);
    inner->setFinished(); // not mirrored

    EXPECT_EQ (l.calls, (Calls { "status Working", "description A clip", "progress 42", "value 3" }));
    EXPECT_EQ (outer.getStatus(), "Working");
    trelm::Value v;
    ASSERT_TRUE (outer.getValue (trelm::Id (3), v));
    EXPECT_EQ (v, trelm::Value (true));
    EXPECT_FALSE (outer.isFinished());
    outer.removeListener (&l);
}

// Counts in a plain int, so deliveries and reads have to share a thread; the tests call nothing
// but triggerAsyncUpdate() from another one.
class CountingUpdater : public task::ThreadSafeAsyncUpdater
{
public:
    void handleAsyncUpdate() override { ++updates; }
    int updates = 0;
};

TEST (ThreadSafeAsyncUpdaterTest, BurstOfTriggersGivesOneUpdate)
{
    CountingUpdater u;
    std::thread other ([&] { for (int i = 0; i < 10; ++i) u.triggerAsyncUpdate(); });
    other.join();
    // The eleventh trigger: the join has ended the other ten, and no message has been pumped yet.
    // All eleven must end in one update.
    u.triggerAsyncUpdate();
    EXPECT_TRUE (u.isUpdatePending());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return u.updates == 1; }));
    EXPECT_FALSE (u.isUpdatePending());
}

TEST (ThreadSafeAsyncUpdaterTest, CancelledUpdateIsNotDeliveredAndImmediateOneIs)
{
    CountingUpdater u;
    u.triggerAsyncUpdate();
    u.cancelPendingUpdate();
    u.handleUpdateNowIfNeeded();
    EXPECT_EQ (u.updates, 0);

    u.triggerAsyncUpdate();
    u.handleUpdateNowIfNeeded();
    EXPECT_EQ (u.updates, 1);
    // The message posted by the second trigger finds nothing pending.
    CountingUpdater marker;
    // Posted after the message of u, so once marker has counted, that earlier message has had its
    // turn.
    marker.triggerAsyncUpdate();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return marker.updates == 1; }));
    EXPECT_EQ (u.updates, 1);
}

TEST (ThreadSafeAsyncUpdaterTest, MessageForADeletedUpdaterIsDropped)
{
    auto doomed = std::make_unique<CountingUpdater>();
    doomed->triggerAsyncUpdate();
    // The message is still queued when its updater goes away. No count is left to check, so the
    // test passes when the queue gets past that message to the one of marker.
    doomed.reset();
    CountingUpdater marker;
    marker.triggerAsyncUpdate();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return marker.updates == 1; }));
}
} // namespace
