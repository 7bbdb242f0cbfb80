/*
 * Tests Facebook's record and token, whose login ends in a redirect carrying the token in the
 * address's fragment. The tests start a login in the process-wide PendingLogins, hand a redirect
 * address straight to pageAboutToLoad and check whether the token was taken, so no browser is
 * needed. Saved texts with chosen lifetimes and generation times cover restoring, and a fake HTTP
 * service answers the code exchange and the user request. Since pending logins outlive a single
 * test, the fixture ends Facebook's when it is destroyed.
 */
#include "online/auth/FacebookAuth.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/SavedTokenText.h"
#include "online/auth/tests/AuthTestSupport.h"
#include "testing/MessagePump.h"

#include <thread>

namespace facebook_auth_tests
{
using namespace remote_media;
using Reply = quelbrane_testing::LocalHttpServer::Reply;

/** The fake service's settings with Facebook's hosts, credentials and action type. */
struct FacebookSettings : auth_tests::FakeServiceFixture
{
    // Done in a base struct because FacebookAuth's member `infos` copies its values from the
    // settings while it is built, before a constructor body of FacebookAuth could run.
    FacebookSettings()
    {
        const auto address = service.getAddress();
        for (auto* key : { settingKeys::facebookWebHost, settingKeys::facebookGraphHost, settingKeys::facebookSiteHost })
            settings.set (key, address);
        settings.set (settingKeys::facebookClientId, "fb-id");
        settings.set (settingKeys::facebookClientSecret, "fb-secret");
        settings.set (settingKeys::facebookActionType, "quelbrane:mix");
    }
};

struct FacebookAuth : FacebookSettings
{
    ~FacebookAuth() override
    {
        // PendingLogins is shared by the whole process, so a login that a test began but did not
        // finish would still be pending in the next one.
        PendingLogins::getInstance().end ("Facebook");
        FacebookAuthToken::setPageLoaderForTesting ({});
    }

    /** A login as the browser login starts it: its state, as the redirect must carry it. */
    juce::String beginLogin() { return PendingLogins::getInstance().begin (infos.name, infos.state).state; }

    /** The login-success page with `fragment` after its "#". */
    juce::String successPage (const juce::String& fragment) { return infos.redirectURI + "#" + fragment; }

    // Builds a saved text with a chosen lifetime in seconds and a generation time in milliseconds,
    // so a test can restore a token of any age without waiting.
    static juce::String savedText (const juce::String& accessToken, int expires, juce::int64 generatedMs)
    {
        juce::PropertySet values;
        values.setValue ("access_token", accessToken);
        values.setValue ("expires", expires);
        // Milliseconds since 1970 don't fit an int, but a double holds whole numbers of that size
        // exactly.
        values.setValue ("generationTime", (double) generatedMs);
        return writeTokenText (values, "FacebookAuth");
    }

    // Declared here, not in the base, so that it is built after the settings are complete.
    FacebookServiceInfos infos { settings, identity };
};

TEST_F (FacebookAuth, RecordTakesItsValuesFromTheSettings)
{
    const auto address = service.getAddress();
    EXPECT_EQ (infos.name, "Facebook");
    EXPECT_EQ (infos.accentColour, juce::Colour (0xff3b5998));
    EXPECT_EQ (infos.secondColour, juce::Colour (0xff555555));
    EXPECT_EQ (infos.clientId, "fb-id");
    EXPECT_EQ (infos.clientSecret, "fb-secret");
    EXPECT_EQ (infos.redirectURI, address + "/connect/login_success.html");
    EXPECT_EQ (infos.scope, "publish_actions,email");
    EXPECT_EQ (infos.authorizeURL, address + "/dialog/oauth");
    EXPECT_EQ (infos.tokenURL, address + "/oauth/access_token?");
    EXPECT_TRUE (infos.responseType.isEmpty());
    EXPECT_TRUE (infos.revokeURL.isEmpty());
    // The addresses from here to the action address are put together by getters from the hosts,
    // unlike the plain members above.
    EXPECT_EQ (infos.getLogoutURL(), address + "/logout.php");
    EXPECT_EQ (infos.getUserURL(), address + "/me");
    EXPECT_EQ (infos.getStagingURL(), address + "/v2.1/me/staging_resources");
    // The last part is the action type from the settings, so an empty one would leave this address
    // without its end.
    EXPECT_EQ (infos.getActionURL(), address + "/v2.1/me/quelbrane:mix");
    EXPECT_EQ (infos.siteHost, address);
    EXPECT_TRUE (infos.logo.isValid() && infos.secondImage.isValid() && infos.thirdImage.isValid());
    EXPECT_NE (infos.accentLookAndFeel, nullptr);
}

TEST (FacebookServiceInfosDefaults, PublicHttpsHostsAndNoDeploymentValues)
{
    // Needs no fixture: building the record and reading its members sends no request.
    FacebookServiceInfos infos (juce::StringPairArray {}, ProgramIdentity {});
    EXPECT_EQ (infos.webHost, "https://www.facebook.com");
    EXPECT_EQ (infos.graphHost, "https://graph.facebook.com");
    EXPECT_EQ (infos.siteHost, "https://www.facebook.com");
    EXPECT_EQ (infos.tokenURL, "https://graph.facebook.com/oauth/access_token?");
    EXPECT_TRUE (infos.actionType.isEmpty() && infos.objectType.isEmpty() && infos.objectURL.isEmpty());
    EXPECT_FALSE (infos.hasCredentials());
}

// One pair of settings and whether a login should be possible with it.
struct FacebookCredentialCase
{
    const char* clientId;
    const char* actionType;
    bool usable;
};

class FacebookCredentials : public testing::TestWithParam<FacebookCredentialCase>
{
};

TEST_P (FacebookCredentials, NeedTheClientIdAndTheActionType)
{
    // Neither the secret nor the relay is set, so the one usable case shows that Facebook's login,
    // unlike Dailymotion's, does not depend on them.
    juce::StringPairArray settings;
    settings.set (settingKeys::facebookClientId, GetParam().clientId);
    settings.set (settingKeys::facebookActionType, GetParam().actionType);
    FacebookServiceInfos infos (settings, ProgramIdentity {});
    EXPECT_EQ (infos.hasCredentials(), GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P (Cases, FacebookCredentials,
                          testing::Values (FacebookCredentialCase { "id", "app:mix", true }, FacebookCredentialCase { "", "app:mix", false },
                                           FacebookCredentialCase { "id", "", false }, FacebookCredentialCase { "", "", false }));

TEST_F (FacebookAuth, RedirectWithTheLoginsStateGivesTheFragmentsTokenAndExpiry)
{
    FacebookAuthToken token (infos, {});
    int told = 0;
    token.onBrowserToken = [&] { ++told; };
    // The login must begin before the redirect is handed over, since a redirect is matched against
    // the pending login's state.
    const auto state = beginLogin();

    // The state text is made of "name=value" pairs joined by "&"; unescaped, it would be split
    // into several parameters of the fragment.
    const auto page = successPage ("access_token=T&expires_in=60&state=" + juce::URL::addEscapeChars (state, true));
    // The refused redirects below also expect true, so the return value does not tell whether a
    // token was taken.
    EXPECT_TRUE (token.pageAboutToLoad (page));

    EXPECT_EQ (token.getToken (true), "T");
    EXPECT_EQ (token.getExpiresIn(), 60);
    EXPECT_FALSE (token.needsLogin());
    EXPECT_EQ (token.getLastRedirect(), page);
    EXPECT_EQ (told, 1);
    EXPECT_EQ (token.getRedirectURI(), infos.redirectURI);
    EXPECT_EQ (token.getBrowserView(), nullptr) << "no browser is made without a browser login";
    // Taking the token also ends the login, which keeps the same redirect from being used twice.
    EXPECT_FALSE (PendingLogins::getInstance().isPending ("Facebook"));
    EXPECT_LE ((juce::Time::getCurrentTime() - token.getGenerationTime()).inSeconds(), 60.0);
}

// A redirect that must be refused, with the name its test gets in the test list.
struct FacebookRedirectCase
{
    const char* name;
    const char* page;  // "STATE" is replaced by the login's state
    bool loginBegun;
};

class FacebookRefusedRedirects : public FacebookAuth, public testing::WithParamInterface<FacebookRedirectCase>
{
};

TEST_P (FacebookRefusedRedirects, StoreNothingAndTellNobody)
{
    FacebookAuthToken token (infos, {});
    int told = 0;
    token.onBrowserToken = [&] { ++told; };
    // Without a login the page carries "none" as its state, which has no pending login to match.
    const auto state = GetParam().loginBegun ? beginLogin() : juce::String ("none");
    // "SUCCESS" becomes the redirect address and "STATE" the escaped state. The replacement minds
    // upper and lower case, so the parameter name "state" stays as it is.
    const auto page = juce::String (GetParam().page)
                          .replace ("SUCCESS", infos.redirectURI)
                          .replace ("STATE", juce::URL::addEscapeChars (state, true));

    EXPECT_TRUE (token.pageAboutToLoad (page));

    EXPECT_TRUE (token.needsLogin());
    EXPECT_EQ (told, 0);
}

// Each case breaks one condition: the state differs, the state is missing, no login is pending, or
// the address is not the redirect address. The last one carries the right state, so the address
// alone must be enough to refuse it.
INSTANTIATE_TEST_SUITE_P (
    Cases, FacebookRefusedRedirects,
    testing::Values (FacebookRedirectCase { "WrongState", "SUCCESS#access_token=T&expires_in=60&state=other", true },
                     FacebookRedirectCase { "NoState", "SUCCESS#access_token=T&expires_in=60", true },
                     FacebookRedirectCase { "NoLoginStarted", "SUCCESS#access_token=T&expires_in=60&state=STATE", false },
                     FacebookRedirectCase { "AnotherPage", "https://127.0.0.1:1/other#access_token=T&state=STATE", true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (FacebookAuth, RedirectIsTakenOnceAndWithoutATokenChangesNothing)
{
    FacebookAuthToken token (infos, {});
    // Escaped once and used in both redirects, so the second differs from the first only in its
    // token, "U" for "T".
    const auto state = juce::URL::addEscapeChars (beginLogin(), true);
    token.pageAboutToLoad (successPage ("access_token=T&expires_in=60&state=" + state));
    // The same redirect again: its login was claimed already.
    token.pageAboutToLoad (successPage ("access_token=U&expires_in=60&state=" + state));
    EXPECT_EQ (token.getToken (true), "T");

    // A new login is needed for each further redirect. Otherwise it would be refused for its
    // state, and the missing token would not be tested.
    const auto second = juce::URL::addEscapeChars (beginLogin(), true);
    token.pageAboutToLoad (successPage ("error=access_denied&state=" + second));
    EXPECT_EQ (token.getToken (true), "T");
    EXPECT_EQ (token.getExpiresIn(), 60);
    const auto third = juce::URL::addEscapeChars (beginLogin(), true);
    // The state is right and a token is there, but "expires_in" is missing; such a redirect is
    // refused as a whole and "V" is not stored.
    token.pageAboutToLoad (successPage ("access_token=V&state=" + third));
    EXPECT_EQ (token.getToken (true), "T");
}

// A lifetime as text and the number of seconds it must be read as.
struct FacebookExpiryCase
{
    const char* text;
    int seconds;
};

class FacebookExpiryTexts : public FacebookAuth, public testing::WithParamInterface<FacebookExpiryCase>
{
};

TEST_P (FacebookExpiryTexts, ReadAsAnIntegerOrZero)
{
    FacebookAuthToken token (infos, {});
    // Stored directly, without a redirect, so only the reading of the text is tested.
    token.storeToken ("T", GetParam().text);
    EXPECT_EQ (token.getExpiresIn(), GetParam().seconds);
}

// "12abc" must give 0: the whole text has to be a number, whereas JUCE's getIntValue would read
// the leading 12.
INSTANTIATE_TEST_SUITE_P (Cases, FacebookExpiryTexts,
                          testing::Values (FacebookExpiryCase { "60", 60 }, FacebookExpiryCase { "", 0 }, FacebookExpiryCase { "soon", 0 },
                                           FacebookExpiryCase { "5183999", 5183999 }, FacebookExpiryCase { "12abc", 0 }));

TEST_F (FacebookAuth, SavedTextRoundTripsTheTokenTheExpiryAndTheGenerationTime)
{
    FacebookAuthToken token (infos, {});
    token.storeToken ("T1", "5000");
    const auto text = token.saveState();
    EXPECT_TRUE (text.contains ("<FacebookAuth>"));

    // The saved text is read back by the shared reader first, which checks the stored names and
    // values apart from this class's own restoring.
    juce::PropertySet values;
    ASSERT_TRUE (readTokenText (text, "FacebookAuth", values));
    EXPECT_EQ (values.getValue ("access_token"), "T1");
    EXPECT_EQ (values.getIntValue ("expires"), 5000);
    EXPECT_EQ ((juce::int64) values.getDoubleValue ("generationTime"), token.getGenerationTime().toMilliseconds());

    FacebookAuthToken restored (infos, text);
    EXPECT_EQ (restored.getToken (true), "T1");
    EXPECT_EQ (restored.getExpiresIn(), 5000);
    // Equal to the millisecond: restoring must take over the saved time and not start the lifetime
    // anew.
    EXPECT_EQ (restored.getGenerationTime(), token.getGenerationTime());
    // A lifetime of 5000 seconds has hardly begun, so restoring must not ask for a new login.
    EXPECT_FALSE (restored.isLoginPending());
}

TEST_F (FacebookAuth, LogoutEmptiesTheTokenAndSendsNothing)
{
    FacebookAuthToken token (infos, savedText ("T1", 5000, juce::Time::currentTimeMillis()));
    const auto before = service.getRequests().size();
    EXPECT_TRUE (token.logout());
    EXPECT_TRUE (token.needsLogin());
    EXPECT_EQ (service.getRequests().size(), before);
}

TEST_F (FacebookAuth, OutOfDateTokenRestoredOffTheMessageThreadPostsTheLogin)
{
    FacebookAuthToken token (infos, {});
    // Generated 3600 seconds ago with a lifetime of 60, so it ran out 3540 seconds ago.
    const auto old = savedText ("OLD", 60, juce::Time::currentTimeMillis() - 3600 * 1000);
    // The token is made empty on the test's thread and restored on another one, so the login can't
    // be started in place and has to be posted.
    std::thread restoring ([&] { token.restoreState (old); });
    restoring.join();
    // No messages are pumped here, so the login is seen while it is still waiting to run.
    EXPECT_TRUE (token.isLoginPending());
    // The old token can still be read while the new login is pending.
    EXPECT_EQ (token.getToken (true), "OLD");
}

TEST_F (FacebookAuth, TokenWithinItsLifetimeStartsNoLogin)
{
    FacebookAuthToken token (infos, {});
    // The opposite case on the same path: generated now with 3600 seconds to live, so nothing may
    // be posted.
    std::thread restoring ([&] { token.restoreState (savedText ("NEW", 3600, juce::Time::currentTimeMillis())); });
    restoring.join();
    EXPECT_FALSE (token.isLoginPending());
}

TEST_F (FacebookAuth, CodeExchangeReadsTheQueryStringAnswer)
{
    juce::StringPairArray sent;
    service.addRoute ("/oauth/access_token",
                      [&] (const auto& request)
                      {
                          // Kept for the checks below, which read it straight after exchangeCode
                          // returns; the exchange therefore has to wait for the answer.
                          sent = request.form();
                          // The answer is a query string, not JSON, and names the lifetime
                          // "expires", where the redirect's fragment says "expires_in".
                          return Reply::status (200, "access_token=CODE-TOKEN&expires=7200");
                      });
    // Begun first because the exchange takes its "code_verifier" from the pending login; without
    // one the form would lack that field.
    const auto login = PendingLogins::getInstance().begin (infos.name, infos.state);
    FacebookAuthToken token (infos, {});
    token.exchangeCode ("C1");

    EXPECT_EQ (token.getToken (true), "CODE-TOKEN");
    EXPECT_EQ (token.getExpiresIn(), 7200);
    EXPECT_EQ (sent.getAllKeys().joinIntoString (","), "code,client_id,client_secret,redirect_uri,grant_type,code_verifier");
    EXPECT_EQ (sent["code"], "C1");
    EXPECT_EQ (sent["grant_type"], "authorization_code");
    EXPECT_EQ (sent["code_verifier"], login.codeVerifier);
    // The code and the secret belong in the form's body, so neither may show up in a request's
    // address.
    EXPECT_TRUE (neverInAnAddress ("C1"));
    EXPECT_TRUE (neverInAnAddress ("fb-secret"));
}

TEST_F (FacebookAuth, UserDetailsAreAskedWithTheTokenInTheHeader)
{
    const auto grant = service.issueGrant();
    // The picture's address lies two levels down, in "picture", "data", "url", and has to come out
    // as the plain avatar address.
    service.setUserJson (R"({"id": "77", "name": "Ann Example", "email": "ann@example.org",
                             "picture": {"data": {"url": "https://127.0.0.1:1/ann.png"}}})");
    FacebookAuthToken token (infos, savedText (grant.accessToken, 3600, juce::Time::currentTimeMillis()));
    // Restoring the token starts the user request, whose result arrives later, so messages are
    // pumped until the name is set.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return token.getUserName().isNotEmpty(); }));

    EXPECT_EQ (token.getUserName(), "Ann Example");
    EXPECT_EQ (token.getUserId(), "77");
    EXPECT_EQ (token.getUserProperty ("email"), "ann@example.org");
    EXPECT_EQ (token.getAvatarURL(), "https://127.0.0.1:1/ann.png");
    const auto requests = service.getRequestsTo ("/me");
    ASSERT_FALSE (requests.empty());
    // Facebook's header uses "Bearer" where SoundCloud and Dailymotion use "OAuth".
    EXPECT_EQ (requests.back().headers["Authorization"], "Bearer " + grant.accessToken);
    // The commas between the field names are escaped as "%2C" in the address.
    EXPECT_TRUE (requests.back().target.contains ("fields=id%2Cname%2Cpicture%2Cemail"));
    EXPECT_TRUE (neverInAnAddress (grant.accessToken));
}
} // namespace facebook_auth_tests
