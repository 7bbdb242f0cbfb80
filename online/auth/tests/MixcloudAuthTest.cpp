/*
 * Runs the Mixcloud login against a fake service: the record of addresses and credentials, the
 * page shown in the browser, the exchange of a code for a token, the user lookup and the saved
 * text. A login test builds a token from the fixture's record, opens the authorisation page, gets
 * a code for the recorded address from consentTo() and passes it to exchangeCode(). The page has
 * to be opened first, because that starts the pending login whose verifier the exchange sends.
 * Pending logins live in one process-wide object, so the fixture ends its own when it is
 * destroyed. The user arrives later through the message loop, so those tests pump messages before
 * they read the name.
 */
#include "online/auth/MixcloudAuth.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/tests/AuthTestSupport.h"
#include "testing/MessagePump.h"

namespace
{
using namespace remote_media;
using auth_tests::CountingListener;
using Fault = quelbrane_testing::FakeOnlineService::Fault;
using Endpoint = quelbrane_testing::FakeOnlineService::Endpoint;

// The base is built first, so service, settings and identity exist by the time withMixcloud() runs
// to initialise infos. Moving any of them into this struct below infos would break that.
struct MixcloudAuth : auth_tests::FakeServiceFixture
{
    // Only "medium" holds a full address; "large" is "x", so an avatar taken from the wrong
    // picture shows up in the comparison.
    MixcloudAuth()
    {
        service.setUserJson (R"({"username": "dj-fake", "name": "Fake DJ", "pictures": {"medium": "https://img.example/m.jpg", "large": "x"}})");
    }

    /** The base's table with Mixcloud's hosts pointed at the fake and its credentials. */
    juce::StringPairArray withMixcloud()
    {
        // This writes into the inherited table and returns a copy of it. The credentials test
        // relies on the first effect: it starts from settings and expects the Mixcloud keys to be
        // there.
        const auto address = service.getAddress();
        // One fake server plays the web, API and site hosts, so requests are told apart by their
        // path alone.
        for (auto* key : { settingKeys::mixcloudWebHost, settingKeys::mixcloudApiHost, settingKeys::mixcloudSiteHost })
            settings.set (key, address);
        settings.set (settingKeys::mixcloudClientId, "mc-id");
        settings.set (settingKeys::mixcloudClientSecret, "mc-secret");
        return settings;
    }

    // Some tests stop with a login still open, for instance after a refused code. The shared
    // object outlives the fixture, so the login is ended here and the next test starts without
    // one.
    ~MixcloudAuth() override { PendingLogins::getInstance().end ("Mixcloud"); }

    MixcloudServiceInfos infos { withMixcloud(), identity };
};

TEST_F (MixcloudAuth, RecordTakesItsValuesFromTheSettingsAndTheProgram)
{
    const auto address = service.getAddress();
    EXPECT_EQ (infos.name, "Mixcloud");
    EXPECT_EQ (infos.accentColour, juce::Colour (0xff284450));
    EXPECT_EQ (infos.secondColour, juce::Colour (0xff555555));
    EXPECT_EQ (infos.clientId, "mc-id");
    EXPECT_EQ (infos.clientSecret, "mc-secret");
    // The program's id and name travel in the query of the redirect address here, while the
    // record's own state stays empty.
    EXPECT_EQ (infos.redirectURI, address + "/relay/mixcloud/?applicationID=QUELBRANE&applicationFriendlyName=Quelbrane");
    EXPECT_EQ (infos.authorizeURL, address + "/oauth/authorize");
    // The question mark at the end is part of the expected address; the exchange test checks that
    // it adds no field to the request.
    EXPECT_EQ (infos.tokenURL, address + "/oauth/access_token?");
    EXPECT_EQ (infos.apiHost, address);
    EXPECT_EQ (infos.siteHost, address);
    // An empty state in the record does not mean a page without one: opening the page still adds a
    // state with a nonce. The empty revokeURL goes with a logout that sends no request.
    for (auto* empty : { &infos.responseType, &infos.scope, &infos.state, &infos.revokeURL })
        EXPECT_TRUE (empty->isEmpty());
    for (auto* image : { &infos.logo, &infos.secondImage, &infos.thirdImage })
        EXPECT_TRUE (image->isValid());
    EXPECT_NE (infos.accentLookAndFeel, nullptr);
    EXPECT_NE (infos.strongAccentLookAndFeel, nullptr);
}

TEST (MixcloudServiceInfosDefaults, PublicHttpsHostsAndNoCredentials)
{
    // With an empty table the hosts fall back to the public addresses, but the client id and
    // secret have no fallback, so hasCredentials() is false.
    MixcloudServiceInfos infos (juce::StringPairArray {}, ProgramIdentity {});
    EXPECT_EQ (infos.authorizeURL, "https://www.mixcloud.com/oauth/authorize");
    EXPECT_EQ (infos.tokenURL, "https://www.mixcloud.com/oauth/access_token?");
    EXPECT_EQ (infos.apiHost, "https://api.mixcloud.com");
    EXPECT_EQ (infos.siteHost, "https://www.mixcloud.com");
    EXPECT_TRUE (infos.clientId.isEmpty());
    EXPECT_TRUE (infos.clientSecret.isEmpty());
    EXPECT_FALSE (infos.hasCredentials());
}

TEST_F (MixcloudAuth, AuthorisationPageCarriesTheClientTheRedirectAFreshStateAndAChallenge)
{
    // The second argument is the saved text; an empty one gives a token that is logged out.
    MixcloudAuthToken token (infos, {});
    token.openAuthorizationPage();
    ASSERT_EQ (opened.size(), 1u);
    const auto& page = opened[0];
    // toString (false) leaves the query out, so the address is compared first and the parameters
    // separately.
    EXPECT_EQ (page.toString (false), service.getAddress() + "/oauth/authorize");
    // The order matters to the checks below, which read the values by index: 2 is the state and 3
    // the challenge.
    EXPECT_EQ (page.getParameterNames().joinIntoString (","), "client_id,redirect_uri,state,code_challenge,code_challenge_method");
    const auto values = page.getParameterValues();
    EXPECT_EQ (values[0], "mc-id");
    EXPECT_EQ (values[1], infos.redirectURI);
    EXPECT_TRUE (values[2].contains ("nonce="));
    // Read before the second opening, which replaces the stored verifier and would no longer match
    // this page.
    EXPECT_EQ (values[3], PendingLogins::challengeOf (PendingLogins::getInstance().codeVerifier ("Mixcloud")));
    EXPECT_EQ (values[4], "S256");

    // A second login has another state: the first one's can no longer be claimed.
    token.openAuthorizationPage();
    ASSERT_EQ (opened.size(), 2u);
    const auto second = opened[1].getParameterValues()[2];
    EXPECT_NE (second, values[2]);
    // The old state is tried first, while the second login is still pending. In the other order it
    // would fail simply because nothing was left to claim.
    EXPECT_FALSE (PendingLogins::getInstance().claim ("Mixcloud", values[2]));
    EXPECT_TRUE (PendingLogins::getInstance().claim ("Mixcloud", second));
}

TEST_F (MixcloudAuth, ExchangeSendsTheVerifierAndFetchesTheUserWithTheTokenInAHeader)
{
    MixcloudAuthToken token (infos, {});
    CountingListener listener;
    // The listener is declared after the token and so destroyed before it; it has to be removed by
    // hand at the end of the test.
    token.addListener (&listener);
    token.openAuthorizationPage();
    const auto code = consentTo (opened.at (0));
    ASSERT_TRUE (code.isNotEmpty());

    token.exchangeCode (code);
    // No messages are pumped between the exchange and this read, so the token must be obtainable
    // without the message loop running.
    const auto accessToken = token.getToken (true);
    EXPECT_TRUE (service.isLive (accessToken));
    EXPECT_FALSE (token.needsLogin());
    const auto exchange = service.getTokenRequests().at (0);
    // The token address ends in "?": its empty query adds no field of its own.
    EXPECT_EQ (exchange.getAllKeys().joinIntoString (","), "code,client_id,client_secret,redirect_uri,grant_type,code_verifier");
    EXPECT_EQ (exchange["grant_type"], "authorization_code");
    EXPECT_EQ (exchange["client_id"], "mc-id");
    EXPECT_EQ (exchange["redirect_uri"], infos.redirectURI);
    // One request in all: neither reading the token nor checking the login starts a second
    // exchange.
    EXPECT_EQ (service.getRequestsTo ("/oauth/access_token").size(), 1u);
    EXPECT_FALSE (PendingLogins::getInstance().isPending ("Mixcloud"));

    // The user is fetched after the exchange and arrives through the message loop. Mixcloud's
    // "username" serves as both id and name; the "name" member, "Fake DJ", is not used.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return token.getUserName() == "dj-fake"; }));
    EXPECT_EQ (token.getUserId(), "dj-fake");
    EXPECT_EQ (token.getAvatarURL(), "https://img.example/m.jpg");
    const auto user = service.getRequestsTo ("/me/").at (0);
    EXPECT_EQ (user.method, "GET");
    EXPECT_EQ (user.headers.getValue ("Authorization", {}), "Bearer " + accessToken);
    // Addresses tend to end up in logs and browser histories, so the token may travel only in a
    // header, and the code and the secret only among the fields of the token request.
    EXPECT_TRUE (neverInAnAddress (accessToken));
    EXPECT_TRUE (neverInAnAddress (code));
    EXPECT_TRUE (neverInAnAddress ("mc-secret"));
    EXPECT_EQ (listener.callsOffMessageThread, 0);
    token.removeListener (&listener);
}

struct MixcloudUserCase
{
    const char* json;
    // Expected for both the id and the name, since both come from "username".
    const char* name;
    const char* avatar;
};

class MixcloudUsers : public MixcloudAuth, public testing::WithParamInterface<MixcloudUserCase>
{
};

TEST_P (MixcloudUsers, MissingKeysGiveEmptyTexts)
{
    service.setUserJson (GetParam().json);
    const auto grant = service.issueGrant();
    MixcloudAuthToken token (infos, {});
    // False here, because the test asks for the user itself; the logout test passes true and then
    // waits for a user name.
    token.setToken (grant.accessToken, false);
    // Called directly, so the answer is in hand on return and no messages need pumping.
    const auto user = infos.fetchUserInfo (token);
    EXPECT_EQ (user->id, GetParam().name);
    EXPECT_EQ (user->name, GetParam().name);
    EXPECT_EQ (user->avatarURL, GetParam().avatar);
    EXPECT_EQ (user->properties.size(), 0);
}

// In the third answer "pictures" is a text and not an object, so there is no "medium" to read and
// the avatar is empty. The last one is an array at the top level, which gives empty texts
// throughout and must not crash.
INSTANTIATE_TEST_SUITE_P (Answers, MixcloudUsers,
                          testing::Values (MixcloudUserCase { R"({"username": "a", "pictures": {"medium": "m"}})", "a", "m" },
                                           MixcloudUserCase { R"({"username": "a"})", "a", "" },
                                           MixcloudUserCase { R"({"username": "a", "pictures": "m"})", "a", "" },
                                           MixcloudUserCase { R"({"pictures": {"medium": "m"}})", "", "m" },
                                           MixcloudUserCase { "[1, 2]", "", "" }));

TEST_F (MixcloudAuth, NoTokenAsksForNoUser)
{
    MixcloudAuthToken token (infos, {});
    // Without a token the result is still an object with empty texts, not null, and no request
    // leaves the program.
    const auto user = infos.fetchUserInfo (token);
    EXPECT_TRUE (user->name.isEmpty());
    EXPECT_TRUE (service.getRequestsTo ("/me/").empty());
}

class MixcloudExchangeFaults : public MixcloudAuth, public testing::WithParamInterface<Fault>
{
};

TEST_P (MixcloudExchangeFaults, LeaveTheTokenEmpty)
{
    MixcloudAuthToken token (infos, {});
    CountingListener listener;
    token.addListener (&listener);
    token.openAuthorizationPage();
    const auto code = consentTo (opened.at (0));
    // Set after the consent, so the code is a good one and only the exchange meets the fault.
    service.fail (Endpoint::token, GetParam());
    token.exchangeCode (code);
    EXPECT_TRUE (token.getToken (true).isEmpty());
    EXPECT_TRUE (token.needsLogin());
    EXPECT_GE (listener.calls, 2);
    token.removeListener (&listener);
}

INSTANTIATE_TEST_SUITE_P (Faults, MixcloudExchangeFaults,
                          testing::Values (Fault::noAccessToken, Fault::malformedJson, Fault::noAnswer, Fault::serverError, Fault::errorMember,
                                           Fault::cut));

TEST_F (MixcloudAuth, ACodeObtainedForAnEarlierLoginIsRefused)
{
    MixcloudAuthToken token (infos, {});
    token.openAuthorizationPage();
    const auto earlierCode = consentTo (opened.at (0));
    token.openAuthorizationPage();
    // The second opening replaced the pending login, so the exchange can send only the new
    // verifier. That one does not match the challenge the earlier code was granted for.
    token.exchangeCode (earlierCode);
    EXPECT_TRUE (token.needsLogin());
}

TEST_F (MixcloudAuth, SavedTextIsTheDocumentAndRestoresTheSameToken)
{
    // A grant taken straight from the fake gives a live token without going through a login.
    const auto grant = service.issueGrant();
    MixcloudAuthToken token (infos, {});
    token.setToken (grant.accessToken, false);
    const auto saved = token.saveState();
    EXPECT_TRUE (saved.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (saved.contains ("<MixcloudAuth>"));
    // The root name and this entry are what restoreState() looks for, so changing either would
    // make texts saved earlier unreadable.
    EXPECT_TRUE (saved.contains ("name=\"access_token\" val=\"" + grant.accessToken + "\""));

    MixcloudAuthToken restored (infos, saved);
    EXPECT_EQ (restored.getToken (true), grant.accessToken);
    EXPECT_FALSE (restored.needsLogin());
    // Building the token from saved text is enough to fetch the user; nothing else is called on
    // it.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return restored.getUserName() == "dj-fake"; }));
}

TEST_F (MixcloudAuth, ADocumentWithoutTheTokenLoadsAsLoggedOut)
{
    MixcloudAuthToken token (infos, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MixcloudAuth/>");
    EXPECT_TRUE (token.needsLogin());
    // A token is set first so that the last check proves restoreState() cleared it. A readable
    // document without an access token logs out, whereas an unreadable text leaves the token as it
    // was.
    token.setToken ("kept", false);
    token.restoreState ("<MixcloudAuth><VALUE name=\"other\" val=\"x\"/></MixcloudAuth>");
    EXPECT_TRUE (token.needsLogin());
}

class MixcloudUnreadableTexts : public MixcloudAuth, public testing::WithParamInterface<const char*>
{
};

TEST_P (MixcloudUnreadableTexts, ChangeNothing)
{
    MixcloudAuthToken token (infos, {});
    token.setToken ("kept", false);
    token.restoreState (GetParam());
    EXPECT_EQ (token.getToken (false), "kept");
}

// The third text has the right root and entry but no closing root tag, so it is not a whole
// document. The fourth is well formed but belongs to another service.
INSTANTIATE_TEST_SUITE_P (Texts, MixcloudUnreadableTexts,
                          testing::Values ("", "not a document", "<MixcloudAuth><VALUE name=\"access_token\" val=\"x\"/>",
                                           "<SoundcloudAuth><VALUE name=\"access_token\" val=\"x\"/></SoundcloudAuth>"));

TEST_F (MixcloudAuth, LogoutEmptiesTheTokenWithoutAskingTheService)
{
    const auto grant = service.issueGrant();
    MixcloudAuthToken token (infos, {});
    token.setToken (grant.accessToken, true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return token.getUserName().isNotEmpty(); }));
    // Counted after the user has arrived, so the lookup of /me/ is already included and cannot be
    // mistaken for a request made by the logout.
    const auto requestsBefore = service.getRequests().size();
    EXPECT_TRUE (token.logout());
    EXPECT_TRUE (token.needsLogin());
    // The token is empty as soon as logout() returns, but the user's name is cleared through the
    // message loop.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return token.getUserName().isEmpty(); }));
    EXPECT_EQ (service.getRequests().size(), requestsBefore);
    // Logging out is local: the service still accepts the token afterwards.
    EXPECT_TRUE (service.isLive (grant.accessToken));
}

TEST_F (MixcloudAuth, TheTokenDoesNotExpireOrRefresh)
{
    MixcloudAuthToken token (infos, {});
    token.setToken ("T", false);
    // The argument makes no difference for this service: "T" comes back both times, and no token
    // request is made to renew it.
    EXPECT_EQ (token.getToken (true), "T");
    EXPECT_EQ (token.getToken (false), "T");
    EXPECT_TRUE (service.getTokenRequests().empty());
}

struct MixcloudCredentialCase
{
    // The settings key to empty; an empty text leaves the table complete.
    const char* missing;
    bool available;
};

class MixcloudCredentials : public MixcloudAuth, public testing::WithParamInterface<MixcloudCredentialCase>
{
};

TEST_P (MixcloudCredentials, AreNeededForALogin)
{
    auto table = settings;
    // The key is emptied and not removed. A stored empty value counts as a value, so no fallback
    // takes its place.
    if (juce::String (GetParam().missing).isNotEmpty())
        table.set (GetParam().missing, {});
    EXPECT_EQ (MixcloudServiceInfos (table, identity).hasCredentials(), GetParam().available);
}

// The relay is needed as much as the id and the secret: with AUTH_RELAY empty a login is
// unavailable even though both credentials are set.
INSTANTIATE_TEST_SUITE_P (Cases, MixcloudCredentials,
                          testing::Values (MixcloudCredentialCase { "", true }, MixcloudCredentialCase { "MIXCLOUD_CLIENTID", false },
                                           MixcloudCredentialCase { "MIXCLOUD_CLIENTSECRET", false }, MixcloudCredentialCase { "AUTH_RELAY", false }));
} // namespace
