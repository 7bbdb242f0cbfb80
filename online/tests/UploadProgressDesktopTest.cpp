/*
 * Checks the value that a modal upload window returns when its progress view hears of a task's
 * end. A posted callback feeds the view the ends of another service's task, which must leave the
 * window open, and then the end of its own. The modal loop returns once the view has closed the
 * window. A display is needed, so the tests are skipped where there is none.
 */
#include "online/UploadProgress.h"

#include "foundation/task/AsyncThreadedTask.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
struct ModalEndCase
{
    const char* name;
    bool cancelled;
    int expectedResult;
};

class ProgressWindow : public ::testing::TestWithParam<ModalEndCase>
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
    }

    core::Ref<task::AsyncThreadedTask> wrap (testsupport::ServiceFixture& owner)
    {
        return core::Ref<task::AsyncThreadedTask> (new task::AsyncThreadedTask (owner.makeServiceTask().get(), 0.1f, 0));
    }

    testsupport::ServiceFixture own, other { core::Ref<testsupport::QuietService> (new testsupport::QuietService ("Mixcloud")) };
};

TEST_P (ProgressWindow, TheModalWindowEndsWithTheResultOfItsOwnTasksEnd)
{
    const auto c = GetParam();
    UploadProgress view (own.service.get(), nullptr);
    juce::DialogWindow window ("Uploading to SoundCloud", juce::Colours::black, true, true);
    window.setContentNonOwned (&view, true);
    window.setVisible (true);

    auto foreign = wrap (other);
    auto mine = wrap (own);
    // Recorded inside the loop, because the window is closed again by the time the loop returns.
    bool openAfterForeignEnd = false;

    // From inside the modal loop, as the manager's notifications arrive there.
    juce::MessageManager::callAsync ([&] {
        view.taskFinished (foreign.get());
        view.taskCancelled (foreign.get());
        openAfterForeignEnd = window.isVisible() && window.isCurrentlyModal();

        if (c.cancelled)
            view.taskCancelled (mine.get());
        else
            view.taskFinished (mine.get());
    });

    // Blocks until the view ends the modal state, which also keeps the locals captured by
    // reference alive for the posted callback.
    const int result = window.runModalLoop();

    EXPECT_TRUE (openAfterForeignEnd);
    EXPECT_EQ (c.expectedResult, result);
    EXPECT_FALSE (window.isVisible());
    window.clearContentComponent();
}

INSTANTIATE_TEST_SUITE_P (Ends, ProgressWindow,
                          ::testing::Values (ModalEndCase { "Finished", false, 1 }, ModalEndCase { "Cancelled", true, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace remote_media
