/*
 * Drives ServiceManager as the owner of running tasks: starting, replacing, finishing and
 * cancelling them, and keeping a text and a result view for ended ones. A start files a wrapper
 * around a ServiceTask under its service, and the end pool later files the outcome under that
 * ServiceTask. Some tests use idle wrappers and send the notifications themselves, others run
 * uploads on the pool until they are stopped. Listener calls and work requested from other threads
 * reach the message thread as posted messages, so many checks come in pairs, before and after
 * pumping.
 */
#include "online/AsyncTaskOwner.h"

#include "foundation/task/TaskManager.h"
#include "online/ServiceEndPool.h"
#include "online/tests/ServiceCoreTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace remote_media
{
namespace
{
using namespace coretest;
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using quelbrane_testing::waitUntil;

/** The process-wide manager with SoundCloud and Mixcloud, and their live services. */
class TaskOwner : public ::testing::Test
{
protected:
    TaskOwner()
    {
        soundcloud = manager.getService ("SoundCloud", true);
        mixcloud = manager.getService ("Mixcloud", true);
    }

    ~TaskOwner() override
    {
        // Signalled first, so runs still looping in runUntilStopped can leave whatever cancelAll
        // does. The listener list is global and holds a pointer to heard, which therefore has to
        // come off before this fixture is gone.
        release.signal();
        manager.cancelAll();
        ServiceManager::removeTaskListener (&heard);
    }

    /** A wrapper filed as the service's running task, not queued on the pool. */
    ServiceManager::Wrapper startIdle (const core::Ref<Service>& service)
    {
        return manager.startTask (service.get(), new ServiceTask (service.get()), 0.1f);
    }

    /** Makes the service's uploads run until they are stopped (or released). */
    void runUntilStopped (const core::Ref<Service>& service)
    {
        dynamic_cast<FakeService*> (service.get())->onRun = [this] (ServiceTask* serviceTask) {
            // Counted before the loop, so launchAndWait can see that the run has begun and is not
            // merely queued.
            ++entered;
            while (serviceTask->shouldContinue() && ! release.wait (5))
            {
            }
        };
    }

    /** Starts an upload on the pool and waits until its run began. */
    void launchAndWait (const core::Ref<Service>& service)
    {
        // Read before the launch: a run that began quickly would otherwise be in the count
        // already, and the wait would never see it rise.
        const int before = entered.load();
        service->launchUploadTask();
        ASSERT_TRUE (waitUntil ([&] { return entered.load() > before; }));
    }

    // Declared first and so destroyed last: manager refers into it, and the service references
    // below are dropped before it goes.
    ScopedServices services { enabling ({ "SOUNDCLOUD", "MIXCLOUD" }) };
    ServiceManager& manager = services.manager;
    core::Ref<Service> soundcloud, mixcloud;
    RecordingListener heard;
    // Manual reset, so one signal stays set and frees every waiting run. An event that reset
    // itself would free only one of two uploads.
    juce::WaitableEvent release { true };
    std::atomic<int> entered { 0 };
};

TEST_F (TaskOwner, ASecondStartForTheSameServiceReplacesTheFirst)
{
    auto first = startIdle (soundcloud);
    auto second = startIdle (soundcloud);

    EXPECT_EQ (second, manager.getRunningTask (soundcloud.get()));
    EXPECT_EQ (1, manager.getRunningCount());
    EXPECT_EQ (1, task::TaskTelltale::getInstance().getState());

    startIdle (mixcloud);
    // Three starts but two services: the telltale reads 2 because the second SoundCloud start took
    // the place of the first.
    EXPECT_EQ (2, task::TaskTelltale::getInstance().getState());
}

TEST_F (TaskOwner, CancellingAServiceWithoutARunningTaskAnswersFalseAndChangesNothing)
{
    auto running = startIdle (mixcloud);
    EXPECT_FALSE (manager.cancelTask (soundcloud.get()));
    EXPECT_EQ (1, manager.getRunningCount());
    EXPECT_EQ (running, manager.getRunningTask (mixcloud.get()));
    EXPECT_FALSE (manager.isCancelling (running.get()));
    // One live entry for each service: the refused cancel released neither.
    EXPECT_EQ (2, manager.countLive (mixcloud.get()) + manager.countLive (soundcloud.get()));
}

TEST_F (TaskOwner, AFinishedTaskIsReleasedOnlyAfterTheFollowingAsynchronousUpdate)
{
    RecordingListener watcher;
    // A plain pointer, so the test holds no reference once the inner scope ends. From then on the
    // wrapper lives only as long as the manager keeps it.
    task::Task* wrapper = nullptr;
    {
        auto started = startIdle (soundcloud);
        started->addListener (&watcher);
        wrapper = started.get();
    }

    // Moves the wrapper from the running tasks to the ended ones, which still hold it. The
    // deletion count therefore stays at zero until the update.
    manager.taskFinished (wrapper);
    EXPECT_EQ (0, manager.getRunningCount());
    EXPECT_TRUE (manager.isEnded (wrapper));
    EXPECT_EQ (0, watcher.deleted);

    // Runs the pending update now instead of through the message loop. The wrapper pointer must
    // not be used after this.
    manager.handleUpdateNowIfNeeded();
    EXPECT_EQ (1, watcher.deleted);
}

TEST_F (TaskOwner, AFinishedNotificationOfATaskNotRunningCountsAsACancellation)
{
    RecordingListener watcher;
    auto wrapper = startIdle (soundcloud);
    auto replacement = startIdle (soundcloud); // the first is no longer the running one

    // The local reference keeps the replaced wrapper alive, so it can still be passed in. The
    // manager matches the wrapper itself and not just its service, otherwise the replacement would
    // be taken out of the running tasks.
    manager.taskFinished (wrapper.get());
    EXPECT_FALSE (manager.isEnded (wrapper.get())); // not in cancelled either: ignored
    EXPECT_EQ (replacement, manager.getRunningTask (soundcloud.get()));
}

TEST_F (TaskOwner, CancelTaskCancelsTheWrapperWhichReleasesTheService)
{
    runUntilStopped (soundcloud);
    ServiceManager::addTaskListener (&heard);
    launchAndWait (soundcloud);

    EXPECT_TRUE (manager.cancelTask (soundcloud.get()));
    // The running entry goes before cancelTask returns, while the listeners hear of it only once
    // messages are pumped.
    EXPECT_FALSE (manager.hasRunningTask (soundcloud.get()));
    EXPECT_EQ (0, task::TaskTelltale::getInstance().getState());

    ASSERT_TRUE (pumpUntil ([&] { return heard.cancelled == 1; }));
    EXPECT_EQ (0, manager.countLive (soundcloud.get()));
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (1, manager.getEndedTaskCount());
    auto texts = manager.getEndedTaskTexts();
    ASSERT_EQ (1u, texts.size());
    EXPECT_EQ (juce::String ("Cancelled SoundCloud"), texts.begin()->second);
}

TEST_F (TaskOwner, AnUploadThatEndsFilesFinishedWithItsServiceName)
{
    // Atomic because the pool thread writes it and this thread reads it.
    std::atomic<const ServiceTask*> ran { nullptr };
    dynamic_cast<FakeService*> (soundcloud.get())->onRun = [&ran] (ServiceTask* serviceTask) {
        ran = serviceTask;
        serviceTask->setStatus ("Uploading", true);
        // The progress report is what stores the service name for the end text. Without one the
        // text would be just "Finished ", as the EndTexts cases show.
        serviceTask->setProgress (50.0f, true);
    };
    ServiceManager::addTaskListener (&heard);
    soundcloud->launchUploadTask();

    ASSERT_TRUE (pumpUntil ([&] { return heard.finished == 1; }));
    EXPECT_EQ (0, manager.getRunningCount());
    ASSERT_TRUE (flushPostedMessages());
    auto texts = manager.getEndedTaskTexts();
    ASSERT_EQ (1u, texts.size());
    EXPECT_EQ (juce::String ("Finished SoundCloud"), texts.begin()->second);
    EXPECT_EQ (ran.load(), texts.begin()->first); // a key only: the task itself is gone by now
}

TEST_F (TaskOwner, CancelTaskFromAnotherThreadAnswersTrulyAndCancelsOnTheMessageThread)
{
    runUntilStopped (soundcloud);
    ServiceManager::addTaskListener (&heard);
    launchAndWait (soundcloud);

    // Each starts as the opposite of what is expected, so an answer that was never assigned fails
    // the test.
    bool first = false, second = true, none = true;
    std::thread caller ([&] {
        first = manager.cancelTask (soundcloud.get());
        // False because the first call has already taken the task out of the running ones,
        // although no message has been handled yet.
        second = manager.cancelTask (soundcloud.get());
        none = manager.cancelTask (mixcloud.get());
    });
    caller.join(); // it never waited for this (message) thread

    EXPECT_TRUE (first);
    EXPECT_FALSE (second);
    EXPECT_FALSE (none);
    EXPECT_FALSE (manager.hasRunningTask (soundcloud.get()));
    ASSERT_TRUE (pumpUntil ([&] { return heard.cancelled == 1; }));
    EXPECT_EQ (0, task::TaskTelltale::getInstance().getState());
}

TEST_F (TaskOwner, OperationsFromAnotherThreadPostTheirWrapperWorkToTheMessageThread)
{
    ServiceManager::Wrapper started;
    std::thread starter ([&] { started = manager.startTask (soundcloud.get(), new ServiceTask (soundcloud.get()), 0.1f, 0); });
    starter.join();

    // Filed at once; followed once the message thread got to it.
    EXPECT_EQ (started, manager.getRunningTask (soundcloud.get()));
    // The wrapper is filed on the calling thread, but the manager registers as its listener only
    // in the posted part.
    EXPECT_FALSE (started->isRegistered (&manager));
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_TRUE (started->isRegistered (&manager));
    EXPECT_EQ (1, task::TaskTelltale::getInstance().getState());

    std::thread canceller ([&] { manager.cancelAll(); });
    canceller.join();
    // Unlike cancelTask, which drops its entry at once even from another thread, cancelAll called
    // there changes nothing until the message thread handles it.
    EXPECT_EQ (1, manager.getRunningCount());
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (0, manager.getRunningCount());
    EXPECT_FALSE (started->isRegistered (&manager));
}

TEST_F (TaskOwner, StopAllCancelsEveryTaskAndDeliversItsNotificationsAtOnce)
{
    runUntilStopped (soundcloud);
    runUntilStopped (mixcloud);
    ServiceManager::addTaskListener (&heard);
    launchAndWait (soundcloud);
    launchAndWait (mixcloud);

    manager.stopAll();
    EXPECT_EQ (0, manager.getRunningCount());
    // Nothing is pumped between stopAll and this check, so both notifications must have been
    // delivered before it returned.
    EXPECT_EQ (2, heard.cancelled);
    EXPECT_EQ (0, task::TaskTelltale::getInstance().getState());
}

TEST_F (TaskOwner, CancelAllCancelsAndForgetsEveryTask)
{
    runUntilStopped (soundcloud);
    runUntilStopped (mixcloud);
    ServiceManager::addTaskListener (&heard);
    launchAndWait (soundcloud);
    launchAndWait (mixcloud);

    manager.cancelAll();
    EXPECT_EQ (0, manager.getRunningCount());
    // After cancelAll the running count is zero at once, but the notifications still need the
    // message loop, in contrast to stopAll.
    ASSERT_TRUE (pumpUntil ([&] { return heard.cancelled == 2; }));
    EXPECT_FALSE (manager.cancelTask (soundcloud.get()));
}

// The expected text is the word for the end, a space and the stored label. Progress followed by a
// cancel gives "Cancelled SoundCloud"; an end with no label stored leaves "Finished " with its
// trailing space.
struct EndTextCase
{
    const char* name;
    bool progressFirst;
    bool pausedDuringProgress;
    bool cancelled;
    const char* expected;
};

class EndTexts : public TaskOwner, public ::testing::WithParamInterface<EndTextCase>
{
};

TEST_P (EndTexts, NameTheEndAndTheServiceOnceALabelWasStored)
{
    const auto c = GetParam();
    auto wrapper = startIdle (soundcloud);
    auto* pool = manager.getEndPool();
    ASSERT_NE (nullptr, pool);
    // The end texts are keyed by this inner task, not by the wrapper that the notifications carry.
    auto* serviceTask = dynamic_cast<ServiceTask*> (wrapper->getWrappedTask());

    if (c.progressFirst)
    {
        // Progress reported while the task pool is suspended stores no label. The pool is resumed
        // before the end is sent, so only the progress step is affected.
        if (c.pausedDuringProgress)
            manager.getTaskPool()->suspend (-1);
        pool->taskProgressChanged (wrapper.get(), 10.0f);
        if (c.pausedDuringProgress)
            manager.getTaskPool()->resume();
    }
    if (c.cancelled)
        pool->taskCancelled (wrapper.get());
    else
        pool->taskFinished (wrapper.get());

    const auto texts = pool->getEndedTexts();
    ASSERT_EQ (1u, texts.count (serviceTask));
    EXPECT_EQ (juce::String (c.expected), texts.at (serviceTask));
}

INSTANTIATE_TEST_SUITE_P (Ends, EndTexts,
                          ::testing::Values (EndTextCase { "FinishedAfterProgress", true, false, false, "Finished SoundCloud" },
                                             EndTextCase { "CancelledAfterProgress", true, false, true, "Cancelled SoundCloud" },
                                             EndTextCase { "FinishedBeforeAnyLabel", false, false, false, "Finished " },
                                             EndTextCase { "ProgressWhilePaused", true, true, false, "Finished " }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TaskOwner, AWrapperWithoutAServiceTaskFilesItsEndUnderTheNullKey)
{
    struct PlainTask : task::Task
    {
        PlainTask() : task::Task ("plain") {}
        bool run() override { return true; }
    };
    startIdle (soundcloud); // makes the end pool
    // Built by hand around a task that is not a ServiceTask, so there is no service to name and no
    // key but null to file the end under.
    core::Ref<task::AsyncThreadedTask> wrapper (new task::AsyncThreadedTask (new PlainTask(), 0.1f, 0));
    manager.getEndPool()->taskCancelled (wrapper.get());
    const auto texts = manager.getEndedTaskTexts();
    ASSERT_EQ (1u, texts.count (nullptr));
    EXPECT_EQ (juce::String ("Cancelled "), texts.at (nullptr));
}

TEST_F (TaskOwner, ResultViewsAreFiledUnderTheirTaskAndDeletedWithTheirEntry)
{
    struct View : juce::Component
    {
        explicit View (bool& flag) : deleted (flag) {}
        ~View() override { deleted = true; }
        bool& deleted;
    };

    auto wrapper = startIdle (soundcloud);
    auto* serviceTask = dynamic_cast<ServiceTask*> (wrapper->getWrappedTask());
    bool deleted = false;
    auto* view = new View (deleted);

    // Creates the entry although the task has not ended, which is why the count is 1 and its text
    // is empty. The view now belongs to that entry, so the test does not delete it.
    manager.setTaskResultView (serviceTask, view);
    EXPECT_EQ (view, manager.getTaskResultView (serviceTask));
    EXPECT_EQ (1, manager.getEndedTaskCount());
    EXPECT_TRUE (manager.getEndedTaskTexts().at (serviceTask).isEmpty());
    EXPECT_EQ (nullptr, manager.getTaskResultView (nullptr));

    // Removing the entry deletes the view too; the view pointer is dangling from here on.
    manager.removeEndedTask (serviceTask);
    EXPECT_TRUE (deleted);
    EXPECT_EQ (0, manager.getEndedTaskCount());
    EXPECT_EQ (nullptr, manager.getTaskResultView (serviceTask));
}

TEST (TaskOwnerWithoutEndPool, EndPoolQueriesAnswerNothing)
{
    FakePluginFactories factories;
    // No task is started on this manager, so it has no end pool. The queries must then answer
    // empty or null, and the removal must do nothing.
    ServiceManager manager ({});
    EXPECT_EQ (0, manager.getEndedTaskCount());
    EXPECT_EQ (nullptr, manager.getTaskResultView (nullptr));
    EXPECT_TRUE (manager.getEndedTaskTexts().empty());
    manager.removeEndedTask (nullptr);
}
} // namespace
} // namespace remote_media

namespace remote_media
{
namespace
{
using namespace coretest;

TEST (TaskOwnerShutdown, WrappersStillHeldAtDeletionNoLongerTellTheGlobalListeners)
{
    ScopedServices services (enabling ({ "SOUNDCLOUD" }));
    auto& manager = services.manager;
    RecordingListener heard;
    ServiceManager::addTaskListener (&heard);

    auto service = manager.getService ("SoundCloud", true);
    // A plain pointer again: when the inner scope ends, the manager's reference is what keeps the
    // wrapper alive until shutdown.
    task::Task* wrapper = nullptr;
    {
        auto started = manager.startTask (service.get(), new ServiceTask (service.get()), 0.1f);
        manager.attachTaskListeners (started.get());
        wrapper = started.get();
    }
    manager.taskFinished (wrapper); // ended: held until an update that will not come first

    shutdownServices();
    EXPECT_EQ (0, heard.deleted);
    // Shows that heard really was attached to the wrapper. Without this, the zero deletions above
    // could simply mean that it was never listening.
    EXPECT_EQ (1, heard.added);
}
} // namespace
} // namespace remote_media
