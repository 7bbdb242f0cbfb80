/*
 * Checks SoundcloudService without opening a form: its identity, the stored token, login
 * redirects, logout, result delivery and the refusal of a second upload. The fixture writes a
 * token as saved text, builds the service with make() and then calls it directly, while a subclass
 * exposes the protected state that some cases set by hand. Text stored before make() is what the
 * service starts with, and later changes to the store do not alter the token it holds. The cases
 * that build a redirect from a login call openAuthorizationPage() first, since that begins the
 * pending login the redirect has to match.
 */
#include "online/auth/PendingLogins.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/SoundcloudService.h"
#include "online/services/tests/SoundcloudTestSupport.h"

namespace
{
using namespace remote_media;
using namespace remote_media::servicetests;

/** The service with its protected parts in reach of the cases. */
class OpenSoundcloudService : public SoundcloudService
{
public:
    using SoundcloudService::getResultDelivery;
    using SoundcloudService::SoundcloudService;

    // Hands out the stored details by reference, so a case can change what getResultDelivery()
    // reads.
    SoundcloudUploadDetails& details() { return storedDetails; }
    // Fills the task slot with a task that is not started, so the service stays busy for as long
    // as a case needs, with no timing involved.
    void holdTask() { currentTask = std::make_unique<SoundcloudUploadTask> (infos, *authInfo); }
};

// Holds one service at a time and releases it before the shared login state and the base fixture
// are cleaned up.
class SoundcloudServiceCase : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        service.setUserAuthScheme ("OAuth");
    }

    void TearDown() override
    {
        soundcloud = nullptr;
        // A login opened by a case but not completed would otherwise stay pending in the shared
        // instance and could match a later case's redirect.
        PendingLogins::getInstance().end ("SoundCloud");
        ServicesFixture::TearDown();
    }

    /** The saved text of a live token, as an earlier run of the program stored it. */
    juce::String savedLiveToken (const juce::String& accessToken)
    {
        // A real token object produces the text, so it has the format the service reads back.
        SoundcloudServiceInfos infos (settings);
        SoundcloudAuthToken token (infos, {});
        token.setToken (accessToken, false);
        return token.saveState();
    }

    /** The access token that the stored text gives back, as the next start reads it. */
    juce::String storedAccessToken()
    {
        SoundcloudServiceInfos infos (settings);
        SoundcloudAuthToken token (infos, readToken (soundcloudTokenKey));
        return token.getToken (true);
    }

    // A second call in one case stands for a restart: the new service reads the store again.
    void make() { soundcloud = new OpenSoundcloudService (settings); }
    // Fetched from the current service on each call, because make() replaces the service and its
    // token with it.
    AuthInfo& token() { return *soundcloud->getAuthInfo(); }

    core::Ref<OpenSoundcloudService> soundcloud;
};

TEST_F (SoundcloudServiceCase, HasItsIdentityCapabilitiesAndFileKinds)
{
    make();
    EXPECT_EQ (juce::String ("SoundCloud"), soundcloud->getName());
    EXPECT_EQ (4, soundcloud->getCapabilities());
    EXPECT_TRUE (soundcloud->canBrowse());
    EXPECT_TRUE (soundcloud->canUpload());
    EXPECT_TRUE (soundcloud->hasUserContent());
    EXPECT_EQ (soundcloudTokenKey, soundcloud->getTokenKey());
    const auto& infos = soundcloud->getInfos();
    // Comparing JUCE images with == tests whether they share the same pixel data, so an
    // equal-looking copy would fail.
    EXPECT_TRUE (soundcloud->getLogo() == infos.logo);
    EXPECT_TRUE (soundcloud->getLargeLogo() == infos.secondImage);
    EXPECT_TRUE (soundcloud->getButtonImage() == infos.thirdImage);
    EXPECT_EQ (juce::String ("*.ogg;*.mp2;*.mp3;*.aac;*.amr;*.wma;*.mp4;*.m4a;"), soundcloud->getWildcardPattern());

    // "set.MP3" shows that case does not matter, and "set" that a name without an extension is
    // refused.
    const std::vector<std::pair<const char*, bool>> files { { "set.ogg", true },  { "set.MP3", true }, { "set.m4a", true },
                                                            { "set.wav", false }, { "set.webm", false }, { "set", false } };
    for (auto& [file, supported] : files)
        EXPECT_EQ (supported, soundcloud->isSupportedFile (file)) << file;
}

// The first service finds an empty store. The second is built after a token was written, and takes
// it up with no login step.
TEST_F (SoundcloudServiceCase, StartsWithTheStoredTokenOrLoggedOut)
{
    make();
    EXPECT_TRUE (token().needsLogin());

    const auto grant = service.issueGrant();
    writeToken (soundcloudTokenKey, savedLiveToken (grant.accessToken));
    make();
    EXPECT_FALSE (token().needsLogin());
    EXPECT_EQ (grant.accessToken, token().getToken (true));
}

TEST_F (SoundcloudServiceCase, ARedirectWithNoFormOpenExchangesTheCodeAndStoresTheToken)
{
    make();
    // Begins the pending login that the redirect below answers.
    token().openAuthorizationPage();
    ASSERT_EQ (1u, opened.size());
    const auto query = service.getAuthorizationQueries();
    // Opening the page must not store anything yet; the token is written once the code has been
    // exchanged.
    EXPECT_TRUE (readToken (soundcloudTokenKey).isEmpty());

    EXPECT_TRUE (soundcloud->handleURL (redirectFor ("soundcloud/")));

    EXPECT_FALSE (token().needsLogin());
    EXPECT_TRUE (service.isLive (token().getToken (true)));
    EXPECT_EQ (token().getToken (true), storedAccessToken()) << "stored under \"SoundcloudAuthToken\"";
    const auto exchanges = service.getTokenRequests();
    ASSERT_EQ (1u, exchanges.size());
    // The verifier is sent with the code, which lets the service tie the exchange to the login
    // that was started.
    EXPECT_TRUE (exchanges[0]["code_verifier"].isNotEmpty()) << "the code flow with PKCE";
    EXPECT_TRUE (neverInAnAddress (token().getToken (true)));
}

struct RefusedRedirect
{
    const char* name;
    const char* address; // "STATE" and "CODE" are replaced by the pending login's values
};

// Gives the refusal test one run for each address in the list below, each with a new service and a
// new pending login.
class SoundcloudRefusedRedirect : public SoundcloudServiceCase, public testing::WithParamInterface<RefusedRedirect>
{
};

TEST_P (SoundcloudRefusedRedirect, ChangesNothing)
{
    make();
    token().openAuthorizationPage();
    // The code and state come from a redirect that would be accepted, so each address fails for
    // its one fault and not for made-up values.
    const auto good = juce::URL (redirectFor ("soundcloud/"));
    const auto code = good.getParameterValues()[good.getParameterNames().indexOf ("code")];
    // The parsed value is unescaped, so it is escaped again before it goes into an address, where
    // a character such as & would otherwise split the query.
    const auto state = juce::URL::addEscapeChars (good.getParameterValues()[good.getParameterNames().indexOf ("state")], true);
    // The replacement is case-sensitive: in "code=CODE&state=STATE" the parameter names stay and
    // the capital words are replaced.
    const auto address = juce::String (GetParam().address).replace ("STATE", state).replace ("CODE", code);

    EXPECT_FALSE (soundcloud->handleURL (address)) << address;

    EXPECT_TRUE (token().needsLogin());
    EXPECT_TRUE (readToken (soundcloudTokenKey).isEmpty());
    // Refusal comes before the exchange, so the code is not spent.
    EXPECT_TRUE (service.getTokenRequests().empty());
    // The login stays pending, so a bad address cannot end a login that the user still has open.
    EXPECT_TRUE (PendingLogins::getInstance().isPending ("SoundCloud"));
}

// The rows vary the path, the domain, the service, the code and the state in turn. The names
// become part of the test names, so they may hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Addresses, SoundcloudRefusedRedirect,
    testing::Values (RefusedRedirect { "LongerSubPath", "quelbrane://auth/soundcloud/extra?code=CODE&state=STATE" },
                     RefusedRedirect { "NoSlash", "quelbrane://auth/soundcloud?code=CODE&state=STATE" },
                     RefusedRedirect { "OtherDomain", "quelbrane://login/soundcloud/?code=CODE&state=STATE" },
                     RefusedRedirect { "OtherService", "quelbrane://auth/youtube/?code=CODE&state=STATE" },
                     RefusedRedirect { "NoCode", "quelbrane://auth/soundcloud/?state=STATE" },
                     RefusedRedirect { "EmptyCode", "quelbrane://auth/soundcloud/?code=&state=STATE" },
                     RefusedRedirect { "ForgedState", "quelbrane://auth/soundcloud/?code=CODE&state=forged" },
                     RefusedRedirect { "NoState", "quelbrane://auth/soundcloud/?code=CODE" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SoundcloudServiceCase, ARedirectThatNoLoginAskedForIsRefused)
{
    make();
    // The code is one the service issued, so what the redirect lacks is a pending login for its
    // state.
    const auto code = service.issueCode();
    EXPECT_FALSE (soundcloud->handleURL ("quelbrane://auth/soundcloud/?code=" + code + "&state=anything"));
    EXPECT_TRUE (token().needsLogin());
    EXPECT_TRUE (readToken (soundcloudTokenKey).isEmpty());
}

TEST_F (SoundcloudServiceCase, LogoutClearsTheTokenAndStoresIt)
{
    writeToken (soundcloudTokenKey, savedLiveToken (service.issueGrant().accessToken));
    make();
    ASSERT_FALSE (token().needsLogin());

    soundcloud->logout();

    EXPECT_TRUE (token().needsLogin());
    // Logging out writes a non-empty text that restores to an empty token, which differs from
    // having no text at all.
    EXPECT_TRUE (readToken (soundcloudTokenKey).isNotEmpty()) << "the cleared token is stored, not forgotten";
    EXPECT_TRUE (storedAccessToken().isEmpty());
}

TEST_F (SoundcloudServiceCase, AHeldTokenLogsInWithoutAFormAndIsStoredOnlyWhenAsked)
{
    const auto grant = service.issueGrant();
    writeToken (soundcloudTokenKey, savedLiveToken (grant.accessToken));
    make();
    // Empties the store after the service has read it, so text found there later can have come
    // just from login(). With false as the first argument nothing is written; with true the held
    // token is saved again.
    writeToken (soundcloudTokenKey, {});

    EXPECT_TRUE (soundcloud->login (false, false));
    EXPECT_TRUE (readToken (soundcloudTokenKey).isEmpty());
    EXPECT_TRUE (soundcloud->login (true, false));
    EXPECT_EQ (grant.accessToken, storedAccessToken());
    EXPECT_TRUE (opened.empty());
}

TEST_F (SoundcloudServiceCase, TheResultIsShownWithTheAccentLookOnlyWhenAskedAndAlwaysFiled)
{
    make();
    // Showing the window and giving it the accent look follow the same setting, while filing stays
    // on in both rounds.
    for (const bool showResult : { false, true })
    {
        soundcloud->details().showResultWindow = showResult;
        const auto delivery = soundcloud->getResultDelivery();
        EXPECT_EQ (showResult, delivery.giveAccentLook);
        EXPECT_EQ (showResult, delivery.show);
        EXPECT_TRUE (delivery.file);
    }
}

TEST_F (SoundcloudServiceCase, ASecondUploadWhileOneIsUnderWayIsRefusedWithoutAForm)
{
    writeToken (soundcloudTokenKey, savedLiveToken (service.issueGrant().accessToken));
    make();
    soundcloud->holdTask();
    // Kept to prove that the refused upload leaves the very same task in place.
    auto* held = soundcloud->getCurrentTask();

    UploadDetails details;
    details.title = "Second";
    const auto result = soundcloud->startUpload (details);

    EXPECT_TRUE (result.error);
    EXPECT_EQ (juce::String ("An upload to SoundCloud is already under way."), result.message);
    EXPECT_EQ (held, soundcloud->getCurrentTask());
    // The refusal must come before the new details are taken over, or the upload under way would
    // find its own replaced.
    EXPECT_NE (juce::String ("Second"), soundcloud->getStoredDetails().title);
}
} // namespace
