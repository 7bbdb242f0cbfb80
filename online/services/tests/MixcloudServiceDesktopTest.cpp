/*
 * Takes Mixcloud uploads from end to end on a real desktop. The manager makes the service, its
 * login and upload forms open as windows, and a list of steps clicks through them while upload()
 * is still running. The transfer goes to the fake service, the conversion to a fake converter.
 * upload() returns once the dialogs are answered and the transfer goes on after that, so tests
 * pump messages until the manager counts the task as ended, and only then read the last result.
 * Converter, plugin factory and pending logins are shared by the whole process, so TearDown resets
 * them.
 */
#include "online/services/MixcloudService.h"

#include "online/ServiceManager.h"
#include "online/ServicePlugin.h"
#include "online/UploadResultDialog.h"
#include "online/auth/LoginForm.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/MixcloudUploadForm.h"
#include "online/services/tests/MixcloudTestSupport.h"
#include "online/services/tests/ServicesDesktopSupport.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "online/tests/UploadTestSupport.h"
#include "testing/DesktopWindows.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
using namespace mixcloudtests;

using servicetests::as;
using servicetests::DialogSteps;

/** Mixcloud as the manager makes it, against the fake service, with a fake converter. */
class MixcloudDesktop : public servicetests::ServicesFixture
{
protected:
    void SetUp() override
    {
        // The forms need real windows, so without a display the test is skipped before the base
        // fixture is set up.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        ServicesFixture::SetUp();
        // The fake then writes a copy of the source as its output, so the bytes sent can be
        // compared with the recording.
        converter->copySource = true;
        transcode::Manager::getInstance().setConverter (converter);
        // An upload counts as successful only with both a true success and a key; the key is also
        // what the View and Edit links are built from.
        service.setUploadAnswer (R"({"result": {"success": true, "key": "/u/x/"}})");
        settings.set ("MIXCLOUD_ENABLED", "true");
        // Registered before start() creates the manager and asks it for the service by name.
        ServiceManager::setPluginFactory ("MIXCLOUD", makePluginFactory<MixcloudService>());
        ASSERT_FALSE (writeRecording (recording, 15.0).isEmpty()); // about 2.6 MB
        details.sourceFile = recording.getFullPathName();
        // A path other than the source makes the task convert first. With equal paths the
        // recording would be sent as it is.
        details.uploadFile = temp.file ("take.mp3").getFullPathName();
    }

    void TearDown() override
    {
        // Drops the fixture's own reference first, so that it does not keep the service alive past
        // the base teardown.
        mixcloud = nullptr;
        ServicesFixture::TearDown();
        ServiceManager::setPluginFactory ("MIXCLOUD", nullptr);
        transcode::Manager::getInstance().setConverter (nullptr);
        // Ends a login that a test left waiting, as it would otherwise still be pending when the
        // next test starts.
        PendingLogins::getInstance().end ("Mixcloud");
    }

    // Creates the manager from the current settings, so settings and stored tokens must be in
    // place before the call. The member takes over a reference, which keeps the service usable
    // after the local one is gone.
    MixcloudService& start()
    {
        auto& manager = ServiceManager::createInstance (settings);
        auto live = manager.getService ("Mixcloud", true);
        mixcloud = dynamic_cast<MixcloudService*> (live.get());
        return *mixcloud;
    }

    // Stores a live token and then starts the service, in that order, because the service picks up
    // the stored token when it is made. A temporary token object writes the state, so the stored
    // text has the form the service reads.
    void startLoggedIn()
    {
        grant = service.issueGrant();
        MixcloudServiceInfos infos (settings);
        MixcloudAuthToken saved (infos, {});
        saved.setToken (grant.accessToken, false);
        writeToken (mixcloudTokenKey, saved.saveState());
        start();
    }

    static bool click (juce::Button& button) { return quelbrane_testing::clickCentre (button); }

    std::shared_ptr<testsupport::FakeConverter> converter = std::make_shared<testsupport::FakeConverter>();
    juce::File recording = temp.file ("take.wav");
    UploadDetails details;
    // Null until start() has run.
    core::Ref<MixcloudService> mixcloud;
    quelbrane_testing::FakeOnlineService::Grant grant;
};

TEST_F (MixcloudDesktop, LogsInThroughTheRedirectAndUploadsARecordingFromTheForm)
{
    auto& s = start();
    details.fixedTags = { "quelbrane" };
    // Larger than the 1000 pixel limit on both sides, so the picture has to be scaled before it is
    // sent.
    details.artwork = juce::Image (juce::Image::RGB, 3000, 2000, true);
    // The start is in milliseconds and is sent in whole seconds, cut rather than rounded: 1999
    // becomes "1" below.
    details.trackList.add ({ "Artist", "Opening", 1999, {} });
    details.transcodeOption = 7; // the panel's option is kept

    // The steps run inside upload() and write to these by reference; they are checked after it
    // returns.
    bool titleRequired = false;
    juce::String loginTitle, formTitle;
    DialogSteps steps ({
        [&] (juce::Component& content) {
            // A step answers false when the content is not the form it waits for, and true once it
            // has acted. Only then is it counted in steps.done.
            auto* login = as<MixcloudLoginForm> (content);
            if (login == nullptr)
                return false;
            loginTitle = content.findParentComponentOfClass<juce::DialogWindow>()->getName();
            click (login->getConnectButton());
            // The relay hands the page's code over as an address, as a second start does.
            EXPECT_TRUE (ServiceManager::getInstance().handleURL (redirectFor ("mixcloud/")));
            return true;
        },
        [&] (juce::Component& content) {
            auto* form = as<MixcloudUploadDetailsForm> (content);
            if (form == nullptr)
                return false;
            formTitle = form->findParentComponentOfClass<juce::DialogWindow>()->getName();
            // With one fixed tag and a limit of five, four typed tags fit: "extra" is dropped and
            // "quelbrane" goes last, as tags-4-tag.
            form->tags.setText ("deep,house,live,set,extra", true);
            click (form->okButton); // no title yet
            return true;
        },
        [&] (juce::Component& content) {
            auto* form = as<MixcloudUploadDetailsForm> (content);
            if (form == nullptr)
                return false;
            // The same form is met again after Ok was clicked without a title, which shows that
            // the click did not close it.
            titleRequired = form->isShowing();
            form->title.setText ("Sunday set", true);
            return true;
        },
        [&] (juce::Component& content) {
            auto* form = as<MixcloudUploadDetailsForm> (content);
            if (form == nullptr)
                return false;
            click (form->okButton);
            return true;
        },
    });

    // No error here means only that the upload was started. How the transfer ended is read from
    // getLastResult() further down.
    const auto result = s.upload (details);
    // Stops the test if a dialog was missed, since the checks below rely on all four steps having
    // acted.
    ASSERT_EQ (steps.done, 4u);
    EXPECT_FALSE (result.error) << result.message;
    EXPECT_TRUE (titleRequired) << "Ok with an empty title keeps the form open";
    EXPECT_EQ (loginTitle, "Mixcloud");
    EXPECT_EQ (formTitle, "Mixcloud");

    // The login: the page carried a state and a challenge; the token is stored.
    const auto page = service.getAuthorizationQueries().at (0);
    EXPECT_TRUE (page["state"].contains ("nonce="));
    EXPECT_EQ (page["code_challenge_method"], "S256");
    const auto accessToken = s.getAuthInfo()->getToken (false);
    ASSERT_TRUE (service.isLive (accessToken));
    EXPECT_TRUE (readToken (mixcloudTokenKey).contains (accessToken));

    // A second upload is refused while this one is under way.
    const auto second = s.upload (details);
    EXPECT_TRUE (second.error);
    EXPECT_EQ (second.message, "An upload to Mixcloud is already under way.");

    auto& manager = ServiceManager::getInstance();
    // The manager's count and the service's current task are separate state, so both are awaited
    // before the last result is read.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return manager.getEndedTaskCount() == 1 && s.getCurrentTask() == nullptr; }, 20000));

    const auto& last = s.getLastResult();
    EXPECT_FALSE (last.error) << last.message;
    EXPECT_EQ (last.links["View"], service.getAddress() + "/u/x/");
    EXPECT_EQ (last.links["Edit"], service.getAddress() + "/u/x/edit");

    // Filed with the manager in the accent look, never shown.
    const auto ended = manager.getEndedTaskTexts();
    ASSERT_EQ (ended.size(), 1u);
    // The key of the ended task's entry is also the key to its result view.
    auto* view = dynamic_cast<UploadResultDialog*> (manager.getTaskResultView (ended.begin()->first));
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (&view->getLookAndFeel(), s.getInfos().accentLookAndFeel.get());
    EXPECT_FALSE (view->isOnDesktop());
    EXPECT_EQ (view->findParentComponentOfClass<juce::DialogWindow>(), nullptr);

    const auto uploads = service.getUploads();
    ASSERT_EQ (uploads.size(), 1u);
    const auto parts = readMultipart (uploads[0]);
    EXPECT_EQ (namesOf (parts).joinIntoString (","),
               "name,description,tags-0-tag,tags-1-tag,tags-2-tag,tags-3-tag,tags-4-tag,"
               "sections-0-artist,sections-0-song,sections-0-start_time,access_token,mp3,picture");
    EXPECT_EQ (findPart (parts, "name")->text(), "Sunday set");
    EXPECT_EQ (findPart (parts, "tags-3-tag")->text(), "set");
    EXPECT_EQ (findPart (parts, "tags-4-tag")->text(), "quelbrane");
    EXPECT_EQ (findPart (parts, "sections-0-start_time")->text(), "1");
    EXPECT_EQ (findPart (parts, "access_token")->text(), accessToken);
    EXPECT_TRUE (findPart (parts, "mp3")->data == bytesOf (recording));
    // Comparing two empty blocks would succeed as well, so the size shows that a real recording
    // was sent.
    EXPECT_GT (findPart (parts, "mp3")->data.getSize(), (size_t) 2000000);
    const auto& picture = findPart (parts, "picture")->data;
    const auto sent = juce::ImageFileFormat::loadFrom (picture.getData(), picture.getSize());
    EXPECT_EQ (sent.getWidth(), 1000);
    // The longer side goes from 3000 to 1000, so the height becomes 2000 / 3 = 666.7, rounded to
    // 667.
    EXPECT_EQ (sent.getHeight(), 667);

    EXPECT_EQ (converter->lastOption, 7);
    // The converted file is deleted after the transfer, while the user's recording has to stay.
    EXPECT_FALSE (juce::File (details.uploadFile).existsAsFile());
    EXPECT_TRUE (recording.existsAsFile());
    // Addresses may be logged or kept in histories, so neither the token nor the secret may appear
    // in one.
    EXPECT_TRUE (neverInAnAddress (accessToken));
    EXPECT_TRUE (neverInAnAddress ("mixcloud-secret"));
}

// One way of leaving the upload form without uploading, and the login state it should leave
// behind.
struct FormAnswerCase
{
    // Becomes part of the test's name, so it can hold only letters, digits and underscores.
    const char* name;
    const char* button;   // clicked in the upload form
    bool cancelLoginAfter; // the login form that follows a logout is cancelled
    // Expected both of the token in memory and of the stored one.
    bool loggedInAfter;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class MixcloudFormAnswers : public MixcloudDesktop, public testing::WithParamInterface<FormAnswerCase>
{
};

TEST_P (MixcloudFormAnswers, EndTheUploadWithoutSendingAnything)
{
    const auto& c = GetParam();
    startLoggedIn();
    details.title = "Named";
    std::vector<DialogSteps::Step> list {
        [&] (juce::Component& content) {
            auto* form = as<MixcloudUploadDetailsForm> (content);
            if (form == nullptr)
                return false;
            // The button is found by its component name, which is the text the cases give.
            juce::Button* buttons[] = { &form->okButton, &form->cancelButton, &form->logoutButton };
            for (auto* button : buttons)
                if (button->getName() == c.button)
                    click (*button);
            return true;
        },
    };
    // After a logout the same upload() call goes on to ask for a login. After Cancel no further
    // dialog comes, so an extra step would never be done and the count below would not match.
    if (c.cancelLoginAfter)
        list.push_back ([&] (juce::Component& content) {
            auto* login = as<MixcloudLoginForm> (content);
            if (login == nullptr)
                return false;
            click (login->getCancelButton());
            return true;
        });
    DialogSteps steps (list);

    const auto result = mixcloud->upload (details);
    EXPECT_EQ (steps.done, list.size());
    EXPECT_TRUE (result.error);
    EXPECT_EQ (mixcloud->getCurrentTask(), nullptr);
    EXPECT_TRUE (service.getUploads().empty());
    EXPECT_EQ (mixcloud->getAuthInfo()->needsLogin(), ! c.loggedInAfter);
    EXPECT_EQ (readToken (mixcloudTokenKey).contains (grant.accessToken), c.loggedInAfter) << "the token is stored as it is";
}

INSTANTIATE_TEST_SUITE_P (Cases, MixcloudFormAnswers,
                          testing::Values (FormAnswerCase { "Cancel", "Cancel", false, true },
                                           FormAnswerCase { "LogoutThenCancelledLogin", "Logout", true, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The service refuses the upload in its answer, after upload() has already returned without an
// error. The text and type of that answer end up in the last result as message and code.
TEST_F (MixcloudDesktop, AFailedUploadIsFiledWithTheServicesText)
{
    startLoggedIn();
    details.title = "Named";
    // Replaces the success answer from SetUp and has to be in place before the transfer starts.
    service.setUploadAnswer (R"({"error": {"message": "Quota reached", "type": "LimitException"}})");
    DialogSteps steps ({ [&] (juce::Component& content) {
        auto* form = as<MixcloudUploadDetailsForm> (content);
        if (form == nullptr)
            return false;
        click (form->okButton);
        return true;
    } });
    EXPECT_FALSE (mixcloud->upload (details).error);
    auto& manager = ServiceManager::getInstance();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return manager.getEndedTaskCount() == 1 && mixcloud->getCurrentTask() == nullptr; }, 20000));
    EXPECT_TRUE (mixcloud->getLastResult().error);
    EXPECT_EQ (mixcloud->getLastResult().message, "Quota reached");
    EXPECT_EQ (mixcloud->getLastResult().code, "LimitException");
    EXPECT_EQ (mixcloud->getLastResult().links.size(), 0);
}
} // namespace
} // namespace remote_media
