/*
 * Takes the SoundCloud login through its stages against the fake service: the record, the connect
 * page, the claim of the redirect's state, the exchange, the user lookup, saving and logout. The
 * program's identity text is the record's state, and opening the page adds a nonce to it and
 * stores a verifier in the shared PendingLogins object. The exchange reads that verifier, so the
 * page must be opened before exchangeCode() is called. Token changes reach listeners directly,
 * while the user's details need the message loop.
 */
#include "online/auth/PendingLogins.h"
#include "online/auth/SoundcloudAuth.h"
#include "online/auth/tests/AuthTestSupport.h"
#include "testing/MessagePump.h"

namespace
{
using namespace remote_media;
using auth_tests::CountingListener;
using Fault = quelbrane_testing::FakeOnlineService::Fault;
using Endpoint = quelbrane_testing::FakeOnlineService::Endpoint;

struct SoundcloudAuth : auth_tests::FakeServiceFixture
{
    // SoundCloud's user requests carry the word "OAuth" before the token in the Authorization
    // header, so the fake is told to expect that scheme.
    SoundcloudAuth() { service.setUserAuthScheme ("OAuth"); }

    SoundcloudServiceInfos infos { settings, identity };
};

TEST_F (SoundcloudAuth, RecordTakesItsValuesFromTheSettingsAndTheProgram)
{
    auto address = service.getAddress();
    EXPECT_EQ (infos.name, "SoundCloud");
    EXPECT_EQ (infos.accentColour, juce::Colour (0xffff5500));
    EXPECT_EQ (infos.secondColour, juce::Colour (0xff555555));
    EXPECT_EQ (infos.clientId, "sc-id");
    EXPECT_EQ (infos.clientSecret, "sc-secret");
    // Nothing follows the question mark, because the program's id and name go into the state for
    // this service.
    EXPECT_EQ (infos.redirectURI, address + "/relay/soundcloud/?");
    EXPECT_EQ (infos.scope, "non-expiring");
    // Empty in the record, yet the connect page still sends response_type "code".
    EXPECT_TRUE (infos.responseType.isEmpty());
    EXPECT_EQ (infos.state, "applicationID=QUELBRANE&applicationFriendlyName=Quelbrane");
    EXPECT_EQ (infos.authorizeURL, address + "/connect");
    EXPECT_EQ (infos.tokenURL, address + "/oauth2/token");
    EXPECT_TRUE (infos.revokeURL.isEmpty());
    EXPECT_TRUE (infos.logo.isValid());
    EXPECT_NE (infos.accentLookAndFeel, nullptr);
    EXPECT_NE (infos.strongAccentLookAndFeel, nullptr);
}

TEST (SoundcloudServiceInfosDefaults, PublicHttpsHostsAndNoCredentials)
{
    // Only the hosts have built-in values. Without a table there is no client id, and
    // hasCredentials() is false.
    SoundcloudServiceInfos infos (juce::StringPairArray {}, ProgramIdentity {});
    EXPECT_EQ (infos.authorizeURL, "https://soundcloud.com/connect");
    EXPECT_EQ (infos.tokenURL, "https://api.soundcloud.com/oauth2/token");
    EXPECT_TRUE (infos.clientId.isEmpty());
    EXPECT_FALSE (infos.hasCredentials());
}

TEST_F (SoundcloudAuth, ConnectPageCarriesTheParametersInOrderWithAFreshStateAndChallenge)
{
    SoundcloudAuthToken token (infos, {});
    token.openAuthorizationPage();
    ASSERT_EQ (opened.size(), 1u);
    auto& page = opened[0];
    EXPECT_EQ (page.toString (false), service.getAddress() + "/connect");
    // The checks below read the values by index, so this order is what ties index 4 to the state
    // and 5 to the challenge.
    EXPECT_EQ (page.getParameterNames().joinIntoString (","),
               "client_id,redirect_uri,response_type,scope,state,code_challenge,code_challenge_method");
    auto values = page.getParameterValues();
    EXPECT_EQ (values[0], "sc-id");
    EXPECT_EQ (values[1], infos.redirectURI);
    EXPECT_EQ (values[2], "code");
    EXPECT_EQ (values[3], "non-expiring");
    // The record's state is only the beginning; the nonce is added at each opening, and the record
    // itself stays unchanged.
    EXPECT_TRUE (values[4].startsWith (infos.state + "&nonce="));
    EXPECT_EQ (values[5], PendingLogins::challengeOf (PendingLogins::getInstance().codeVerifier ("SoundCloud")));
    EXPECT_EQ (values[6], "S256");
    // The full text from the page, nonce included, is what claims the login.
    EXPECT_TRUE (PendingLogins::getInstance().claim ("SoundCloud", values[4]));
}

TEST_F (SoundcloudAuth, ExchangeSendsTheVerifierAndFetchesTheUserWithTheTokenInAHeader)
{
    SoundcloudAuthToken token (infos, {});
    CountingListener listener;
    token.addListener (&listener);
    token.openAuthorizationPage();
    auto code = consentTo (opened.at (0));
    ASSERT_TRUE (code.isNotEmpty());

    token.exchangeCode (code);
    // Read without pumping messages first, so the exchange may not depend on the message loop to
    // deliver the token.
    auto accessToken = token.getToken (true);
    EXPECT_TRUE (service.isLive (accessToken));
    EXPECT_FALSE (token.needsLogin());
    auto exchange = service.getTokenRequests().at (0);
    // The fields are compared in order and in full, so an extra or missing one fails the test.
    EXPECT_EQ (exchange.getAllKeys().joinIntoString (","), "code,client_id,client_secret,redirect_uri,grant_type,code_verifier");
    EXPECT_EQ (exchange["grant_type"], "authorization_code");
    EXPECT_FALSE (PendingLogins::getInstance().isPending ("SoundCloud"));

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return token.getUserName() == "fake user"; }));
    // The id is kept as text, and other members of the answer, such as followers_count, can be
    // read by name, also as text.
    EXPECT_EQ (token.getUserId(), "1234");
    EXPECT_EQ (token.getUserProperty ("followers_count"), "3");
    auto user = service.getRequestsTo ("/me.json").at (0);
    EXPECT_EQ (user.headers.getValue ("Authorization", {}), "OAuth " + accessToken);
    // The token belongs in the header, and the code and secret in the fields of the token request.
    // None of them may appear in an address, where logs and histories could keep it.
    EXPECT_TRUE (neverInAnAddress (accessToken));
    EXPECT_TRUE (neverInAnAddress (code));
    EXPECT_TRUE (neverInAnAddress ("sc-secret"));
    // The exchange and the user lookup must both report to listeners on the message thread.
    EXPECT_EQ (listener.callsOffMessageThread, 0);
    token.removeListener (&listener);
}

TEST_F (SoundcloudAuth, ARedirectAddressIsClaimedOnlyWithThePagesStateAndOnce)
{
    SoundcloudAuthToken token (infos, {});
    token.openAuthorizationPage();
    auto state = opened.at (0).getParameterValues()[4];
    // The relay hands the state back escaped in the address; read back it is the same text.
    auto redirect = juce::URL ("quelbrane://auth/soundcloud/").withParameter ("code", "X").withParameter ("state", state);
    // The state itself contains "&" and "=", so it has to be escaped to stay one parameter. Index
    // 1 is the state, after the code.
    auto readBack = juce::URL (redirect.toString (true)).getParameterValues()[1];
    // Carries the program's id and name but no nonce, so it matches what can be known without
    // having seen the page.
    auto forged = juce::URL ("quelbrane://auth/soundcloud/?code=X&state=" + juce::URL::addEscapeChars (infos.state, true));
    // Tried while the login is pending, and it must not use the login up: the right state still
    // succeeds on the next line and fails only the second time.
    EXPECT_FALSE (PendingLogins::getInstance().claim ("SoundCloud", forged.getParameterValues()[1]));
    EXPECT_TRUE (PendingLogins::getInstance().claim ("SoundCloud", readBack));
    EXPECT_FALSE (PendingLogins::getInstance().claim ("SoundCloud", readBack));
}

TEST_F (SoundcloudAuth, ACodeObtainedForAnEarlierLoginIsRefused)
{
    SoundcloudAuthToken token (infos, {});
    token.openAuthorizationPage();
    auto earlierCode = consentTo (opened.at (0));
    token.openAuthorizationPage(); // a new login: a new verifier
    // The code was granted for the first page's challenge, but the exchange now sends the second
    // login's verifier, so no token comes back.
    token.exchangeCode (earlierCode);
    EXPECT_TRUE (token.needsLogin());
}

class SoundcloudExchangeFaults : public SoundcloudAuth, public testing::WithParamInterface<Fault>
{
};

TEST_P (SoundcloudExchangeFaults, LeaveTheTokenEmptyAndStillTellTheListeners)
{
    SoundcloudAuthToken token (infos, {});
    CountingListener listener;
    token.addListener (&listener);
    token.openAuthorizationPage();
    auto code = consentTo (opened.at (0));
    // Set only after the consent has produced a good code, so the failure comes from the exchange
    // alone.
    service.fail (Endpoint::token, GetParam());
    token.exchangeCode (code);
    EXPECT_TRUE (token.getToken (true).isEmpty());
    EXPECT_TRUE (token.needsLogin());
    // Adding the listener accounts for one call, so at least one more must come from the failed
    // exchange. Without it a waiting display would not learn that the login ended.
    EXPECT_GE (listener.calls, 2);
    token.removeListener (&listener);
}

INSTANTIATE_TEST_SUITE_P (Faults, SoundcloudExchangeFaults,
                          testing::Values (Fault::noAccessToken, Fault::malformedJson, Fault::noAnswer, Fault::serverError, Fault::errorMember,
                                           Fault::cut));

TEST_F (SoundcloudAuth, AddListenerTellsTheNewListenerOnceAtOnce)
{
    SoundcloudAuthToken token (infos, {});
    CountingListener first, second;
    token.addListener (&first);
    EXPECT_EQ (first.calls, 1);
    token.addListener (&second);
    // Adding the second listener must not call the first again; each hears only of its own
    // arrival.
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);
    token.removeListener (&first);
    // The removed listener stays at 1 and the remaining one goes to 2, at once and without the
    // message loop.
    token.setToken ("x", false);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 2);
    token.removeListener (&second);
}

TEST_F (SoundcloudAuth, SavedTextIsTheDocumentAndRestoresTheSameToken)
{
    auto grant = service.issueGrant();
    SoundcloudAuthToken token (infos, {});
    token.setToken (grant.accessToken, false);
    auto saved = token.saveState();
    EXPECT_TRUE (saved.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (saved.contains ("<SoundcloudAuth>"));
    // The token is stored under this name, and the restored object below has to find it there.
    EXPECT_TRUE (saved.contains ("name=\"access_token\" val=\"" + grant.accessToken + "\""));

    SoundcloudAuthToken restored (infos, saved);
    EXPECT_EQ (restored.getToken (true), grant.accessToken);
    // The restored token fetches its user by itself; the name turns up once messages are pumped.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return restored.getUserName() == "fake user"; }));

    SoundcloudAuthToken empty (infos, {});
    EXPECT_TRUE (empty.needsLogin());
}

class SoundcloudUnreadableTexts : public SoundcloudAuth, public testing::WithParamInterface<const char*>
{
};

TEST_P (SoundcloudUnreadableTexts, ChangeNothing)
{
    SoundcloudAuthToken token (infos, {});
    // A token is set first, so that a text which wrongly clears it is noticed as well as one which
    // replaces it.
    token.setToken ("kept", false);
    token.restoreState (GetParam());
    EXPECT_EQ (token.getToken (false), "kept");
}

// The last text has the right root, but a document type with an entity comes before it. It must be
// turned down as a whole: read as a plain document without a token, it would log the user out.
INSTANTIATE_TEST_SUITE_P (Texts, SoundcloudUnreadableTexts,
                          testing::Values ("", "not a document", "<SoundcloudAuth><VALUE name=\"access_token\" val=\"x\"/>",
                                           "<GoogleAuth><VALUE name=\"access_token\" val=\"x\"/></GoogleAuth>",
                                           "<!DOCTYPE a [<!ENTITY e \"x\">]><SoundcloudAuth/>"));

TEST_F (SoundcloudAuth, LogoutEmptiesTheTokenAndTheUser)
{
    auto grant = service.issueGrant();
    SoundcloudAuthToken token (infos, {});
    // True asks for the user as well, so there is a name for the logout to clear.
    token.setToken (grant.accessToken, true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return token.getUserName().isNotEmpty(); }));
    EXPECT_TRUE (token.logout());
    EXPECT_TRUE (token.needsLogin());
    // The token is gone when logout() returns; the name follows through the message loop.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return token.getUserName().isEmpty(); }));
}

struct CredentialCase
{
    const char* missing;
    bool available;
};

class SoundcloudCredentials : public SoundcloudAuth, public testing::WithParamInterface<CredentialCase>
{
};

TEST_P (SoundcloudCredentials, AreNeededForALogin)
{
    // Works on a copy, so the fixture's own table stays complete.
    auto table = settings;
    if (juce::String (GetParam().missing).isNotEmpty())
        table.set (GetParam().missing, {});
    // Builds a new record from the changed table, because infos was filled before the key was
    // emptied.
    EXPECT_EQ (SoundcloudServiceInfos (table, identity).hasCredentials(), GetParam().available);
}

// Each row but the first empties one key. The relay's address counts like the two credentials,
// since the redirect address is built on it.
INSTANTIATE_TEST_SUITE_P (Cases, SoundcloudCredentials,
                          testing::Values (CredentialCase { "", true }, CredentialCase { "SOUNDCLOUD_CLIENTID", false },
                                           CredentialCase { "SOUNDCLOUD_CLIENTSECRET", false }, CredentialCase { "AUTH_RELAY", false }));
} // namespace
