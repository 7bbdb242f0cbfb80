/*
 * Feeds an UploadProgress view the task notifications it would get from the service manager and
 * checks what it shows and when it closes. Several tests call the listener methods directly with a
 * wrapper around a service task, so no upload has to run; two start a task in the real manager to
 * cover the status line and the cancel button. The view tells its own tasks from others by their
 * service. Label changes arrive with a posted message, so the queue is flushed before the text is
 * read.
 */
#include "online/UploadProgress.h"

#include "foundation/task/AsyncThreadedTask.h"
#include "online/ServiceManager.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using quelbrane_testing::flushPostedMessages;

struct StatusLineCase
{
    const char* line;
    const char* expected;
};

class StatusLine : public ::testing::TestWithParam<StatusLineCase>
{
};

TEST_P (StatusLine, TheThirdFieldIsTheStatus)
{
    EXPECT_EQ (juce::String (GetParam().expected), UploadProgress::statusOfLine (GetParam().line));
}

// Fields are split at colons and trimmed, and a line with fewer than three gives an empty status.
// A quoted colon does not split: in the last case the fields are Name, 5%, "a:b" with its quotes
// kept, and c.
INSTANTIATE_TEST_SUITE_P (Lines, StatusLine,
                          ::testing::Values (StatusLineCase { "Name: 37.5%:Uploading", "Uploading" },
                                             StatusLineCase { "SoundCloud: 0%: Transcoding ", "Transcoding" },
                                             StatusLineCase { "Name: 37.5%", "" },
                                             StatusLineCase { "Name", "" },
                                             StatusLineCase { "", "" },
                                             StatusLineCase { "Name: 5%:\"a:b\":c", "\"a:b\"" }));

/** A progress view of one service, with wrappers around service tasks of that service
    and of another, fed to the view as the manager would deliver them. */
class ProgressView : public ::testing::Test
{
protected:
    core::Ref<task::AsyncThreadedTask> wrap (testsupport::ServiceFixture& owner)
    {
        // The task is wrapped but not started; the tests send its notifications by hand.
        return core::Ref<task::AsyncThreadedTask> (new task::AsyncThreadedTask (owner.makeServiceTask().get(), 0.1f, 0));
    }

    testsupport::ServiceFixture own, other { core::Ref<testsupport::QuietService> (new testsupport::QuietService ("Mixcloud")) };
    UploadProgress view { own.service.get(), nullptr };
};

TEST_F (ProgressView, HasItsSizeChildrenAndLayout)
{
    EXPECT_EQ (300, view.getWidth());
    EXPECT_EQ (120, view.getHeight());
    ASSERT_EQ (3, view.getNumChildComponents());

    // A new width must reach the children: 400 less a margin of 20 on each side leaves 360, and
    // the rows start 30 apart.
    view.setSize (400, 120);
    auto* label = dynamic_cast<juce::Label*> (view.getChildComponent (1));
    auto* bar = dynamic_cast<juce::ProgressBar*> (view.getChildComponent (0));
    auto* button = dynamic_cast<juce::TextButton*> (view.getChildComponent (2));
    ASSERT_TRUE (label != nullptr && bar != nullptr && button != nullptr);

    EXPECT_EQ (juce::Rectangle<int> (20, 20, 360, 20), label->getBounds());
    EXPECT_EQ (juce::Rectangle<int> (20, 50, 360, 20), bar->getBounds());
    EXPECT_EQ (juce::Rectangle<int> (20, 80, 360, 20), button->getBounds());
    EXPECT_EQ (juce::String ("Cancel"), button->getButtonText());
    EXPECT_TRUE (label->isVisible() && bar->isVisible() && button->isVisible());
    EXPECT_TRUE (label->getText().isEmpty());
}

TEST_F (ProgressView, TakesTheEndpointRecordsAccentLookWhenGivenOne)
{
    testsupport::TestEndpoint endpoint;
    ASSERT_NE (nullptr, endpoint.accentLookAndFeel);
    UploadProgress accented (own.service.get(), &endpoint);
    EXPECT_EQ (endpoint.accentLookAndFeel.get(), &accented.getLookAndFeel());
    // The view made with a null record keeps the default look.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &view.getLookAndFeel());
}

TEST_F (ProgressView, FollowsItsOwnServicesTaskAndIgnoresAnothers)
{
    auto foreign = wrap (other);
    foreign->setProgress (80.0f, false);
    view.taskProgressChanged (foreign.get(), 80.0f);
    // Flushing first lets an update posted by mistake show up before the check.
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (0.0, view.getProgress());

    auto mine = wrap (own);
    mine->setProgress (37.5f, false);
    view.taskProgressChanged (mine.get(), 37.5f);
    // The task counts in percent and the view in fractions, so 37.5 becomes 0.375.
    EXPECT_DOUBLE_EQ (0.375, view.getProgress());

    // Once its task is known, another service's notifications still change nothing.
    view.taskStatusChanged (foreign.get());
    EXPECT_DOUBLE_EQ (0.375, view.getProgress());
}

TEST_F (ProgressView, ATaskThatIsNotAServiceUploadIsIgnored)
{
    struct PlainTask : task::Task
    {
        PlainTask() : task::Task ("plain") {}
        bool run() override { return true; }
    };

    // The wrapper is of the usual type, so the view has to look at the task inside it to tell that
    // this is no service upload.
    core::Ref<task::AsyncThreadedTask> wrapper (new task::AsyncThreadedTask (new PlainTask(), 0.1f, 0));
    wrapper->setProgress (50.0f, false);
    view.taskStarted (wrapper.get());
    view.taskProgressChanged (wrapper.get(), 50.0f);
    EXPECT_EQ (0.0, view.getProgress());
}

struct EndCase
{
    const char* name;
    bool ownTask;
    bool cancelled;
    // Whether the window should still be visible after the notification.
    bool expectedOpen;
};

class ProgressViewEnd : public ProgressView, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P (ProgressViewEnd, ClosesItsDialogOnlyWhenItsOwnTaskEnds)
{
    const auto c = GetParam();
    juce::DialogWindow window ("Uploading to SoundCloud", juce::Colours::black, true, false);
    window.setContentNonOwned (&view, true);
    window.setVisible (true);

    auto ended = c.ownTask ? wrap (own) : wrap (other);

    if (c.cancelled)
        view.taskCancelled (ended.get());
    else
        view.taskFinished (ended.get());

    EXPECT_EQ (c.expectedOpen, window.isVisible());
    // The view is a fixture member that outlives this local window, so it is detached before the
    // window goes.
    window.clearContentComponent();
}

INSTANTIATE_TEST_SUITE_P (Ends, ProgressViewEnd,
                          ::testing::Values (EndCase { "OwnFinished", true, false, false },
                                             EndCase { "OwnCancelled", true, true, false },
                                             EndCase { "OtherFinished", false, false, true },
                                             EndCase { "OtherCancelled", false, true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ProgressView, IsAGlobalTaskListenerOfTheManagerWhileItLives)
{
    auto& manager = ServiceManager::getInstance();
    // The fixture's own view is already registered, so the counts are compared with this number
    // instead of zero.
    const int before = manager.getNumTaskListeners();
    {
        UploadProgress second (own.service.get(), nullptr);
        EXPECT_EQ (before + 1, manager.getNumTaskListeners());
    }
    EXPECT_EQ (before, manager.getNumTaskListeners());
}

TEST_F (ProgressView, ShowsTheStatusOfTheManagersLineAndTheWrappersProgress)
{
    auto& manager = ServiceManager::getInstance();
    auto serviceTask = own.makeServiceTask();
    auto wrapper = manager.startTask (own.service.get(), serviceTask.get(), 0.1f);
    serviceTask->setStatus ("Uploading", false);
    serviceTask->setProgress (37.5f, false);
    wrapper->setProgress (37.5f, false);
    // Pins the manager's full line first, since the view takes the third field of it as its
    // status.
    ASSERT_EQ (juce::String ("SoundCloud: 37.5%:Uploading"), manager.getTaskStatusText (own.service.get()));

    view.taskStatusChanged (wrapper.get());
    EXPECT_TRUE (view.getStatusText().isEmpty()); // the label follows in the asynchronous update
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (juce::String ("Uploading"), view.getStatusText());
    EXPECT_DOUBLE_EQ (0.375, view.getProgress());

    // The manager is shared by the tests, so the task must not stay behind in it.
    EXPECT_TRUE (manager.cancelTask (own.service.get()));
}

TEST_F (ProgressView, CancelAsksTheManagerToCancelItsServicesTaskOnceItKnowsIt)
{
    auto& manager = ServiceManager::getInstance();
    auto serviceTask = own.makeServiceTask();
    auto wrapper = manager.startTask (own.service.get(), serviceTask.get(), 0.1f);
    auto* button = dynamic_cast<juce::TextButton*> (view.getChildComponent (2));
    ASSERT_NE (nullptr, button);

    button->triggerClick();
    // A triggered click is delivered as a posted message, so it takes effect in the flush.
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_TRUE (manager.hasRunningTask (own.service.get())); // no task of its own known yet

    // Hearing of the start tells the view which task is its own; the same click now cancels it.
    view.taskStarted (wrapper.get());
    button->triggerClick();
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_FALSE (manager.hasRunningTask (own.service.get()));
}

TEST_F (ProgressView, AnEndWithoutADialogDoesNothing)
{
    // Here the view has no parent window, so the end finds nothing to close.
    auto mine = wrap (own);
    view.taskFinished (mine.get());
    EXPECT_EQ (nullptr, view.getParentComponent());
}
} // namespace
} // namespace remote_media
