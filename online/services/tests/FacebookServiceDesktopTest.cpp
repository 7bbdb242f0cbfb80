/*
 * Runs FacebookService as the ServiceManager makes it, with real windows, the fake web service and
 * a recorder in place of the browser's page loading. The fixture registers the plugin factory and
 * settings before start or startLoggedIn creates the manager. DialogSteps then works the forms as
 * they appear, while pages shows where the browser would have gone. The tests follow a share from
 * form to result window, an upload that waits for a login, a logout from the form and an expired
 * token found on another thread.
 */
#include "online/services/FacebookService.h"

#include "online/ServiceManager.h"
#include "online/ServicePlugin.h"
#include "online/UploadResultDialog.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/RemoteSettings.h"
#include "online/auth/SavedTokenText.h"
#include "online/services/FacebookUploadForm.h"
#include "online/services/tests/ServicesDesktopSupport.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "testing/DesktopWindows.h"
#include "testing/MessagePump.h"


#include <thread>

namespace facebook_desktop_tests
{
using namespace remote_media;
using Reply = quelbrane_testing::LocalHttpServer::Reply;
using Request = quelbrane_testing::LocalHttpServer::Request;

using servicetests::as;
using servicetests::DialogSteps;

// One page the token asked the browser to load. Empty postData means a plain load without a body.
struct LoadedPage
{
    juce::String address;
    juce::String postData;
};

/** Facebook as the manager makes it, against the fake service, with the browser's page
    loading recorded instead of done. */
class FacebookDesktop : public servicetests::ServicesFixture
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        ServicesFixture::SetUp();
        // Set before any service exists, since a page can be asked for as soon as one starts a
        // login. The lambda holds this fixture, so TearDown must replace it.
        FacebookAuthToken::setPageLoaderForTesting ([this] (const juce::String& address, const juce::MemoryBlock& post)
                                                    { pages.push_back ({ address, post.toString() }); });
        // The address returned here stands for the staged artwork and is expected again inside the
        // playlist of the share.
        service.addRoute ("/v2.1/me/staging_resources",
                          [] (const Request&) { return Reply::status (200, R"({"uri": "fbstaging://staged/1"})"); });
        service.addRoute ("/v2.1/me/quelbrane:mix", [] (const Request&) { return Reply::status (200, R"({"id": "998877"})"); });
        settings.set ("FACEBOOK_ENABLED", "true");
        ServiceManager::setPluginFactory ("FACEBOOK", makePluginFactory<FacebookService>());
        ASSERT_FALSE (servicetests::writeRecording (recording, 18.0).isEmpty()); // about 3 MB
        details.sourceFile = recording.getFullPathName();
        details.uploadFile = details.sourceFile;
        details.title = "Friday mix";
        details.description = "Three tracks, one take";
        // The entries are empty because only their number is looked at, as "(3 tracks)".
        for (int i = 0; i < 3; ++i)
            details.trackList.add ({});
    }

    void TearDown() override
    {
        // Lets go of the service before the base class tears down, so that this reference does not
        // keep it alive beyond that.
        facebook = nullptr;
        ServicesFixture::TearDown();
        ServiceManager::setPluginFactory ("FACEBOOK", nullptr);
        FacebookAuthToken::setPageLoaderForTesting ({});
        PendingLogins::getInstance().end ("Facebook");
    }

    FacebookService& start()
    {
        // The settings, the factory and any stored token have to be in place before this call,
        // because the service is made from them.
        auto& manager = ServiceManager::createInstance (settings);
        auto live = manager.getService ("Facebook", true);
        facebook = dynamic_cast<FacebookService*> (live.get());
        return *facebook;
    }

    void startLoggedIn (const juce::String& accessToken)
    {
        juce::PropertySet values;
        values.setValue ("access_token", accessToken);
        values.setValue ("expires", 3600);
        // Counted from now with 3600 seconds to run, so the token is still valid when the service
        // restores it.
        values.setValue ("generationTime", (double) juce::Time::currentTimeMillis());
        writeToken (facebookTokenKey, writeTokenText (values, "FacebookAuth"));
        start();
    }

    /** The login-success page as the browser is about to load it after the login. */
    juce::String successPage (const juce::String& accessToken, const juce::String& state)
    {
        // The token travels in the fragment after #, not in the query, and the state is escaped
        // because it contains = and & itself.
        return facebook->getInfos().redirectURI + "#access_token=" + accessToken + "&expires_in=60&state="
               + juce::URL::addEscapeChars (state, true);
    }

    // Names and values are parallel lists, so the position of the name finds the value. If there
    // is no state the index is -1 and the result is an empty string.
    juce::String stateOfPage (const LoadedPage& page) { return juce::URL (page.address)
                                                               .getParameterValues()[juce::URL (page.address).getParameterNames().indexOf ("state")]; }

    static bool click (juce::Button& button) { return quelbrane_testing::clickCentre (button); }

    juce::File recording = temp.file ("take.wav");
    UploadDetails details;
    core::Ref<FacebookService> facebook;
    std::vector<LoadedPage> pages;
};

TEST_F (FacebookDesktop, SharesARecordingFromTheFormAndShowsTheResultUnfiled)
{
    startLoggedIn ("FB-LIVE");
    auto& s = *facebook;
    // With artwork set the share begins with a staging request, whose answer supplies the image
    // address.
    details.artwork = juce::Image (juce::Image::RGB, 1200, 900, true);

    bool titleRequired = false;
    juce::String formTitle;
    const juce::LookAndFeel* shownLook = nullptr;
    juce::String shownId;
    // A step returns false while the window it needs is not there yet and true once it has acted;
    // done counts the finished steps, so they happen in the order given.
    DialogSteps steps ({
        [&] (juce::Component& content) {
            auto* form = as<FacebookUploadDetailsForm> (content);
            if (form == nullptr)
                return false;
            formTitle = form->findParentComponentOfClass<juce::DialogWindow>()->getName();
            form->title.setText ({}, true);
            return true;
        },
        [&] (juce::Component& content) {
            auto* form = as<FacebookUploadDetailsForm> (content);
            // Waits until the cleared title has reached the form's details; a click before that
            // would still send the old title.
            if (form == nullptr || form->getDetails().title.isNotEmpty())
                return false;
            click (form->okButton); // no title: the form stays
            return true;
        },
        [&] (juce::Component& content) {
            auto* form = as<FacebookUploadDetailsForm> (content);
            if (form == nullptr)
                return false;
            // Looked at in a step after the click, so the form has had its chance to close.
            titleRequired = form->isShowing();
            form->title.setText ("Friday \"late\" mix", true);
            return true;
        },
        [&] (juce::Component& content) {
            auto* form = as<FacebookUploadDetailsForm> (content);
            if (form == nullptr)
                return false;
            click (form->okButton);
            return true;
        },
        [&] (juce::Component& content) {
            auto* shown = as<UploadResultDialog> (content);
            if (shown == nullptr)
                return false;
            // Look and id are taken while the window is open, because closing it below ends its
            // use.
            shownLook = &shown->getLookAndFeel();
            shownId = facebook->getLastResult().id;
            content.findParentComponentOfClass<ResultDialogWindow>()->closeButtonPressed();
            return true;
        },
    });

    auto& live = s;
    // The form is finished by the time upload returns, but the sharing goes on as a task. The
    // final outcome is therefore read from getLastResult after the wait.
    const auto result = live.upload (details);
    EXPECT_FALSE (result.error) << result.message;

    auto& manager = ServiceManager::getInstance();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return steps.done == 5u && live.getCurrentTask() == nullptr; }, 20000));
    EXPECT_TRUE (titleRequired) << "Ok with an empty title keeps the form open";
    EXPECT_EQ (formTitle, "Facebook");
    EXPECT_EQ (shownId, "998877");
    EXPECT_EQ (shownLook, live.getInfos().accentLookAndFeel.get());

    const auto& last = live.getLastResult();
    EXPECT_FALSE (last.error) << last.message;
    EXPECT_EQ (last.links["View"], service.getAddress() + "/998877");
    // Shown, never filed with the manager.
    for (auto& ended : manager.getEndedTaskTexts())
        EXPECT_EQ (manager.getTaskResultView (ended.first), nullptr);

    const auto stagings = service.getRequestsTo ("/v2.1/me/staging_resources");
    ASSERT_EQ (stagings.size(), 1u);
    // Built with an explicit length because the image data may contain zero bytes, which would cut
    // a plain C string short.
    const std::string staged ((const char*) stagings[0].bodyBytes.getData(), stagings[0].bodyBytes.getSize());
    EXPECT_LT (staged.find ("name=\"access_token\""), staged.find ("name=\"artwork_data\""));
    const auto actions = service.getRequestsTo ("/v2.1/me/quelbrane:mix");
    ASSERT_EQ (actions.size(), 1u);
    const auto form = actions[0].form();
    EXPECT_EQ (form.getAllKeys().joinIntoString (","), "access_token,format,method,playlist,message,fb:explicitly_shared");
    EXPECT_EQ (form["access_token"], "FB-LIVE");
    EXPECT_EQ (form["message"], "Three tracks, one take");
    // The description in the playlist is made from the number of tracks; the text the user gave
    // goes into message. The quotes in the title have to be escaped, or the JSON would end early.
    EXPECT_TRUE (form["playlist"].contains (R"x("description":"(3 tracks)")x"));
    EXPECT_TRUE (form["playlist"].contains (R"x("title": "Friday \"late\" mix")x"));
    EXPECT_TRUE (form["playlist"].contains (R"x("image": {"url": "fbstaging://staged/1"})x"));
    // No media is sent: the recording stays on the disk.
    for (auto& request : service.getRequests())
        EXPECT_LT (request.bodyBytes.getSize(), (size_t) 1000000);
    EXPECT_TRUE (neverInAnAddress ("FB-LIVE"));
}

TEST_F (FacebookDesktop, AnUploadWhileLoggedOutWaitsForTheBrowsersRedirectOnly)
{
    auto& s = start();

    // The upload reports failure at once but keeps its details, so that it can go on after the
    // login.
    const auto waiting = s.upload (details);
    EXPECT_TRUE (waiting.error);
    EXPECT_EQ (&waiting == &getSharedFailedResult() || waiting.message == getSharedFailedResult().message, true);
    EXPECT_TRUE (s.isUploadPending());
    EXPECT_EQ (s.getPendingDetails().title, "Friday mix");
    ASSERT_EQ (pages.size(), 1u);
    const juce::URL page (pages[0].address);
    EXPECT_EQ (page.toString (false), service.getAddress() + "/dialog/oauth");
    EXPECT_EQ (page.getParameterNames().joinIntoString (","), "client_id,redirect_uri,scope,response_type,state");
    EXPECT_EQ (page.getParameterValues()[3], "token");
    EXPECT_TRUE (pages[0].postData.isEmpty());
    auto* browserWindow = s.getToken().getBrowserWindow();
    ASSERT_NE (browserWindow, nullptr);
    EXPECT_EQ (browserWindow->getName(), "Facebook");
    EXPECT_EQ (browserWindow->getContentComponent(), s.getToken().getBrowserView());
    // This is the state the service itself sent out; a redirect has to bring back the same one to
    // be taken.
    const auto state = stateOfPage (pages[0]);

    // An address handed to the program, as a second start would, is not the browser's.
    EXPECT_FALSE (ServiceManager::getInstance().handleURL ("quelbrane://auth/facebook/?access_token=EVIL&expires_in=60&state="
                                                           + juce::URL::addEscapeChars (state, true)));
    // Nor is a redirect of another login.
    s.getToken().pageAboutToLoad (successPage ("EVIL", "applicationID=&nonce=0"));
    // Neither attempt has changed anything: no token is held or stored, and the upload still waits
    // for the login.
    EXPECT_TRUE (s.getToken().needsLogin());
    EXPECT_EQ (readToken (facebookTokenKey).contains ("EVIL"), false);
    EXPECT_TRUE (s.isUploadPending());
    EXPECT_EQ (s.getCurrentTask(), nullptr);

    juce::String keptTitle;
    int tracksShown = -1;
    // The steps are set up before the redirect, because taking it brings the waiting upload's form
    // back.
    DialogSteps steps ({
        [&] (juce::Component& content) {
            auto* form = as<FacebookUploadDetailsForm> (content);
            if (form == nullptr)
                return false;
            keptTitle = form->title.getText();
            // The track count shows that the whole of the waiting details was kept, not only the
            // title.
            tracksShown = form->trackCount.getText() == "(3 tracks)" ? 3 : 0;
            click (form->cancelButton);
            return true;
        },
    });
    EXPECT_TRUE (s.getToken().pageAboutToLoad (successPage ("GOOD", state)));

    EXPECT_EQ (s.getToken().getToken (true), "GOOD");
    EXPECT_TRUE (readToken (facebookTokenKey).contains ("GOOD"));
    EXPECT_FALSE (s.isUploadPending());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return steps.done == 1u; }, 20000));
    EXPECT_EQ (keptTitle, "Friday mix");
    EXPECT_EQ (tracksShown, 3);
    // The window is gone after the login, but the token keeps the browser view, hidden.
    EXPECT_EQ (s.getToken().getBrowserWindow(), nullptr);
    EXPECT_FALSE (s.getToken().getBrowserView()->isVisible());
    EXPECT_EQ (s.getCurrentTask(), nullptr);
}

TEST_F (FacebookDesktop, TheFormsLogoutLogsTheOldLoginOutWithItsTokenInTheBody)
{
    startLoggedIn ("FB-OLD");
    auto& s = *facebook;

    DialogSteps steps ({
        [&] (juce::Component& content) {
            auto* form = as<FacebookUploadDetailsForm> (content);
            if (form == nullptr)
                return false;
            click (form->logoutButton);
            return true;
        },
    });
    auto& live = s;
    // Logging out ends the form with a failed result, yet the upload stays pending for the next
    // login.
    const auto result = live.upload (details);

    EXPECT_EQ (steps.done, 1u);
    EXPECT_TRUE (result.error);
    EXPECT_TRUE (live.isUploadPending());
    EXPECT_TRUE (live.getToken().needsLogin());
    EXPECT_FALSE (readToken (facebookTokenKey).contains ("FB-OLD"));
    ASSERT_EQ (pages.size(), 1u);
    EXPECT_EQ (pages[0].address, service.getAddress() + "/logout.php");
    // The made-up address in front lets juce::URL split the form-encoded body into names and
    // values.
    const auto body = juce::URL ("x://body/?" + pages[0].postData);
    EXPECT_EQ (body.getParameterNames().joinIntoString (","), "access_token,next");
    EXPECT_EQ (body.getParameterValues()[0], "FB-OLD");
    // The login address is carried as one escaped value of the logout, so the browser can go on
    // from the logout to a new login.
    const juce::URL next (body.getParameterValues()[1]);
    EXPECT_EQ (next.toString (false), service.getAddress() + "/dialog/oauth");
    EXPECT_EQ (next.getParameterNames().joinIntoString (","), "client_id,redirect_uri,scope,response_type,state");
    EXPECT_FALSE (pages[0].address.contains ("FB-OLD"));
}

TEST_F (FacebookDesktop, AnOutOfDateTokenFoundOffTheMessageThreadLogsInOnIt)
{
    auto& s = start();
    juce::PropertySet values;
    values.setValue ("access_token", "STALE");
    values.setValue ("expires", 60);
    // Made 7200 seconds ago with a lifetime of 60, so it ran out long before it is restored.
    values.setValue ("generationTime", (double) (juce::Time::currentTimeMillis() - 7200 * 1000));
    const auto stale = writeTokenText (values, "FacebookAuth");

    std::thread restoring ([&] { s.getToken().restoreState (stale); });
    // Joined before the checks, so they see the finished restore and do not race with it.
    restoring.join();
    EXPECT_TRUE (s.getToken().isLoginPending());
    // The message thread is this one and has not been pumped yet, so the login is only noted as
    // pending.
    EXPECT_TRUE (pages.empty());

    // Pumping lets the noted login run on the message thread, where the browser window can be
    // opened.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! pages.empty(); }));
    EXPECT_FALSE (s.getToken().isLoginPending());
    EXPECT_TRUE (pages[0].address.startsWith (service.getAddress() + "/dialog/oauth?"));
    EXPECT_NE (s.getToken().getBrowserWindow(), nullptr);
}
} // namespace facebook_desktop_tests
