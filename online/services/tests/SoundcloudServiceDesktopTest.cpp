/*
 * Runs whole uploads through SoundcloudService with its real forms on a desktop, against a fake
 * web service and a fake converter. A case builds its ModalSteps before it calls upload(), because
 * upload() does not return until the login and details forms are closed, and the steps click from
 * a timer while those forms wait. upload() returning without an error means just that a task was
 * started, so the cases pump messages until getCurrentTask() is null before they read the result
 * or the requests the fake received. Login state reaches the service as text stored under
 * soundcloudTokenKey before make().
 */
#include "online/ServiceManager.h"
#include "online/UploadResultDialog.h"
#include "online/UploadTask.h"
#include "online/auth/LoginForm.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/SoundcloudService.h"
#include "online/services/SoundcloudUploadForm.h"
#include "online/services/tests/SoundcloudTestSupport.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/DesktopWindows.h"
#include "testing/MessagePump.h"

namespace
{
using namespace remote_media;
using namespace remote_media::servicetests;
using quelbrane_testing::clickCentre;
using quelbrane_testing::pumpUntil;

/** Uploads through the service as the recording panel starts them: its forms driven as a
    user would, the task run by the manager on its pool against the fake service. */
class SoundcloudServiceUpload : public ServicesFixture
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here, so the case body does not run, but googletest still
        // calls TearDown, which then finds soundcloud null.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        ServicesFixture::SetUp();
        service.setUserAuthScheme ("OAuth");
        transcode::Manager::getInstance().setConverter (converter);
        // The fake hands on the source's own bytes, which is why the uploaded asset can be
        // compared with recordingBytes.
        converter->copySource = true;

        // A .wav is not among the kinds the service accepts, so this recording has to go through
        // the converter to become the .ogg named in uploadFile.
        recording = temp.file ("take.wav");
        recordingBytes = writeRecording (recording, 20);
        details.sourceFile = recording.getFullPathName();
        details.uploadFile = temp.file ("take-upload.ogg").getFullPathName();
        details.title = "Friday set";
    }

    void TearDown() override
    {
        // A case that failed early may leave a task on the pool. It is waited for before the
        // service is released, since the task works with the service's infos and token. The check
        // is an EXPECT, so the clean-up below still runs if the wait times out.
        if (soundcloud != nullptr)
        {
            EXPECT_TRUE (pumpUntil ([this] { return soundcloud->getCurrentTask() == nullptr; }, 20000));
        }
        soundcloud = nullptr;
        // The pending logins and the converter live in process-wide instances, so whatever a case
        // leaves in them would reach the next case.
        PendingLogins::getInstance().end ("SoundCloud");
        transcode::Manager::getInstance().setConverter (nullptr);
        ServicesFixture::TearDown();
    }

    // Stores a live token as an earlier session would have left it. It has to run before make(),
    // because the service takes up the stored text when it is built.
    void logInBeforehand()
    {
        SoundcloudServiceInfos infos (settings);
        SoundcloudAuthToken token (infos, {});
        token.setToken (service.issueGrant().accessToken, false);
        writeToken (soundcloudTokenKey, token.saveState());
    }

    // Reads the stored text back through a new token object, so the answer shows what was saved
    // and not what the running service holds in memory.
    juce::String storedAccessToken()
    {
        SoundcloudServiceInfos infos (settings);
        SoundcloudAuthToken token (infos, readToken (soundcloudTokenKey));
        return token.getToken (true);
    }

    // Called by each case rather than by SetUp, so that a case can first choose what is stored.
    void make() { soundcloud = new SoundcloudService (settings); }

    std::shared_ptr<testsupport::FakeConverter> converter = std::make_shared<testsupport::FakeConverter>();
    juce::File recording;
    juce::MemoryBlock recordingBytes;
    UploadDetails details;
    core::Ref<SoundcloudService> soundcloud;
};

// With nothing stored, the login form comes first and the details form follows. The details form
// takes two steps: the tags typed in the first have been notified by the time the second reads
// them and clicks Ok.
TEST_F (SoundcloudServiceUpload, LogsInThroughTheRedirectUploadsTheConvertedRecordingAndDeliversTheResult)
{
    make();
    bool redirectTaken = false;
    juce::String formTitle, formTags;
    ModalSteps user {
        ModalSteps::on<SoundcloudLoginForm> ([&] (SoundcloudLoginForm& form) {
            // The click starts the pending login whose code and state the redirect must carry, so
            // it has to come before handleURL(). The redirect is handled while the login form is
            // still modal.
            clickCentre (form.getConnectButton());
            redirectTaken = soundcloud->handleURL (redirectFor ("soundcloud/"));
        }),
        ModalSteps::on<SoundcloudUploadDetailsForm> ([&] (SoundcloudUploadDetailsForm& form) {
            formTitle = form.title.getText();
            form.tags.setText ("live,house", true);
        }),
        ModalSteps::on<SoundcloudUploadDetailsForm> ([&] (SoundcloudUploadDetailsForm& form) {
            formTags = form.tags.getText();
            clickCentre (form.okButton);
        }),
    };

    const auto started = soundcloud->upload (details);

    // An assertion that stops the case: if the dialogs did not come in this order, no upload was
    // confirmed and the checks below would mean nothing.
    ASSERT_TRUE (user.allDone());
    EXPECT_FALSE (user.gaveUp());
    EXPECT_TRUE (redirectTaken);
    EXPECT_FALSE (started.error);
    EXPECT_EQ (juce::String ("Friday set"), formTitle);
    EXPECT_EQ (juce::String ("live,house"), formTags);
    ASSERT_TRUE (pumpUntil ([this] { return soundcloud->getCurrentTask() == nullptr; }, 20000));

    const auto accessToken = soundcloud->getAuthInfo()->getToken (true);
    EXPECT_TRUE (service.isLive (accessToken));
    // The token in use and the stored one must agree, or the next start would come up with a
    // different login.
    EXPECT_EQ (accessToken, storedAccessToken());

    const auto& result = soundcloud->getLastResult();
    ASSERT_FALSE (result.error) << result.message;
    EXPECT_TRUE (result.trackId.isNotEmpty());
    EXPECT_EQ (service.getAddress() + "/tracks/" + result.trackId, result.links["View"]);

    const auto parts = uploadedParts (service);
    ASSERT_EQ (1u, parts.size());
    ASSERT_NE (nullptr, findPart (parts[0], "oauth_token"));
    EXPECT_EQ (accessToken, findPart (parts[0], "oauth_token")->text());
    // The typed "live,house" is split at the comma and joined with spaces, and the service's fixed
    // tag is added last.
    EXPECT_EQ (juce::String ("live house soundcloud:source=tarnweld"), findPart (parts[0], "track[tag_list]")->text());
    // No step touches the privacy box, so this is the form's first choice.
    EXPECT_EQ (juce::String ("public"), findPart (parts[0], "track[sharing]")->text());
    const auto* asset = findPart (parts[0], "track[asset_data]");
    ASSERT_NE (nullptr, asset);
    EXPECT_EQ (juce::String ("take-upload.ogg"), asset->fileName);
    EXPECT_TRUE (asset->data == recordingBytes) << "exactly the converted file's bytes";
    EXPECT_EQ (1, converter->jobsAsked.load());
    EXPECT_FALSE (juce::File (details.uploadFile).exists()) << "the converted file is removed";
    EXPECT_TRUE (recording.existsAsFile());
    EXPECT_TRUE (neverInAnAddress (accessToken));
}

TEST_F (SoundcloudServiceUpload, AShownResultHasTheAccentLook)
{
    logInBeforehand();
    make();
    details.showResultWindow = true;
    juce::LookAndFeel* seenLook = nullptr;
    juce::String seenLink;
    ModalSteps user {
        ModalSteps::on<SoundcloudUploadDetailsForm> ([&] (SoundcloudUploadDetailsForm& form) { clickCentre (form.okButton); }),
        ModalSteps::on<UploadResultDialog> ([&] (UploadResultDialog& dialog) {
            // Just the address is kept, to be compared once the dialog is gone.
            seenLook = &dialog.getLookAndFeel();
            seenLink = soundcloud->getLastResult().links["View"];
            // Hiding the window ends its modal state in JUCE, which lets the result dialog finish
            // as if the user had closed it.
            dialog.findParentComponentOfClass<juce::DialogWindow>()->setVisible (false);
        }),
    };

    EXPECT_FALSE (soundcloud->upload (details).error);
    // The result dialog appears after upload() has returned, so the wait covers both the remaining
    // step and the end of the task.
    ASSERT_TRUE (pumpUntil ([&] { return user.allDone() && soundcloud->getCurrentTask() == nullptr; }, 20000));
    EXPECT_FALSE (user.gaveUp());
    EXPECT_EQ (static_cast<juce::LookAndFeel*> (soundcloud->getInfos().accentLookAndFeel.get()), seenLook);
    EXPECT_TRUE (seenLink.isNotEmpty());
}

// Logging out inside the details form leads back to the login form within the same upload() call.
// Cancelling there must not bring the old login back, so the token is checked in memory and in the
// store.
TEST_F (SoundcloudServiceUpload, LogoutInTheFormThenACancelledLoginGivesTheSharedFailedResult)
{
    logInBeforehand();
    make();
    ModalSteps user {
        ModalSteps::on<SoundcloudUploadDetailsForm> ([] (SoundcloudUploadDetailsForm& form) { clickCentre (form.logoutButton); }),
        ModalSteps::on<SoundcloudLoginForm> ([] (SoundcloudLoginForm& form) { clickCentre (form.getCancelButton()); }),
    };

    const auto result = soundcloud->upload (details);

    EXPECT_TRUE (user.allDone());
    EXPECT_FALSE (user.gaveUp());
    EXPECT_TRUE (result.error);
    EXPECT_EQ (getSharedFailedResult().message, result.message);
    EXPECT_TRUE (soundcloud->getAuthInfo()->needsLogin());
    EXPECT_TRUE (storedAccessToken().isEmpty()) << "the logout is stored";
    EXPECT_EQ (nullptr, soundcloud->getCurrentTask());
    EXPECT_TRUE (service.getRequestsTo ("/tracks.json").empty());
}

TEST_F (SoundcloudServiceUpload, LogoutInTheFormThenALoginShowsTheFormAgainForTheNewAccount)
{
    logInBeforehand();
    // Read before the upload, because the logout and the new login overwrite the stored text.
    const auto firstToken = storedAccessToken();
    make();
    ModalSteps user {
        ModalSteps::on<SoundcloudUploadDetailsForm> ([] (SoundcloudUploadDetailsForm& form) { clickCentre (form.logoutButton); }),
        ModalSteps::on<SoundcloudLoginForm> ([&] (SoundcloudLoginForm& form) {
            clickCentre (form.getConnectButton());
            soundcloud->handleURL (redirectFor ("soundcloud/"));
        }),
        ModalSteps::on<SoundcloudUploadDetailsForm> ([] (SoundcloudUploadDetailsForm& form) { clickCentre (form.okButton); }),
    };

    EXPECT_FALSE (soundcloud->upload (details).error);
    EXPECT_TRUE (user.allDone());
    ASSERT_TRUE (pumpUntil ([this] { return soundcloud->getCurrentTask() == nullptr; }, 20000));

    // A token different from the first shows that the second login really replaced the account,
    // and the oauth_token part below shows that the upload used it.
    const auto secondToken = soundcloud->getAuthInfo()->getToken (true);
    EXPECT_NE (firstToken, secondToken);
    EXPECT_EQ (secondToken, storedAccessToken());
    EXPECT_FALSE (soundcloud->getLastResult().error);
    const auto parts = uploadedParts (service);
    ASSERT_EQ (1u, parts.size());
    EXPECT_EQ (secondToken, findPart (parts[0], "oauth_token")->text()) << "sent with the new account's token";
}

TEST_F (SoundcloudServiceUpload, ACancelledFormOrLoginStartsNothing)
{
    for (const bool loggedIn : { true, false })
    {
        SCOPED_TRACE (loggedIn ? "upload form" : "login form");
        // The first round leaves a live token stored. Without this reset the second round would
        // start logged in and show the details form, and its login step would find no dialog.
        writeToken (soundcloudTokenKey, {});
        if (loggedIn)
            logInBeforehand();
        make();
        ModalSteps user { loggedIn ? ModalSteps::on<SoundcloudUploadDetailsForm> ([] (SoundcloudUploadDetailsForm& form) {
            clickCentre (form.cancelButton);
        })
                                   : ModalSteps::on<SoundcloudLoginForm> ([] (SoundcloudLoginForm& form) {
                                         clickCentre (form.getCancelButton());
                                     }) };

        const auto result = soundcloud->upload (details);

        EXPECT_TRUE (user.allDone());
        EXPECT_TRUE (result.error);
        EXPECT_EQ (nullptr, soundcloud->getCurrentTask());
    }
    // Checked after both rounds, so neither cancelled dialog may have sent a request or asked for
    // a conversion.
    EXPECT_TRUE (service.getRequestsTo ("/tracks.json").empty());
    EXPECT_EQ (0, converter->jobsAsked.load());
}
} // namespace
