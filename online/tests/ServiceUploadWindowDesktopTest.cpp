#include "online/Service.h"

#include "online/UploadProgress.h"
#include "online/tests/ServiceCoreTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using namespace coretest;

/** What the open upload window showed, read from inside its modal loop. */
struct SeenWindow
{
    bool found = false;
    juce::String title;
    juce::Colour background;
    bool resizable = true;
    bool showsProgress = false;
};

/** Looks for the modal upload window from the message loop (posting itself again until
    the window is up, a bounded number of times), notes what it shows, then lets the
    upload's run end, which closes the window from its progress view. */
void inspectThenFinish (SeenWindow& seen, juce::WaitableEvent& gate, int attemptsLeft = 200)
{
    juce::MessageManager::callAsync ([&seen, &gate, attemptsLeft] {
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        if (window == nullptr && attemptsLeft > 0)
        {
            inspectThenFinish (seen, gate, attemptsLeft - 1);
            return;
        }
        if (window != nullptr)
        {
            seen.found = true;
            seen.title = window->getName();
            seen.background = window->getBackgroundColour();
            seen.resizable = window->isResizable();
            seen.showsProgress = dynamic_cast<UploadProgress*> (window->getContentComponent()) != nullptr;
        }
        gate.signal();
    });
}

struct WindowCase
{
    const char* name;
    bool withToken;
};

class UploadWindow : public ::testing::TestWithParam<WindowCase>
{
protected:
    ScopedServices services { enabling ({ "SOUNDCLOUD" }) };
    FakeEndpoint endpoint;
};

TEST_P (UploadWindow, RunsModallyUntilTheUploadEndsWithTheServicesBackground)
{
    // A live service, as the panel holds it: the progress view follows live services' tasks.
    auto live = services.manager.getService ("SoundCloud", true);
    core::Ref<FakeService> service (dynamic_cast<FakeService*> (live.get()));
    if (GetParam().withToken)
        service->setAuthInfo (new FakeToken (endpoint));

    juce::WaitableEvent gate;
    std::atomic<bool> runEnded { false };
    service->onRun = [&] (ServiceTask*) {
        gate.wait (20000);
        runEnded = true;
    };

    SeenWindow seen;
    inspectThenFinish (seen, gate);

    UploadDetails details;
    details.showProgressWindow = true;
    const auto result = service->upload (details);

    // It came back only once the window had been seen and the upload had ended.
    EXPECT_FALSE (result.error);
    EXPECT_TRUE (runEnded.load());
    ASSERT_TRUE (seen.found);
    EXPECT_EQ (juce::String ("Uploading to SoundCloud"), seen.title);
    EXPECT_FALSE (seen.resizable);
    EXPECT_TRUE (seen.showsProgress);
    const auto expected = GetParam().withToken ? endpoint.accentLookAndFeel->findColour (juce::ResizableWindow::backgroundColourId)
                                               : juce::Colour (0xFF1F1F1Fu);
    EXPECT_EQ (expected, seen.background);
    EXPECT_EQ (nullptr, juce::Component::getCurrentlyModalComponent());

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! services.manager.hasRunningTask (service.get()); }));
    service->setAuthInfo (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Records, UploadWindow,
                          ::testing::Values (WindowCase { "WithoutToken", false }, WindowCase { "WithAccentLook", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace remote_media
