/*
 * Tests Dailymotion's endpoint record and token against a fake HTTP service. The fixture points
 * the settings at the fake, builds the record from them, and makes saved texts whose age decides
 * whether a restored token is out of date. Which thread asks matters: on a pool thread the refresh
 * is done before the call returns, while on the message thread it runs in the background and the
 * test has to pump messages. The fake records its requests, so the tests can check both the
 * token's state and what was sent. Faults and custom routes must be in place before the step that
 * triggers the request.
 */
#include "online/auth/DailymotionAuth.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/tests/AuthTestSupport.h"
#include "testing/MessagePump.h"

#include <thread>

namespace
{
using namespace remote_media;
using Fault = quelbrane_testing::FakeOnlineService::Fault;
using Endpoint = quelbrane_testing::FakeOnlineService::Endpoint;
using Reply = quelbrane_testing::LocalHttpServer::Reply;

/** The fixture's settings with Dailymotion's host and credentials, set before the record is built. */
struct DailymotionSettings : auth_tests::FakeServiceFixture
{
    // These lines can't move into DailymotionAuth's own constructor body: its member `infos` reads
    // the settings before that body runs, whereas a base class is finished before the members are
    // set up.
    DailymotionSettings()
    {
        settings.set ("DAILYMOTION_APIHOST", service.getAddress());
        settings.set ("DAILYMOTION_CLIENTID", "dm-id");
        settings.set ("DAILYMOTION_CLIENTSECRET", "dm-secret");
        service.setUserAuthScheme ("OAuth");
        // "fullname" and "screenname" differ, so a test that sees "Dee Em" knows which of them
        // became the user name.
        service.setUserJson (R"({"id": "x2ab", "fullname": "Dee Em", "screenname": "dee"})");
    }
};

struct DailymotionAuth : DailymotionSettings
{

    /** The saved text of a live grant obtained `ageSeconds` ago. */
    juce::String savedGrant (int ageSeconds, bool withRefreshToken = true)
    {
        // Set before the grant is issued, because the flag decides whether that grant carries a
        // refresh token.
        service.setIssueRefreshTokens (withRefreshToken);
        grant = service.issueGrant();
        juce::PropertySet values;
        values.setValue ("access_token", grant.accessToken);
        values.setValue ("expires_in", juce::String (grant.expiresIn));
        values.setValue ("refresh_token", grant.refreshToken);
        // The age is built in by moving the generation time back. With the 3600 seconds the
        // exchange test sees, an age of 3700 is 100 seconds past the end and an age of 10 is well
        // inside.
        values.setValue ("generationTime",
                         (double) (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (ageSeconds)).toMilliseconds());
        return values.createXml ("DailymotionAuth")->toString();
    }

    /** A token made on another thread (as an upload's pool thread would make it), so its
        refresh runs at once. */
    std::unique_ptr<DailymotionAuthToken> tokenOfAge (int ageSeconds, bool withRefreshToken = true)
    {
        const auto text = savedGrant (ageSeconds, withRefreshToken);
        std::unique_ptr<DailymotionAuthToken> token;
        std::thread pool ([&] { token = std::make_unique<DailymotionAuthToken> (infos, text); });
        // Joined before returning, so a refresh made by the constructor has ended and the
        // references the lambda holds are still valid.
        pool.join();
        return token;
    }

    // Runs `job` on a thread that is not the message thread and waits for its end, so the checks
    // that follow see its finished result.
    template <typename Job>
    void onPoolThread (Job job)
    {
        std::thread pool (job);
        pool.join();
    }

    // Initialised from the inherited `settings` and `identity`, which are complete by then; later
    // changes to `settings` don't reach this record.
    DailymotionServiceInfos infos { settings, identity };
    quelbrane_testing::FakeOnlineService::Grant grant;
};

TEST_F (DailymotionAuth, RecordTakesItsValuesFromTheSettingsAndTheProgram)
{
    const auto address = service.getAddress();
    EXPECT_EQ (infos.name, "Dailymotion");
    EXPECT_EQ (infos.accentColour, juce::Colour (0xff003b99));
    EXPECT_EQ (infos.secondColour, juce::Colour (0xff555555));
    EXPECT_EQ (infos.clientId, "dm-id");
    EXPECT_EQ (infos.clientSecret, "dm-secret");
    EXPECT_EQ (infos.redirectURI, address + "/relay/dailymotion/");
    EXPECT_EQ (infos.responseType, "code");
    EXPECT_EQ (infos.scope, "userinfo manage_videos");
    EXPECT_EQ (infos.state, "applicationID=QUELBRANE&applicationFriendlyName=Quelbrane");
    EXPECT_EQ (infos.authorizeURL, address + "/oauth/authorize");
    EXPECT_EQ (infos.tokenURL, address + "/oauth/token");
    EXPECT_EQ (infos.revokeURL, address + "/logout");
    EXPECT_TRUE (infos.logo.isValid());
    EXPECT_EQ (infos.logo.getWidth(), 180);
    EXPECT_TRUE (infos.secondImage.isValid() && infos.thirdImage.isValid());
    EXPECT_NE (infos.accentLookAndFeel, nullptr);
    EXPECT_NE (infos.strongAccentLookAndFeel, nullptr);
    EXPECT_TRUE (infos.hasCredentials());

    // With an empty table the API host falls back to the public address, but id, secret and relay
    // stay empty, so no login is possible.
    const DailymotionServiceInfos defaults (juce::StringPairArray {}, ProgramIdentity {});
    EXPECT_EQ (defaults.apiHost, "https://api.dailymotion.com");
    EXPECT_EQ (defaults.authorizeURL, "https://api.dailymotion.com/oauth/authorize");
    EXPECT_FALSE (defaults.hasCredentials());
}

TEST_F (DailymotionAuth, CredentialsNeedTheIdTheSecretAndTheRelay)
{
    const struct
    {
        const char* key;
    } missing[] = { { "DAILYMOTION_CLIENTID" }, { "DAILYMOTION_CLIENTSECRET" }, { "AUTH_RELAY" } };
    for (auto& m : missing)
    {
        // Works on a copy, so just one key is missing in each round and the other two can't be the
        // cause of the refusal.
        auto without = settings;
        without.remove (m.key);
        EXPECT_FALSE (DailymotionServiceInfos (without, identity).hasCredentials()) << m.key;
    }
}

TEST_F (DailymotionAuth, AuthorisationPageCarriesARandomStateAndTheChallenge)
{
    DailymotionAuthToken token (infos, {});
    token.openAuthorizationPage();
    // Opened twice so that the states of two logins can be compared below.
    token.openAuthorizationPage();
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_EQ (opened[0].toString (false), infos.authorizeURL);
    EXPECT_EQ (opened[0].getParameterNames().joinIntoString (","),
               "client_id,redirect_uri,response_type,scope,state,code_challenge,code_challenge_method");
    const auto values = opened[1].getParameterValues();
    EXPECT_EQ (values[0], "dm-id");
    EXPECT_EQ (values[1], infos.redirectURI);
    EXPECT_EQ (values[2], "code");
    EXPECT_EQ (values[3], "userinfo manage_videos");
    EXPECT_TRUE (values[4].startsWith (infos.state + "&nonce=")) << values[4];
    EXPECT_NE (opened[0].getParameterValues()[4], values[4]) << "every login gets its own state";
    // The verifier held now belongs to the second login, so the challenge is compared with the
    // second page's values.
    EXPECT_EQ (values[5], PendingLogins::challengeOf (PendingLogins::getInstance().codeVerifier ("Dailymotion")));
    EXPECT_EQ (values[6], "S256");
}

TEST_F (DailymotionAuth, ExchangeStoresTheTokensAndFetchesTheUserWithTheHeader)
{
    DailymotionAuthToken token (infos, {});
    token.openAuthorizationPage();
    // consentTo plays the browser: it fetches the opened page from the fake and takes the code out
    // of the JSON answer.
    token.exchangeCode (consentTo (opened.at (0)));
    EXPECT_FALSE (token.needsLogin());
    EXPECT_EQ (token.getExpiresIn(), 3600);
    EXPECT_EQ (token.getExpiresInText(), "3600");
    EXPECT_TRUE (token.getRefreshToken().isNotEmpty());
    EXPECT_LE ((juce::Time::getCurrentTime() - token.getGenerationTime()).inSeconds(), 60.0);
    // The tokens are checked straight after the exchange, but the user details may arrive later,
    // so messages are pumped until the name is there.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return token.getUserName() == "Dee Em"; }));
    EXPECT_EQ (token.getUserId(), "x2ab");
    // The fake's user JSON has no avatar member, which has to give an empty text.
    EXPECT_TRUE (token.getAvatarURL().isEmpty());

    const auto exchange = service.getTokenRequests().at (0);
    EXPECT_EQ (exchange["grant_type"], "authorization_code");
    EXPECT_TRUE (exchange["code_verifier"].isNotEmpty());

    const auto user = service.getRequestsTo ("/user/me").at (0);
    EXPECT_EQ (user.method, "GET");
    // Asking with false reads the token held without allowing a refresh, so the comparison itself
    // can't change it.
    EXPECT_EQ (user.headers.getValue ("Authorization", {}).trim(), "OAuth " + token.getToken (false));
    EXPECT_TRUE (user.target.endsWith ("?fields=fullname")) << user.target;
    EXPECT_TRUE (neverInAnAddress (token.getToken (false)));
    EXPECT_TRUE (neverInAnAddress (token.getRefreshToken()));
}

TEST_F (DailymotionAuth, AnExchangeWithoutTheKeysStaysLoggedOut)
{
    DailymotionAuthToken token (infos, {});
    // The endpoint is made to answer with an error member, so the exchange yields no tokens and
    // the token must stay empty.
    service.fail (Endpoint::token, Fault::errorMember);
    token.exchangeCode ("not-a-code");
    EXPECT_TRUE (token.needsLogin());
    EXPECT_EQ (token.getExpiresIn(), 0);
    EXPECT_TRUE (token.getRefreshToken().isEmpty());
}

TEST_F (DailymotionAuth, SavedTextRoundTripsEveryValue)
{
    const auto text = savedGrant (10);
    DailymotionAuthToken token (infos, text);
    const auto saved = token.saveState();
    auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DailymotionAuth");
    juce::StringArray names;
    for (auto* value : xml->getChildIterator())
        names.add (value->getStringAttribute ("name"));
    // Pins the names and their order in the saved document.
    EXPECT_EQ (names.joinIntoString (","), "access_token,expires_in,refresh_token,generationTime");

    // Restoring from the text this class wrote, not the fixture's, checks that saveState and
    // restoreState agree.
    DailymotionAuthToken again (infos, saved);
    EXPECT_EQ (again.getToken (false), grant.accessToken);
    EXPECT_EQ (again.getRefreshToken(), grant.refreshToken);
    EXPECT_EQ (again.getExpiresIn(), grant.expiresIn);
    EXPECT_EQ (again.getGenerationTime(), token.getGenerationTime());
    EXPECT_TRUE (service.getTokenRequests().empty()) << "a fresh token is not refreshed";
}

TEST_F (DailymotionAuth, AnUnreadableTextLeavesTheTokenLoggedOut)
{
    // The second text is well-formed XML with an access token; only its root name is wrong, so it
    // checks the root test by itself.
    for (auto* text : { "not xml", "<GoogleAuth><VALUE name=\"access_token\" val=\"a\"/></GoogleAuth>" })
    {
        DailymotionAuthToken token (infos, text);
        EXPECT_TRUE (token.needsLogin()) << text;
    }
}

TEST_F (DailymotionAuth, AnOutOfDateTokenRestoredOnAPoolThreadIsRefreshedAtOnce)
{
    // The refresh happens inside the constructor, so the new token is in place without any further
    // call.
    auto token = tokenOfAge (3700);
    EXPECT_NE (token->getToken (false), grant.accessToken);
    EXPECT_TRUE (service.isLive (token->getToken (false)));
    const auto refresh = service.getTokenRequests().at (0);
    EXPECT_EQ (refresh.getAllKeys().joinIntoString (","), "client_id,client_secret,refresh_token,grant_type");
    EXPECT_EQ (refresh["refresh_token"], grant.refreshToken);
    // The fake's refresh answer carries no refresh token: the one held stays usable.
    EXPECT_EQ (token->getRefreshToken(), grant.refreshToken);
    EXPECT_TRUE (neverInAnAddress (grant.refreshToken));
}

TEST_F (DailymotionAuth, OnTheMessageThreadTheRefreshRunsOnTheTokensThread)
{
    const auto text = savedGrant (3700);
    DailymotionAuthToken token (infos, text);
    // The constructor and this call both find the token out of date, yet the request count below
    // allows one refresh for the two of them.
    EXPECT_EQ (token.getToken (true), grant.accessToken) << "the message thread does not wait";
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return token.getToken (false) != grant.accessToken; }));
    EXPECT_TRUE (service.isLive (token.getToken (false)));
    EXPECT_EQ (service.getTokenRequests().size(), 1u);
}

TEST_F (DailymotionAuth, ARefreshAnswerWithANewRefreshTokenReplacesIt)
{
    // The route must be added before tokenOfAge, whose constructor sends the refresh. It gives the
    // lifetime as the text "600", which has to be read as the number 600.
    service.addRoute ("/oauth/token", [] (const quelbrane_testing::LocalHttpServer::Request&)
                      { return Reply::status (200, R"({"access_token": "fresh-a", "expires_in": "600", "refresh_token": "fresh-r"})"); });
    auto token = tokenOfAge (3700);
    EXPECT_EQ (token->getToken (false), "fresh-a");
    EXPECT_EQ (token->getRefreshToken(), "fresh-r");
    EXPECT_EQ (token->getExpiresIn(), 600);
}

TEST_F (DailymotionAuth, ATokenWithoutARefreshTokenIsNotRefreshedNorRevoked)
{
    auto token = tokenOfAge (3700, false);
    // Asks again, with refreshing allowed and on a thread where it would run at once, so the empty
    // request lists are not just a matter of timing.
    onPoolThread ([&] { token->getToken (true); });
    EXPECT_TRUE (service.getTokenRequests().empty());
    EXPECT_TRUE (service.getRequestsTo ("/logout").empty());
    EXPECT_EQ (token->getToken (false), grant.accessToken);
    // Being out of date does not by itself mean logged out: the old access token is kept.
    EXPECT_FALSE (token->needsLogin());
}

TEST_F (DailymotionAuth, ARefreshAnsweredWithAnErrorRevokesAndLogsOut)
{
    // Set before the token is made, because the constructor already sends the refresh. An answer
    // with an error member counts as a refusal by the service, unlike the faults tested below, and
    // so ends the login.
    service.fail (Endpoint::token, Fault::errorMember);
    auto token = tokenOfAge (3700);
    EXPECT_TRUE (service.wasRevoked (grant.accessToken));
    EXPECT_TRUE (token->needsLogin());
    EXPECT_TRUE (token->getRefreshToken().isEmpty());
    EXPECT_TRUE (token->getExpiresInText().isEmpty());
    EXPECT_EQ (token->getExpiresIn(), 0);
}

// Each parameter is a way for a refresh to bring no usable answer.
class DailymotionRefreshWithoutAnswer : public DailymotionAuth, public testing::WithParamInterface<Fault>
{
};

TEST_P (DailymotionRefreshWithoutAnswer, KeepsTheOldTokens)
{
    // Made fresh and aged afterwards, so the constructor sends no refresh and the single one
    // counted below is the one that meets the fault.
    auto token = tokenOfAge (10);
    token->setGenerationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (3700));
    service.fail (Endpoint::token, GetParam());
    onPoolThread ([&] { token->getToken (true); });
    EXPECT_EQ (service.getTokenRequests().size(), 1u);
    EXPECT_EQ (token->getToken (false), grant.accessToken);
    EXPECT_EQ (token->getRefreshToken(), grant.refreshToken);
    EXPECT_FALSE (token->needsLogin()) << "never a silent logout";
    EXPECT_FALSE (service.wasRevoked (grant.accessToken));
    // The next ask tries again.
    juce::String answered;
    // This ask must succeed, which also shows that the fault was used up by the first request and
    // that the refresh token was kept.
    onPoolThread ([&] { answered = token->getToken (true); });
    EXPECT_NE (answered, grant.accessToken);
    EXPECT_TRUE (service.isLive (answered));
}

// Fault::errorMember is not listed, since that answer revokes the token and logs out instead of
// keeping it.
INSTANTIATE_TEST_SUITE_P (Faults, DailymotionRefreshWithoutAnswer,
                          testing::Values (Fault::noAnswer, Fault::malformedJson, Fault::noAccessToken, Fault::serverError,
                                           Fault::clientError, Fault::cut));

TEST_F (DailymotionAuth, LogoutRevokesWithTheHeaderAndEmptiesEveryText)
{
    auto token = tokenOfAge (10);
    auth_tests::CountingListener listener;
    token->addListener (&listener);
    // Only growth from here on is checked, so calls made earlier don't count.
    const int before = listener.calls;
    EXPECT_TRUE (token->logout());
    EXPECT_TRUE (service.wasRevoked (grant.accessToken));
    const auto revoke = service.getRequestsTo ("/logout").at (0);
    EXPECT_EQ (revoke.method, "GET");
    EXPECT_EQ (revoke.headers.getValue ("Authorization", {}).trim(), "OAuth " + grant.accessToken);
    EXPECT_TRUE (neverInAnAddress (grant.accessToken));
    EXPECT_TRUE (token->needsLogin());
    EXPECT_TRUE (token->getRefreshToken().isEmpty());
    EXPECT_TRUE (token->getExpiresInText().isEmpty());
    EXPECT_EQ (token->getExpiresIn(), 0);
    // Checked without pumping messages, so logout has to tell its listeners before it returns.
    EXPECT_GT (listener.calls, before);
    // The listener is declared after the token and destroyed before it, so it must be removed
    // while both exist.
    token->removeListener (&listener);
}
} // namespace
