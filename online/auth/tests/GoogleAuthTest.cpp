/*
 * Exercises the Google login token against a fake service: the connect page, the code exchange,
 * refreshes, logout and the saved text. Many tests take a token whose grant tokenOfAge has
 * backdated, ask it for its access text, and then compare its getters and the requests the service
 * recorded with the fixture's `grant`. The asking thread decides the outcome: a job run through
 * onPoolThread gets the refreshed text from the call itself, while the test body gets the old text
 * and must pump messages before the new one shows.
 */
#include "online/auth/GoogleAuth.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/tests/AuthTestSupport.h"
#include "testing/MessagePump.h"

#include <thread>

namespace
{
using namespace remote_media;
using auth_tests::CountingListener;
using Fault = quelbrane_testing::FakeOnlineService::Fault;
using Endpoint = quelbrane_testing::FakeOnlineService::Endpoint;

// The id and the title differ on purpose: the exchange test expects the title for both the user
// name and the user id, so a token that used "UC1" would be noticed.
const juce::String channelJson = R"({"items": [{"id": "UC1", "snippet": {"title": "My Channel",
                                      "thumbnails": {"default": {"url": "https://img.example/a.png"}}}}]})";

struct GoogleAuth : auth_tests::FakeServiceFixture
{
    GoogleAuth() { service.setUserJson (channelJson); }

    /** A token holding a live grant obtained `ageSeconds` ago. */
    std::unique_ptr<GoogleAuthToken> tokenOfAge (int ageSeconds, bool withRefreshToken = true)
    {
        // Set before the grant is issued, because it decides whether that grant comes with a
        // refresh token.
        service.setIssueRefreshTokens (withRefreshToken);
        grant = service.issueGrant();
        // The grant enters through the saved text and not through a code exchange, so the service
        // has recorded no token request yet and tests can count requests from zero.
        juce::PropertySet values;
        values.setValue ("access_token", grant.accessToken);
        values.setValue ("token_type", grant.tokenType);
        values.setValue ("expires_in", juce::String (grant.expiresIn));
        values.setValue ("refresh_token", grant.refreshToken);
        values.setValue ("generationTime", (double) juce::Time::getCurrentTime().toMilliseconds());
        auto xml = values.createXml ("GoogleAuth");
        auto token = std::make_unique<GoogleAuthToken> (infos, xml->toString());
        // Backdated after the restore, which would otherwise leave the current time in place. With
        // the grant's lifetime of 3600 seconds, an age of 3700 is 100 seconds past the expiry,
        // while 10 and 100 are well within it.
        token->setGenerationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (ageSeconds));
        return token;
    }

    /** Runs `job` on another thread (as an upload's pool thread would) and waits for it. */
    template <typename Job>
    void onPoolThread (Job job)
    {
        // The join blocks the message thread until the job ends, so a job that waited for a posted
        // message to be handled would hang the test.
        std::thread pool (job);
        pool.join();
    }

    YoutubeServiceInfos infos { settings, identity };
    // Filled by tokenOfAge; in a test that doesn't call it, these texts are not those of the token
    // under test.
    quelbrane_testing::FakeOnlineService::Grant grant;
};

TEST_F (GoogleAuth, RecordTakesItsValuesFromTheSettingsAndTheProgram)
{
    auto address = service.getAddress();
    EXPECT_EQ (infos.name, "Youtube");
    EXPECT_EQ (infos.accentColour, juce::Colour (0xff4d8df1));
    EXPECT_EQ (infos.clientId, "yt-id");
    EXPECT_EQ (infos.clientSecret, "yt-secret");
    EXPECT_EQ (infos.authorizeURL, address + "/o/oauth2/auth");
    EXPECT_EQ (infos.tokenURL, address + "/o/oauth2/token");
    EXPECT_EQ (infos.revokeURL, address + "/o/oauth2/revoke");
    EXPECT_EQ (infos.providerCertURL, address + "/oauth2/v1/certs");
    EXPECT_EQ (infos.redirectURI, address + "/relay/youtube/?");
    EXPECT_EQ (infos.redirectURIs, juce::StringArray (address + "/relay/"));
    EXPECT_EQ (infos.state, "applicationID=QUELBRANE&applicationFriendlyName=Quelbrane");
    EXPECT_TRUE (infos.hasCredentials());

    // With no settings the addresses fall back to the public Google ones, but there is no fallback
    // for the credentials.
    YoutubeServiceInfos defaults (juce::StringPairArray {}, ProgramIdentity {});
    EXPECT_EQ (defaults.authorizeURL, "https://accounts.google.com/o/oauth2/auth");
    EXPECT_FALSE (defaults.hasCredentials());
}

TEST_F (GoogleAuth, ConnectPageCarriesTheParametersInOrderWithTheBlankEndedPrompt)
{
    GoogleAuthToken token (infos, {});
    token.openAuthorizationPage();
    ASSERT_EQ (opened.size(), 1u);
    // The blank after approval_prompt belongs to the expected parameter name, just as the one in
    // "force " belongs to its value; trimming either would fail the test.
    EXPECT_EQ (opened[0].getParameterNames().joinIntoString (","),
               "client_id,redirect_uri,response_type,state,scope,access_type,approval_prompt ,code_challenge,code_challenge_method");
    auto values = opened[0].getParameterValues();
    // The indices follow the order of names above: 3 is state, 5 is access_type, 6 is
    // approval_prompt and 8 is code_challenge_method.
    EXPECT_EQ (values[5], "offline");
    EXPECT_EQ (values[6], "force ");
    // The nonce differs from page to page, so just the fixed part before it is compared.
    EXPECT_TRUE (values[3].startsWith (infos.state + "&nonce="));
    EXPECT_EQ (values[8], "S256");
}

TEST_F (GoogleAuth, ExchangeStoresEveryTokenTextAndFetchesTheChannel)
{
    GoogleAuthToken token (infos, {});
    token.openAuthorizationPage();
    // The page has to be opened first, since the consent is given to the address it opened. The
    // exchange is finished when the call returns, so the token texts are checked without pumping;
    // the channel arrives later and needs the pump below.
    token.exchangeCode (consentTo (opened.at (0)));
    EXPECT_FALSE (token.needsLogin());
    EXPECT_EQ (token.getTokenType(), "Bearer");
    EXPECT_EQ (token.getExpiresIn(), 3600);
    EXPECT_TRUE (token.getRefreshToken().isNotEmpty());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return token.getUserName() == "My Channel"; }));
    EXPECT_EQ (token.getUserId(), "My Channel");
    EXPECT_EQ (token.getAvatarURL(), "https://img.example/a.png");
    auto user = service.getRequestsTo ("/youtube/v3/channels").at (0);
    EXPECT_EQ (user.headers.getValue ("Authorization", {}), "Bearer " + token.getToken (false));
    // The comma may be sent percent-encoded or plain, and both forms are accepted.
    EXPECT_TRUE (user.target.contains ("part=id%2Csnippet") || user.target.contains ("part=id,snippet"));
    // The token texts may travel in headers and bodies but must not show up in a requested or
    // opened address.
    EXPECT_TRUE (neverInAnAddress (token.getToken (false)));
    EXPECT_TRUE (neverInAnAddress (token.getRefreshToken()));
}

TEST_F (GoogleAuth, ATokenPastItsExpiryNeedsLoginAndRefreshesBeforeAnsweringOnAPoolThread)
{
    auto token = tokenOfAge (3700);
    EXPECT_TRUE (token->needsLogin());
    juce::String answered;
    // The worker waits for the refresh inside getToken, so the answer is already the new text when
    // the join returns.
    onPoolThread ([&] { answered = token->getToken (true); });
    EXPECT_NE (answered, grant.accessToken);
    EXPECT_TRUE (service.isLive (answered));
    EXPECT_FALSE (token->needsLogin());
    // The refresh answer has no refresh token: the one held stays, with the type.
    EXPECT_EQ (token->getRefreshToken(), grant.refreshToken);
    EXPECT_EQ (token->getTokenType(), "Bearer");
    auto refresh = service.getTokenRequests().at (0);
    EXPECT_EQ (refresh.getAllKeys().joinIntoString (","), "client_id,client_secret,refresh_token,grant_type");
}

// The canned answer also offers a new refresh token and another token type; both must be ignored,
// and the lifetime must be read from a quoted number.
TEST_F (GoogleAuth, ARefreshAnswerTakesOnlyTheAccessTokenAndItsLifetime)
{
    auto token = tokenOfAge (3700);
    service.addRoute ("/o/oauth2/token", [] (const quelbrane_testing::LocalHttpServer::Request&)
                      {
                          return quelbrane_testing::LocalHttpServer::Reply::status (
                              200, R"({"access_token": "fresh-a", "expires_in": "600", "refresh_token": "fresh-r", "token_type": "MAC"})");
                      });
    onPoolThread ([&] { token->getToken (true); });
    EXPECT_EQ (token->getToken (false), "fresh-a");
    EXPECT_EQ (token->getExpiresIn(), 600);
    EXPECT_EQ (token->getRefreshToken(), grant.refreshToken);
    EXPECT_EQ (token->getTokenType(), "Bearer");
}

TEST_F (GoogleAuth, OnTheMessageThreadTheOldTokenIsAnsweredAndTheRefreshRunsOnTheTokensThread)
{
    auto token = tokenOfAge (3700);
    CountingListener listener;
    token->addListener (&listener);
    // A refresh here would block the user interface, so the call returns the expired text at once
    // and the new one replaces it while messages are pumped.
    EXPECT_EQ (token->getToken (true), grant.accessToken);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return token->getToken (false) != grant.accessToken; }));
    EXPECT_TRUE (service.isLive (token->getToken (false)));
    // The refresh is followed by a fetch of the channel, which is why the name fills in without a
    // separate request from the test.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return token->getUserName() == "My Channel"; }));
    EXPECT_EQ (listener.callsOffMessageThread, 0);
    // The listener is declared after the token and so destroyed before it; left registered, the
    // token would hold a dangling pointer.
    token->removeListener (&listener);
}

TEST_F (GoogleAuth, ATokenWithoutARefreshTokenIsNeverRefreshed)
{
    auto token = tokenOfAge (3700, false);
    juce::String answered;
    onPoolThread ([&] { answered = token->getToken (true); });
    EXPECT_EQ (token->getToken (true), grant.accessToken);
    // Gives a refresh that had been posted from the message thread the chance to run, so that the
    // empty request list below means something.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (answered, grant.accessToken);
    EXPECT_TRUE (service.getTokenRequests().empty());
    EXPECT_TRUE (token->needsLogin());
}

TEST_F (GoogleAuth, AFreshTokenIsNotRefreshed)
{
    auto token = tokenOfAge (10);
    onPoolThread ([&] { token->getToken (true); });
    EXPECT_FALSE (token->needsLogin());
    EXPECT_TRUE (service.getTokenRequests().empty());
}

// An answer that carries an error counts as a refusal: the old access token is revoked and the
// texts, type and lifetime are cleared. The faults of GoogleRefreshWithoutAnswer, by contrast,
// leave the token as it was.
TEST_F (GoogleAuth, ARefreshAnsweredWithAnErrorRevokesTheOldTokenAndLogsOut)
{
    auto token = tokenOfAge (3700);
    service.fail (Endpoint::token, Fault::errorMember);
    onPoolThread ([&] { token->getToken (true); });
    EXPECT_TRUE (service.wasRevoked (grant.accessToken));
    auto revoke = service.getRequestsTo ("/o/oauth2/revoke").at (0);
    EXPECT_EQ (revoke.method, "POST");
    // The token to revoke goes in the form body, which keeps it out of the address.
    EXPECT_EQ (revoke.form()["token"], grant.accessToken);
    EXPECT_TRUE (token->getToken (false).isEmpty());
    EXPECT_TRUE (token->getRefreshToken().isEmpty());
    EXPECT_TRUE (token->getTokenType().isEmpty());
    EXPECT_EQ (token->getExpiresIn(), 0);
    EXPECT_TRUE (token->needsLogin());
}

// Runs one body over the ways a refresh can fail without the service having refused it.
class GoogleRefreshWithoutAnswer : public GoogleAuth, public testing::WithParamInterface<Fault>
{
};

TEST_P (GoogleRefreshWithoutAnswer, KeepsTheOldTokens)
{
    auto token = tokenOfAge (3700);
    service.fail (Endpoint::token, GetParam());
    onPoolThread ([&] { token->getToken (true); });
    // One request means the failed call did not retry by itself; the retry is left to the next
    // ask.
    EXPECT_EQ (service.getTokenRequests().size(), 1u);
    EXPECT_EQ (token->getToken (false), grant.accessToken);
    EXPECT_EQ (token->getRefreshToken(), grant.refreshToken);
    EXPECT_EQ (token->getTokenType(), "Bearer");
    EXPECT_FALSE (service.wasRevoked (grant.accessToken));
    // The next ask tries again.
    juce::String answered;
    // The fault covers a single request, so this second ask reaches a working service without any
    // reset.
    onPoolThread ([&] { answered = token->getToken (true); });
    EXPECT_TRUE (service.isLive (answered));
    EXPECT_NE (answered, grant.accessToken);
}

INSTANTIATE_TEST_SUITE_P (Faults, GoogleRefreshWithoutAnswer,
                          testing::Values (Fault::noAnswer, Fault::malformedJson, Fault::noAccessToken, Fault::serverError, Fault::clientError,
                                           Fault::cut));

TEST_F (GoogleAuth, LogoutRevokesWithThePostBodyAndEmptiesEveryText)
{
    auto token = tokenOfAge (10);
    CountingListener listener;
    token->addListener (&listener);
    EXPECT_TRUE (token->logout());
    EXPECT_TRUE (service.wasRevoked (grant.accessToken));
    EXPECT_TRUE (neverInAnAddress (grant.accessToken));
    EXPECT_TRUE (token->needsLogin());
    EXPECT_TRUE (token->getRefreshToken().isEmpty());
    // A lower bound, so logout may notify more often without breaking the test.
    EXPECT_GE (listener.calls, 2);
    token->removeListener (&listener);
}

TEST_F (GoogleAuth, SavedTextRoundTripsEveryValue)
{
    auto token = tokenOfAge (100);
    auto saved = token->saveState();
    EXPECT_TRUE (saved.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (saved.contains ("<GoogleAuth>"));
    GoogleAuthToken restored (infos, saved);
    EXPECT_EQ (restored.getToken (false), grant.accessToken);
    EXPECT_EQ (restored.getRefreshToken(), grant.refreshToken);
    EXPECT_EQ (restored.getTokenType(), "Bearer");
    EXPECT_EQ (restored.getExpiresIn(), 3600);
    // The original moment is saved and not the time of the restore, so a restored token keeps
    // ageing from when the grant was obtained.
    EXPECT_EQ (restored.getGenerationTime().toMilliseconds(), token->getGenerationTime().toMilliseconds());
    EXPECT_FALSE (restored.needsLogin());
    // Saving the restored token must give the identical text, which also covers values that have
    // no getter here.
    EXPECT_EQ (restored.saveState(), saved);
}

TEST_F (GoogleAuth, AnUnreadableTextChangesNothing)
{
    auto token = tokenOfAge (100);
    // In turn: nothing at all, XML that is never closed, text that isn't XML, and well-formed XML
    // under another service's tag. The last one does hold an access_token, so the tag itself has
    // to be checked.
    for (auto* text : { "", "<GoogleAuth>", "plain words", "<SoundcloudAuth><VALUE name=\"access_token\" val=\"x\"/></SoundcloudAuth>" })
    {
        token->restoreState (text);
        EXPECT_EQ (token->getToken (false), grant.accessToken) << text;
        EXPECT_EQ (token->getRefreshToken(), grant.refreshToken) << text;
    }
}

TEST_F (GoogleAuth, GettersStayWholeWhileAnotherThreadReplacesTheTexts)
{
    auto token = tokenOfAge (10);
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        // At most 500 writes, fewer once the readers are done. The user info is refreshed at 0,
        // 200 and 400, so its texts are replaced during the reads too.
        for (int i = 0; i < 500 && ! stop; ++i)
        {
            token->setToken ("token-" + juce::String (i), false);
            if (i % 200 == 0)
                token->refreshUserInfo();
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        auto text = token->getToken (false);
        // Any complete text is fine, whichever write it came from; a mixture of two would match
        // none of these.
        EXPECT_TRUE (text.isEmpty() || text.startsWith ("token-") || text == grant.accessToken);
        // The results are ignored because the concurrent read itself is the point.
        token->getUserName();
        token->getAvatarURL();
    }
    stop = true;
    // The writer uses the token and `stop` by reference, so it must end before they go out of
    // scope. What it posted is then delivered while the token still exists.
    writer.join();
    quelbrane_testing::flushPostedMessages();
}
} // namespace
