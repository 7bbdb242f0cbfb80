/*
 * Runs the YouTube service through its real modal dialogs against a fake web service, from login
 * to the filed result view. `upload` blocks in the dialogs' modal loops, so a test first makes
 * `WhenModal` helpers, whose timers click inside those loops. Once the dialogs are done, `upload`
 * returns and the work goes on as a task; the test then pumps messages until `getCurrentTask()` is
 * null and reads the last result. The fixture changes process-wide singletons (manager plug-ins,
 * converter, pending logins), so its tear-down has to undo them.
 */
#include "online/services/YoutubeService.h"

#include "online/ServiceManager.h"
#include "online/ServicePlugin.h"
#include "online/UploadResultDialog.h"
#include "online/auth/LoginForm.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/YoutubeUploadForm.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using quelbrane_testing::pumpUntil;

/** Acts on the front modal dialog as the user would, once it is on screen with a `Form`
    as its content: polled on the message thread's timer, so the modal loop never waits on
    a real user. */
template <typename Form>
class WhenModal : private juce::Timer
{
public:
    // Polling starts at construction, so a helper has to exist before the call that opens its
    // dialog; that call does not return until the dialog closes.
    explicit WhenModal (std::function<void (Form&, juce::DialogWindow&)> stepToRun) : step (std::move (stepToRun)) { startTimer (20); }
    // Stops the timer while `step` still exists, as a tick during destruction would call into a
    // half-destroyed object.
    ~WhenModal() override { stopTimer(); }

    // Stays false when no dialog with a `Form` came up, which lets a test tell a skipped dialog
    // from an answered one.
    bool acted = false;

private:
    void timerCallback() override
    {
        // Two helpers may wait at the same time. The cast of the content to `Form` makes the login
        // helper ignore the details form and the other way round, so the order of the dialogs need
        // not be told to them.
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        auto* form = window != nullptr ? dynamic_cast<Form*> (window->getContentComponent()) : nullptr;
        // Leaves the timer running, so the next tick looks again.
        if (form == nullptr || ! window->isShowing() || ! form->isShowing())
            return;
        // Stopped before the step runs, because the step may close the form or leave it open for a
        // posted click; another tick would then act a second time.
        stopTimer();
        acted = true;
        step (*form, *window);
    }

    std::function<void (Form&, juce::DialogWindow&)> step;
};

/** The YouTube service as the program holds it: made by its plug-in in the manager,
    against the fake service, with a converter that copies the recording to the WebM file. */
class YoutubeThroughTheManager : public servicetests::ServicesFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: the fake service, the temporary files and the settings used below
        // are its members.
        ServicesFixture::SetUp();
        transcode::Manager::getInstance().setConverter (converter);
        converter->copySource = true;
        service.setUserJson (R"({"items": [{"id": "UC1", "snippet": {"title": "My channel", "thumbnails": {"default": {"url": ""}}}}]})");

        recording = servicetests::makeRecording (20);
        // Makes sure that the later byte comparison covers a body of several megabytes.
        ASSERT_GT (recording.getSize(), 3000000u);
        ASSERT_TRUE (temp.file ("take.wav").replaceWithData (recording.getData(), recording.getSize()));
        details.sourceFile = temp.file ("take.wav").getFullPathName();
        // Differs from the source path, which is what makes the task convert. Nothing is written
        // here; the file appears when the converter runs.
        details.uploadFile = temp.file ("take.webm").getFullPathName();

        // The factory and the enabling setting are both in place before the manager is made, since
        // the service is then fetched from that manager by its name.
        ServiceManager::setPluginFactory ("YOUTUBE", makePluginFactory<YoutubeService>());
        settings.set ("YOUTUBE_ENABLED", "true");
        auto& manager = ServiceManager::createInstance (settings);
        live = manager.getService ("Youtube", true);
        youtube = dynamic_cast<YoutubeService*> (live.get());
        ASSERT_NE (youtube, nullptr);
    }

    void TearDown() override
    {
        // The raw pointer and the counted reference are dropped before the base and the plug-in
        // factory go, so that this fixture does not keep the service alive past them.
        youtube = nullptr;
        live = nullptr;
        ServicesFixture::TearDown();
        ServiceManager::setPluginFactory ("YOUTUBE", nullptr);
        transcode::Manager::getInstance().setConverter (nullptr);
        // A login that a test began but did not finish would otherwise still be pending for the
        // next test.
        PendingLogins::getInstance().end ("Youtube");
    }

    /** The login form's Connect, then the relay's redirect handed to the program. */
    std::unique_ptr<WhenModal<GoogleLoginForm>> loginThroughTheRedirect()
    {
        return std::make_unique<WhenModal<GoogleLoginForm>> (
            [this] (GoogleLoginForm& form, juce::DialogWindow&)
            {
                form.getConnectButton().triggerClick();
                // `triggerClick` only posts the click, so the redirect is posted after it and runs
                // second. Its address is built inside the posted call, when Connect has already
                // been handled; building it earlier would come before the login has begun.
                juce::MessageManager::callAsync ([this] { redirectTaken = ServiceManager::getInstance().handleURL (redirectFor ("youtube/")); });
            });
    }

    std::shared_ptr<testsupport::FakeConverter> converter = std::make_shared<testsupport::FakeConverter>();
    juce::MemoryBlock recording;
    UploadDetails details;
    core::Ref<Service> live;
    // Borrowed from `live`, which keeps the object alive; it must be cleared no later than `live`.
    YoutubeService* youtube = nullptr;
    // Holds what the manager answered to the redirect, written from inside the modal loop and read
    // after `upload` returns.
    bool redirectTaken = false;
};

TEST_F (YoutubeThroughTheManager, LogsInThroughTheRedirectAndUploadsTheConvertedRecording)
{
    auto login = loginThroughTheRedirect();
    juce::String dialogTitle;
    // Made before `upload`, although the login dialog comes first, because there is no chance to
    // create it between the two dialogs.
    WhenModal<YoutubeUploadDetailsForm> fill (
        [&] (YoutubeUploadDetailsForm& form, juce::DialogWindow& window)
        {
            // Read while the dialog is open, as the window is gone once `upload` has returned.
            dialogTitle = window.getName();
            form.getTitleEditor().setText ("Night set", true);
            form.getTagsEditor().setText ("live,house", true);
            form.getDescriptionEditor().setText ("first\nsecond", true);
            // Item 3 is Private. The synchronous notification sets the status at once, while the
            // editors' changes arrive as posted messages.
            form.getPrivacyBox().setSelectedId (3, juce::sendNotificationSync);
            // After the editors' posted change messages.
            juce::MessageManager::callAsync ([&form] { form.getOkButton().triggerClick(); });
        });

    // Comes back after both dialogs; no error means that the upload was accepted, not that it has
    // finished.
    const auto accepted = youtube->upload (details);

    ASSERT_TRUE (login->acted && fill.acted);
    ASSERT_TRUE (redirectTaken) << "the code went to the open login form";
    EXPECT_EQ (dialogTitle, "Youtube");
    ASSERT_FALSE (accepted.error) << accepted.message;
    auto& token = *youtube->getAuthInfo();
    ASSERT_FALSE (token.needsLogin());

    // Asked before messages are pumped again, so the first task is still the current one. The call
    // is refused without dialogs, and the request count below shows that it sent nothing.
    const auto second = youtube->upload (details);
    EXPECT_TRUE (second.error) << "one upload at a time";
    EXPECT_EQ (second.message, "An upload to Youtube is already under way.");

    ASSERT_TRUE (pumpUntil ([this] { return youtube->getCurrentTask() == nullptr; }, 60000));

    const auto& result = youtube->getLastResult();
    ASSERT_FALSE (result.error) << result.message;
    EXPECT_TRUE (result.id.isNotEmpty());
    // The id is made up by the fake service, so the expected link is built from the result instead
    // of being fixed.
    const auto watch = service.getAddress() + "/watch?v=" + result.id;
    EXPECT_EQ (result.links["Watch"], watch);

    auto starts = service.getRequestsTo ("/upload/youtube/v3/videos");
    ASSERT_EQ (starts.size(), 1u);
    const auto metadata = juce::JSON::parse (starts.front().body);
    EXPECT_EQ (metadata["snippet"]["title"].toString(), "Night set");
    EXPECT_EQ (metadata["snippet"]["description"].toString(), "first\nsecond");
    // The form has no field for the category and new details start with 0, so the 10 is filled in
    // by the service.
    EXPECT_EQ ((int) metadata["snippet"]["categoryId"], 10);
    EXPECT_EQ (metadata["status"]["privacyStatus"].toString(), "private");
    // The raw text is compared, since the pieces matter: "live,house" splits into two tags, and
    // the empty list of fixed tags adds the empty third one.
    EXPECT_TRUE (starts.front().body.contains (R"("tags": ["live","house",""])")) << starts.front().body;

    std::vector<juce::MemoryBlock> puts;
    for (auto& request : service.getRequests())
        if (request.method == "PUT")
            puts.push_back (request.bodyBytes);
    ASSERT_EQ (puts.size(), 1u);
    // Equal to the recording because the converter here copies its source.
    EXPECT_EQ (puts.front(), recording) << "the converted file's bytes exactly";
    EXPECT_EQ (converter->lastTarget.getFileExtension(), ".webm");
    EXPECT_FALSE (juce::File (details.uploadFile).exists());

    // Delivered: filed with the manager as the task's result view, not shown.
    auto& manager = ServiceManager::getInstance();
    UploadResultDialog* filed = nullptr;
    // Goes through the ended tasks and keeps a view of the upload type; other views fail the cast
    // and are passed over.
    for (auto& [task, text] : manager.getEndedTaskTexts())
        if (auto* dialog = dynamic_cast<UploadResultDialog*> (manager.getTaskResultView (task)))
            filed = dialog;
    ASSERT_NE (filed, nullptr);
    EXPECT_FALSE (filed->isShowing());
    ASSERT_EQ (filed->getLinkButtons().size(), 1);
    EXPECT_EQ (filed->getLinkButtons()[0]->getButtonText(), "Watch");
    EXPECT_EQ (filed->getLinkButtons()[0]->getURL().toString (true), watch);

    const auto access = token.getToken (false);
    EXPECT_TRUE (service.isLive (access));
    EXPECT_TRUE (neverInAnAddress (access));
    EXPECT_TRUE (readToken (youtubeTokenKey).isNotEmpty());
    YoutubeServiceInfos infos (settings);
    // Builds a second token from the stored text alone; equal access tokens show that the login
    // would survive a restart.
    EXPECT_EQ (GoogleAuthToken (infos, readToken (youtubeTokenKey)).getToken (false), access) << "the token is stored";
}

TEST_F (YoutubeThroughTheManager, AFailedUploadIsDeliveredWithItsMessageAndTheConvertedFileIsRemoved)
{
    // Set before the upload starts. A 403 without a Location header gives the task no address for
    // the file, so it ends before the PUT.
    service.addRoute ("/upload/youtube/v3/videos", [] (const auto&) { return quelbrane_testing::LocalHttpServer::Reply::status (403, "{}"); });
    auto login = loginThroughTheRedirect();
    WhenModal<YoutubeUploadDetailsForm> accept ([] (YoutubeUploadDetailsForm& form, juce::DialogWindow&) { form.getOkButton().triggerClick(); });

    // The upload is still accepted here: the server's refusal is met later, in the task, and is
    // found in the last result.
    ASSERT_FALSE (youtube->upload (details).error);
    ASSERT_TRUE (login->acted && accept.acted);
    ASSERT_TRUE (pumpUntil ([this] { return youtube->getCurrentTask() == nullptr; }, 60000));

    EXPECT_TRUE (youtube->getLastResult().error);
    EXPECT_EQ (youtube->getLastResult().message, "Informations upload failled.\n");
    EXPECT_FALSE (juce::File (details.uploadFile).exists());
    for (auto& request : service.getRequests())
        EXPECT_NE (request.method, "PUT");
}

struct YoutubeFormButtonCase
{
    // Names a button, or the Escape key, which has no button of its own.
    const char* button;
    int result;
};

TEST_F (YoutubeThroughTheManager, TheFormsButtonsCloseItsDialogWithTheirResults)
{
    // The four ways out have distinct values, so the caller of `runModal` can tell a logout (-2)
    // from a cancel (-1) and from a dismissed window (0).
    const YoutubeFormButtonCase cases[] = { { "Ok", 1 }, { "Cancel", -1 }, { "Logout", -2 }, { "Escape", 0 } };
    YoutubeServiceInfos infos (settings);
    GoogleAuthToken token (infos, {});
    for (auto& c : cases)
    {
        YoutubeUploadDetails edited;
        YoutubeUploadDetailsForm form (infos, edited, token);
        // Starts with the wrong value, so the check fails if the step did not run.
        bool resizable = true;
        const juce::String name (c.button);
        WhenModal<YoutubeUploadDetailsForm> click (
            [&] (YoutubeUploadDetailsForm& shown, juce::DialogWindow& window)
            {
                resizable = window.isResizable();
                if (name == "Escape")
                {
                    // The Escape key closes it, as the close button would.
                    static_cast<juce::Component&> (window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
                    // Has to leave here, since the choice below takes any name other than Ok and
                    // Cancel as Logout.
                    return;
                }
                auto& button = name == "Ok" ? shown.getOkButton() : name == "Cancel" ? shown.getCancelButton() : shown.getLogoutButton();
                button.triggerClick();
            });
        EXPECT_EQ (form.runModal(), c.result) << c.button << " (an empty title is taken)";
        EXPECT_TRUE (click.acted);
        EXPECT_FALSE (resizable);
    }
}

TEST_F (YoutubeThroughTheManager, LogoutInTheFormThenACancelledLoginEndsTheUpload)
{
    YoutubeServiceInfos infos (settings);
    GoogleAuthToken stored (infos, {});
    stored.exchangeCode (service.issueCode());
    const auto access = stored.getToken (false);
    // Stored before the new service is made, because a service reads its token from the key when
    // it is constructed.
    writeToken (youtubeTokenKey, stored.saveState());
    // A service of its own: the manager's was made in the set-up, before this token was stored,
    // and is still logged out.
    core::Ref<YoutubeService> fresh (new YoutubeService (settings));
    ASSERT_FALSE (fresh->getAuthInfo()->needsLogin());

    // The stored token is live, so the details form opens first. Logout there leads to the login
    // form, and cancelling that ends the upload.
    WhenModal<YoutubeUploadDetailsForm> logout ([] (YoutubeUploadDetailsForm& form, juce::DialogWindow&) { form.getLogoutButton().triggerClick(); });
    WhenModal<GoogleLoginForm> cancel ([] (GoogleLoginForm& form, juce::DialogWindow&) { form.getCancelButton().triggerClick(); });

    const auto result = fresh->upload (details);

    ASSERT_TRUE (logout.acted && cancel.acted);
    EXPECT_TRUE (result.error);
    EXPECT_TRUE (result.message.isEmpty()) << "the shared failed result";
    EXPECT_TRUE (fresh->getAuthInfo()->needsLogin());
    // Logging out in the form also revokes the token at the server, besides replacing the stored
    // text checked below.
    EXPECT_TRUE (service.wasRevoked (access));
    EXPECT_TRUE (GoogleAuthToken (infos, readToken (youtubeTokenKey)).needsLogin()) << "the logged-out token is stored";
    EXPECT_EQ (fresh->getCurrentTask(), nullptr);
    EXPECT_TRUE (service.getRequestsTo ("/upload/youtube/v3/videos").empty());
}
} // namespace
} // namespace remote_media
