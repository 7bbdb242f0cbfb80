/*
 * Exercises the Service base class through FakeService and a bare subclass, then its upload path
 * and the ServiceTask that carries an upload. The tests of plain answers need no manager and use a
 * service on the stack. Those that queue, look up or cancel work first create a ScopedServices,
 * because running tasks are filed in its manager under their service. Uploads run on another
 * thread, so a test blocks the run on an event while it looks and pumps messages before it leaves.
 */
#include "online/Service.h"

#include "online/ServiceTask.h"
#include "online/tests/ServiceCoreTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using namespace coretest;
using quelbrane_testing::flushPostedMessages;

struct PathCase
{
    const char* path;
    bool accepted;
};

class SupportedFiles : public ::testing::TestWithParam<PathCase>
{
};

TEST_P (SupportedFiles, TheExtensionIsComparedIgnoringCase)
{
    FakeService service ("SoundCloud", { "wav", "MP3" });
    EXPECT_EQ (GetParam().accepted, service.isSupportedFile (GetParam().path)) << GetParam().path;
}

// Only the last extension counts, so take.wav.ogg is refused although wav is in the list. The bare
// word wav passes without any dot, while a path with no extension, or with nothing after its dot,
// is refused.
INSTANTIATE_TEST_SUITE_P (Paths, SupportedFiles,
                          ::testing::Values (PathCase { "/music/take.mp3", true }, PathCase { "/music/take.WAV", true },
                                             PathCase { "/music/take.ogg", false }, PathCase { "/music/take.wav.ogg", false },
                                             PathCase { "wav", true }, PathCase { "/music/take.", false },
                                             PathCase { "/music/take", false }));

TEST (ServiceBase, TheWildcardPatternListsTheExtensionsInOrder)
{
    // Each extension keeps the case it was given in and is followed by a semicolon, the last one
    // too.
    EXPECT_EQ (juce::String ("*.wav;*.MP3;"), FakeService ("SoundCloud", { "wav", "MP3" }).getWildcardPattern());
}

TEST (ServiceBase, WithoutExtensionsThePatternIsEmptyAndNoFileIsAccepted)
{
    FakeService service;
    EXPECT_TRUE (service.getWildcardPattern().isEmpty());
    EXPECT_FALSE (service.isSupportedFile ("/music/take.wav"));
    // An empty path must not count as a match for an empty list.
    EXPECT_FALSE (service.isSupportedFile (""));
}

TEST (ServiceBase, DefaultAnswers)
{
    // Overrides just these three methods, so the other answers checked below come from Service
    // itself.
    struct Plain : Service
    {
        bool canBrowse() override { return false; }
        bool canUpload() override { return false; }
        bool login (bool, bool) override { return false; }
    } plain;

    EXPECT_TRUE (plain.getName().isEmpty());
    EXPECT_EQ (2, plain.getCapabilities());
    EXPECT_FALSE (plain.getLogo().isValid());
    EXPECT_FALSE (plain.hasUserContent());
    EXPECT_TRUE (plain.prepareBrowse ("x"));
    EXPECT_FALSE (plain.handleURL ("x://auth/soundcloud/"));
    EXPECT_TRUE (plain.startUpload ({}).error);
    // The 5 and 10 passed in are not echoed: the default listing is empty with count and offset at
    // zero.
    const auto listing = plain.browse ("x", true, true, {}, 5, 10, nullptr, nullptr);
    EXPECT_EQ (0, listing.items.size());
    EXPECT_EQ (0, listing.count);
    EXPECT_EQ (0, listing.offset);
    // Starts with text in it, so the check below can tell that the default getStreamURL leaves the
    // caller's headers alone instead of clearing them.
    juce::String headers ("kept");
    EXPECT_TRUE (plain.getStreamURL ("remote-track://x/1", headers).isEmpty());
    EXPECT_EQ (juce::String ("kept"), headers);
    EXPECT_EQ (nullptr, plain.getAuthInfo());
    EXPECT_TRUE (plain.isAvailable());
}

struct BackgroundCase
{
    const char* name;
    bool withToken;
    bool withLook;
};

class UploadWindowBackground : public ::testing::TestWithParam<BackgroundCase>
{
};

TEST_P (UploadWindowBackground, IsTheAccentLooksWindowColourElseDarkGrey)
{
    FakeEndpoint endpoint ("client", GetParam().withLook);
    FakeService service;
    if (GetParam().withToken)
        service.setAuthInfo (new FakeToken (endpoint));

    // The accent colour needs both a token and a look. In the NoToken case the endpoint does have
    // a look, but the service has no token to reach it through, so dark grey is expected.
    const auto expected = GetParam().withToken && GetParam().withLook
                              ? endpoint.accentLookAndFeel->findColour (juce::ResizableWindow::backgroundColourId)
                              : juce::Colour (0xFF1F1F1Fu);
    EXPECT_EQ (expected, service.getUploadWindowBackground());
    if (GetParam().withToken && GetParam().withLook)
    {
        EXPECT_NE (juce::Colour (0xFF1F1F1Fu), expected); // the case tells the two apart
    }
    // Takes the token off the service while the endpoint it was built on still exists.
    service.setAuthInfo (nullptr);
}

// The lambda turns the name field into the test's name, so names must be unique and hold only
// characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P (Records, UploadWindowBackground,
                          ::testing::Values (BackgroundCase { "NoToken", false, true }, BackgroundCase { "TokenWithLook", true, true },
                                             BackgroundCase { "TokenWithoutLook", true, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ServiceUpload, AnUnavailableServiceFailsWithItsMessageAndStartsNothing)
{
    FakeEndpoint endpoint (""); // no client id in this installation
    FakeService service;
    service.setAuthInfo (new FakeToken (endpoint));

    UploadDetails details;
    details.title = "Take";
    // Asks for the window as well, so the test would also notice a refusal that came only after a
    // modal loop had begun.
    details.showProgressWindow = true;
    const auto result = service.upload (details);

    EXPECT_TRUE (result.error);
    EXPECT_EQ (juce::String ("SoundCloud is not set up in this installation."), result.message);
    // Zero shows that availability is checked before startUpload is reached.
    EXPECT_EQ (0, service.startUploads);
    EXPECT_FALSE (service.isAvailable());
    service.setAuthInfo (nullptr);
}

TEST (ServiceUpload, WithoutTheProgressWindowUploadReturnsAtOnceWithTheTaskQueued)
{
    ScopedServices services (enabling ({ "SOUNDCLOUD" }));
    core::Ref<FakeService> service (new FakeService());
    juce::WaitableEvent gate;
    // Holds the run open so the checks below cannot race with its end. The ten second limit keeps
    // a failed test from blocking the pool thread for good.
    service->onRun = [&gate] (ServiceTask*) { gate.wait (10000); };

    UploadDetails details;
    details.title = "Take";
    details.uploadFile = "/tmp/take.ogg";
    const auto result = service->upload (details);

    EXPECT_FALSE (result.error);
    EXPECT_EQ (1, service->startUploads);
    EXPECT_TRUE (services.manager.hasRunningTask (service.get()));
    EXPECT_EQ (juce::String ("Take"), service->getUploadTitle());
    EXPECT_EQ (juce::String ("/tmp/take.ogg"), service->getUploadTargetPath());

    // A second launch while it runs is ignored.
    auto running = services.manager.getRunningTask (service.get());
    // Comparing wrappers shows that the first one stayed. This differs from calling startTask
    // directly, which replaces the service's running task.
    service->launchUploadTask();
    EXPECT_EQ (running, services.manager.getRunningTask (service.get()));

    gate.signal();
    // The run refers to gate, a local of this test, so the task has to be gone before the test
    // returns. Pumping lets work posted to this thread arrive meanwhile.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! services.manager.hasRunningTask (service.get()); }));
}

TEST (ServiceUpload, AFailedStartOpensNoWindow)
{
    ScopedServices services (enabling ({ "SOUNDCLOUD" }));
    core::Ref<FakeService> service (new FakeService());
    service->startFails = true;
    UploadDetails details;
    details.showProgressWindow = true;
    EXPECT_TRUE (service->upload (details).error); // returns: no modal window waits
    EXPECT_FALSE (services.manager.hasRunningTask (service.get()));
}

TEST (ServiceTasks, ANewTaskIsNamedAfterItsServiceAndWaits)
{
    core::Ref<FakeService> service (new FakeService ("Youtube"));
    RecordingListener listener;
    core::Ref<ServiceTask> serviceTask (new ServiceTask (service.get()));
    EXPECT_EQ (juce::String ("Youtube Upload"), serviceTask->getName());
    EXPECT_EQ (juce::String ("waiting"), serviceTask->getStatus());
    EXPECT_EQ (service.get(), serviceTask->getService().get());
    EXPECT_FALSE (serviceTask->isStopRequested());
    EXPECT_FALSE (serviceTask->isRestartable());
}

TEST (ServiceTasks, RunCallsTheServiceAndAnswersWhetherNoStopCame)
{
    core::Ref<FakeService> service (new FakeService());
    core::Ref<ServiceTask> serviceTask (new ServiceTask (service.get()));
    int runs = 0;
    service->onRun = [&] (ServiceTask* running) {
        EXPECT_EQ (serviceTask.get(), running);
        ++runs;
    };
    // Called directly on this thread, without a pool. The result depends on the stop flag, not on
    // what onRun did: true here, false after the second run asks for a stop from inside.
    EXPECT_TRUE (serviceTask->run());

    service->onRun = [&] (ServiceTask* running) {
        ++runs;
        running->requestStop();
    };
    EXPECT_FALSE (serviceTask->run());
    EXPECT_EQ (2, runs);
    EXPECT_TRUE (serviceTask->isStopRequested());
}

TEST (ServiceTasks, StopAsksTheManagerToCancelTheServicesRunningTask)
{
    ScopedServices services (enabling ({ "SOUNDCLOUD" }));
    auto service = services.manager.getService ("SoundCloud", true);
    core::Ref<ServiceTask> idle (new ServiceTask (service.get()));
    // The answer tells whether the manager found something to cancel, not whether the request was
    // noted: it is false here, yet the task's own stop flag is set.
    EXPECT_FALSE (idle->requestStop()); // nothing running for the service
    EXPECT_TRUE (idle->isStopRequested());

    core::Ref<ServiceTask> serviceTask (new ServiceTask (service.get()));
    auto wrapper = services.manager.startTask (service.get(), serviceTask.get(), 0.1f);
    EXPECT_TRUE (serviceTask->requestStop());
    EXPECT_FALSE (services.manager.hasRunningTask (service.get()));
    // The wrapper's cancel released the service from the live list.
    ASSERT_TRUE (flushPostedMessages());
    EXPECT_EQ (0, services.manager.countLive (service.get()));
}
} // namespace
} // namespace remote_media
