/*
 * Runs whole uploads through the service manager to a fake server while a progress view sits in a
 * dialog window. The fixture writes the source file and puts the view in the window; each test
 * launches the task and pumps messages until the view has hidden the window. The upload runs on
 * another thread, so the flags that the tests poll are atomic and the results are read after the
 * wait has ended.
 */
#include "online/ServiceManager.h"
#include "online/UploadProgress.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/FakeOnlineService.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>

namespace remote_media
{
namespace
{
using quelbrane_testing::pumpUntil;

/** A service whose upload is the posting task, run by the manager on its pool. */
class PipelineService : public testsupport::QuietService
{
public:
    explicit PipelineService (const juce::String& host) : task (host) {}

    void runUpload (ServiceTask* serviceTask) override
    {
        task.run (details, serviceTask);
        // Set after run has returned, so a test that sees true can read the task's result.
        ran = true;
    }

    testsupport::PostingUploadTask task;
    UploadDetails details;
    std::atomic<bool> ran { false };
};

/** One upload through the manager with its progress view in a dialog window, as the
    service's upload window shows it. */
class UploadPipeline : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::MemoryBlock bytes (200000);
        // The fixed seed gives the same bytes in each run.
        juce::Random random (11);

        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] = static_cast<char> (random.nextInt (256));

        ASSERT_TRUE (temp.file ("take.ogg").replaceWithData (bytes.getData(), bytes.getSize()));
        service->details.sourceFile = temp.file ("take.ogg").getFullPathName();
        // Equal source and upload paths mean that no conversion is needed, so the file is posted
        // as it is.
        service->details.uploadFile = service->details.sourceFile;

        window.setContentNonOwned (view.get(), true);
        window.setVisible (true);
    }

    void TearDown() override
    {
        // The window does not own the view, so it must let go before the view is destroyed.
        window.clearContentComponent();
        view.reset();

        // Asking without creating keeps the teardown from making a manager just to shut it down.
        if (ServiceManager::getInstanceWithoutCreating() != nullptr)
            shutdownServices();
    }

    quelbrane_testing::FakeOnlineService server;
    quelbrane_testing::TempFolder temp;
    core::Ref<PipelineService> service { new PipelineService (server.getAddress()) };
    std::unique_ptr<UploadProgress> view = std::make_unique<UploadProgress> (service.get(), nullptr);
    juce::DialogWindow window { "Uploading to SoundCloud", juce::Colours::black, true, false };
};

TEST_F (UploadPipeline, TheViewFollowsTheUploadAndClosesWhenItFinishes)
{
    service->launchUploadTask();

    ASSERT_TRUE (pumpUntil ([this] { return ! window.isVisible(); }, 20000));
    EXPECT_TRUE (service->ran);
    EXPECT_FALSE (service->task.result.error);
    ASSERT_EQ (1u, server.getUploads().size());
    EXPECT_EQ (juce::String ("Uploading"), view->getStatusText());
    EXPECT_DOUBLE_EQ (1.0, view->getProgress());
}

TEST_F (UploadPipeline, ItsCancelButtonStopsTheTransferAndTheUploadReadsAsCancelled)
{
    std::atomic<bool> inTransfer { false };
    service->task.duringTransfer = [&inTransfer] (testsupport::PostingUploadTask& running) {
        inTransfer = true;
        // Held here until the cancel reached the task, so the stop meets a transfer under way.
        quelbrane_testing::waitUntil ([&running] { return ! running.getServiceTask()->shouldContinue(); });
    };

    service->launchUploadTask();
    ASSERT_TRUE (pumpUntil ([&inTransfer] { return inTransfer.load(); }, 20000));

    // Child 2 is the cancel button; the bar and the label come before it.
    auto* button = dynamic_cast<juce::TextButton*> (view->getChildComponent (2));
    ASSERT_NE (nullptr, button);
    button->triggerClick();

    // A closed window does not by itself show that the upload has returned, so both are awaited
    // before the result is read.
    ASSERT_TRUE (pumpUntil ([this] { return service->ran.load() && ! window.isVisible(); }, 20000));
    EXPECT_FALSE (service->task.lastCallbackAnswer);
    EXPECT_TRUE (service->task.result.error);
    EXPECT_EQ (juce::String ("Upload has been cancelled."), service->task.result.message);
    EXPECT_FALSE (ServiceManager::getInstance().hasRunningTask (service.get()));
}
} // namespace
} // namespace remote_media
