/*
 * Checks the YouTube service without opening a dialog: its identity and file types, how it reads
 * its stored token, which login redirects it takes, and how it delivers results. The redirect
 * tests work on the shared `PendingLogins`: a login is begun first, then a code is issued for that
 * login's verifier, and the finished address goes to `handleURL`. A token taken this way reaches
 * the store and not the running service, so the tests read it back from its key.
 */
#include "online/services/YoutubeService.h"

#include "online/auth/PendingLogins.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/tests/ServicesTestSupport.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
/** The service with its delivery table and stored details in reach. */
class ProbedYoutubeService : public YoutubeService
{
public:
    using YoutubeService::YoutubeService;
    using YoutubeService::getResultDelivery;
    // Gives write access to the details that `getResultDelivery` consults, so a test can change
    // them without running an upload.
    YoutubeUploadDetails& details() { return storedDetails; }
};

class YoutubeServiceTest : public servicetests::ServicesFixture
{
protected:
    void TearDown() override
    {
        // Pending logins are shared by the process; one left open would make a later test's
        // redirect look like the answer to a started login.
        PendingLogins::getInstance().end ("Youtube");
        ServicesFixture::TearDown();
    }

    /** A redirect of a login this program started, as the relay would hand it over. */
    juce::String startedLoginRedirect (const juce::String& subPath, const juce::String& code)
    {
        // Begins the login as a side effect, so `codeForStartedLogin` works only after this call.
        const auto login = PendingLogins::getInstance().begin ("Youtube", YoutubeServiceInfos (settings).state);
        // The state is escaped because characters such as & or = in it would break up the query.
        // The code is inserted as it is.
        return "quelbrane://auth/" + subPath + "?code=" + code + "&state=" + juce::URL::addEscapeChars (login.state, true);
    }

    juce::String codeForStartedLogin()
    {
        // The code is bound to the challenge made from the pending login's verifier, so the
        // exchange can succeed only for the login that was begun.
        return service.issueCode (PendingLogins::challengeOf (PendingLogins::getInstance().codeVerifier ("Youtube")));
    }
};

TEST_F (YoutubeServiceTest, IdentityAndCapabilities)
{
    core::Ref<YoutubeService> youtube (new YoutubeService (settings));
    EXPECT_EQ (youtube->getName(), "Youtube");
    EXPECT_EQ (youtube->getCapabilities(), 8);
    EXPECT_TRUE (youtube->canBrowse());
    EXPECT_TRUE (youtube->canUpload());
    EXPECT_TRUE (youtube->hasUserContent());
    EXPECT_EQ (youtube->getTokenKey(), (int) youtubeTokenKey);
    EXPECT_TRUE (youtube->getLogo().isValid());
    EXPECT_EQ (youtube->getWildcardPattern(),
               "*.vob;*.mov;*.m4v;*.mp4;*.mpeg4;*.avi;*.wmv;*.mpegps;*.mpeg;*.mpg;*.flv;*.3gpp;*.3gp;*.webm;");
    // "a.MOV" shows that the case of the extension does not matter.
    for (auto* name : { "a.webm", "a.MOV", "a.3gp", "a.mpegps" })
        EXPECT_TRUE (youtube->isSupportedFile (name)) << name;
    // "a.webm.wav" is refused: the last extension decides, not one further inside the name.
    for (auto* name : { "a.wav", "a.ogg", "a.mp3", "a.webm.wav" })
        EXPECT_FALSE (youtube->isSupportedFile (name)) << name;
}

TEST_F (YoutubeServiceTest, TheTokenIsReadFromItsKey)
{
    {
        // The first service lives in its own block, so it is gone before a token is written to the
        // key.
        core::Ref<YoutubeService> youtube (new YoutubeService (settings));
        EXPECT_TRUE (youtube->getAuthInfo()->needsLogin());
    }
    YoutubeServiceInfos infos (settings);
    GoogleAuthToken stored (infos, {});
    stored.exchangeCode (service.issueCode());
    // Must come before the second service is made; writing it afterwards would not reach a service
    // that has already read its key.
    writeToken (youtubeTokenKey, stored.saveState());

    core::Ref<YoutubeService> youtube (new YoutubeService (settings));
    EXPECT_FALSE (youtube->getAuthInfo()->needsLogin());
    EXPECT_EQ (youtube->getAuthInfo()->getToken (false), stored.getToken (false));
}

TEST_F (YoutubeServiceTest, ARedirectWithNoFormOpenStoresANewTokenAndLeavesTheLiveOneAlone)
{
    core::Ref<YoutubeService> youtube (new YoutubeService (settings));
    // A code can be issued only once the login has begun, and this call begins it. The address is
    // therefore made with a placeholder that is replaced by the real code two lines on.
    const auto redirect = startedLoginRedirect ("youtube/", "placeholder");
    const auto code = codeForStartedLogin();
    const auto address = redirect.replace ("code=placeholder", "code=" + code);

    ASSERT_TRUE (youtube->handleURL (address));

    EXPECT_TRUE (youtube->getAuthInfo()->needsLogin()) << "the live token is not changed";
    YoutubeServiceInfos infos (settings);
    // A new token object built from the stored text, since the service's own token still reports
    // that it needs a login.
    GoogleAuthToken reread (infos, readToken (youtubeTokenKey));
    ASSERT_FALSE (reread.needsLogin());
    EXPECT_TRUE (service.isLive (reread.getToken (false)));
    EXPECT_TRUE (reread.getRefreshToken().isNotEmpty());
    // One exchange with exactly the code of the address; the refused second try below comes after
    // this count.
    ASSERT_EQ (service.getTokenRequests().size(), 1u);
    EXPECT_EQ (service.getTokenRequests().front()["code"], code);
    EXPECT_FALSE (youtube->handleURL (address)) << "a code is taken once";
}

TEST_F (YoutubeServiceTest, RedirectsForAnotherServiceOrWithoutTheStartedLoginAreRefused)
{
    core::Ref<YoutubeService> youtube (new YoutubeService (settings));
    // Both are tried before a login is begun, so neither the missing nor the unknown state has
    // anything to match.
    const juce::String refused[] = {
        "quelbrane://auth/youtube/?code=abc",                // no login started
        "quelbrane://auth/youtube/?code=abc&state=forged",
    };
    for (auto& address : refused)
        EXPECT_FALSE (youtube->handleURL (address)) << address;

    const auto started = startedLoginRedirect ("youtube/", "abc");
    // Each address is the valid one with a single part changed: a longer path, another service,
    // another host, an empty code. A refusal is thus due to that part and not to the state, which
    // stays correct.
    for (auto& address : { started.replace ("auth/youtube/", "auth/youtube/extra"), started.replace ("auth/youtube/", "auth/soundcloud/"),
                           started.replace ("//auth/", "//other/"), started.replace ("code=abc", "code=") })
        EXPECT_FALSE (youtube->handleURL (address)) << address;

    // Refusing takes place before the exchange and before the store is written.
    EXPECT_TRUE (service.getTokenRequests().empty());
    EXPECT_TRUE (readToken (youtubeTokenKey).isEmpty());
}

TEST_F (YoutubeServiceTest, TheResultIsShownWithTheAccentLookOnlyWhenAskedAndAlwaysFiled)
{
    core::Ref<ProbedYoutubeService> youtube (new ProbedYoutubeService (settings));
    for (bool showResultWindow : { false, true })
    {
        // Set before each call, as the delivery follows the stored details of that moment. Filing
        // does not depend on it: for false the result is filed and not shown, for true it is filed
        // and shown.
        youtube->details().showResultWindow = showResultWindow;
        const auto delivery = youtube->getResultDelivery();
        EXPECT_EQ (delivery.giveAccentLook, showResultWindow);
        EXPECT_EQ (delivery.show, showResultWindow);
        EXPECT_TRUE (delivery.file);
    }
}

TEST_F (YoutubeServiceTest, LogoutIsNotOverriddenAndKeepsTheToken)
{
    YoutubeServiceInfos infos (settings);
    GoogleAuthToken stored (infos, {});
    stored.exchangeCode (service.issueCode());
    writeToken (youtubeTokenKey, stored.saveState());
    core::Ref<YoutubeService> youtube (new YoutubeService (settings));

    // Has no effect on the token here, unlike the Logout button of the upload form, which revokes
    // the token and stores the logged-out one.
    youtube->logout();

    EXPECT_FALSE (youtube->getAuthInfo()->needsLogin());
    EXPECT_EQ (readToken (youtubeTokenKey), stored.saveState());
}
} // namespace
} // namespace remote_media
