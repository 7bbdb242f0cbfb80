/*
 * Checks the steps around a service's login and upload: reading a redirect address, taking its
 * code for a login that is waiting, and the two loops that show forms until an answer settles
 * them. The redirect tests share the PendingLogins singleton with the code they call. The loop
 * tests replace the forms with lambdas and the account with a token that counts its calls, then
 * read back what was stored under the SoundCloud token key.
 */
#include "online/services/ServiceFlow.h"

#include "online/UploadTask.h"
#include "online/auth/AuthInfo.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/SoundcloudAuth.h"
#include "online/services/tests/ServicesTestSupport.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
struct RedirectCase
{
    const char* address;
    bool forService;
    // Empty for a refused address too, even when the address carries a code: parameters are handed
    // out only for the service's own redirects.
    const char* code;
};

TEST (ServiceFlow, ARedirectIsForTheServiceOnlyWithDomainAuthAndExactlyItsSubPath)
{
    // Domain and sub-path must match as a whole. "auth.example" merely starts with the domain, and
    // "soundcloud" without its slash and "soundcloud/extra" both differ from "soundcloud/".
    const RedirectCase cases[] = {
        { "quelbrane://auth/soundcloud/?code=abc&state=s", true, "abc" },
        { "other-scheme://auth/soundcloud/?code=abc", true, "abc" }, // the scheme is not compared
        { "quelbrane://auth/soundcloud/extra?code=abc", false, "" },
        { "quelbrane://auth/soundcloud?code=abc", false, "" },
        { "quelbrane://evil/soundcloud/?code=abc", false, "" },
        { "quelbrane://auth.example/soundcloud/?code=abc", false, "" },
        { "quelbrane://auth/youtube/?code=abc", false, "" },
        { "quelbrane://auth/soundcloud/", true, "" },
    };
    for (auto& c : cases)
    {
        const auto redirect = readAuthRedirect (c.address, "soundcloud/");
        EXPECT_EQ (redirect.forService, c.forService) << c.address;
        EXPECT_EQ (redirect.parameters["code"], juce::String (c.code)) << c.address;
    }
}

TEST (ServiceFlow, ARedirectKeepsTheFirstValueOfARepeatedName)
{
    const auto redirect = readAuthRedirect ("x://auth/facebook/?access_token=T1&access_token=T2&expires_in=60", "facebook/");
    EXPECT_EQ (redirect.parameters["access_token"], "T1");
    EXPECT_EQ (redirect.parameters["expires_in"], "60");
}

class CodeRedirect : public servicetests::ServicesFixture
{
protected:
    void TearDown() override
    {
        PendingLogins::getInstance().end ("SoundCloud");
        ServicesFixture::TearDown();
    }

    SoundcloudServiceInfos infos { settings };
    juce::StringArray exchanged;
    // Stands in for the token exchange and only notes the code, so the tests can count how often
    // an exchange would have begun.
    std::function<void (const juce::String&)> exchange = [this] (const juce::String& code) { exchanged.add (code); };
};

TEST_F (CodeRedirect, TakesACodeOnlyForTheLoginThisProgramStartedAndOnlyOnce)
{
    const auto login = PendingLogins::getInstance().begin (infos.name, infos.state);
    // The state travels as a query value, so characters such as & or + must be escaped or it would
    // read back changed and no longer match the pending login.
    const auto address = "quelbrane://auth/soundcloud/?code=c1&state=" + juce::URL::addEscapeChars (login.state, true);

    // Both refusals come before the genuine address on purpose: its success afterwards shows that
    // a wrong or absent state does not use up the waiting login.
    EXPECT_FALSE (handleCodeRedirect ("quelbrane://auth/soundcloud/?code=c1&state=forged", "soundcloud/", infos, exchange));
    EXPECT_FALSE (handleCodeRedirect ("quelbrane://auth/soundcloud/?code=c1", "soundcloud/", infos, exchange));
    EXPECT_TRUE (exchanged.isEmpty());

    EXPECT_TRUE (handleCodeRedirect (address, "soundcloud/", infos, exchange));
    EXPECT_EQ (exchanged, juce::StringArray ("c1"));
    EXPECT_FALSE (handleCodeRedirect (address, "soundcloud/", infos, exchange)) << "a code is taken once";
    EXPECT_EQ (exchanged.size(), 1);
}

TEST_F (CodeRedirect, AnotherServicesAddressOrAnEmptyCodeIsNotTaken)
{
    const auto login = PendingLogins::getInstance().begin (infos.name, infos.state);
    const auto state = juce::URL::addEscapeChars (login.state, true);
    // Both addresses carry the right state, so the refusals can only come from the other service's
    // path and from the empty code.
    EXPECT_FALSE (handleCodeRedirect ("quelbrane://auth/youtube/?code=c1&state=" + state, "soundcloud/", infos, exchange));
    EXPECT_FALSE (handleCodeRedirect ("quelbrane://auth/soundcloud/?code=&state=" + state, "soundcloud/", infos, exchange));
    EXPECT_TRUE (exchanged.isEmpty());
    EXPECT_TRUE (PendingLogins::getInstance().isPending (infos.name)) << "a refused address leaves the login waiting";
}

/** A token whose login state a case sets. */
class ScriptedToken : public AuthInfo
{
public:
    explicit ScriptedToken (const ServiceInfos& infos) : AuthInfo (infos) {}
    // The thread has to stop while this class still exists; once its destructor has finished, a
    // running thread could call overrides that are gone.
    ~ScriptedToken() override { stopTokenThread(); }

    bool logout() override
    {
        ++logouts;
        replaceAccessToken ({}, false);
        return true;
    }
    // The prefix tells the saved state from the bare token, so a stored "saved:T" proves that the
    // loop stored this result and not the token itself.
    juce::String saveState() const override { return "saved:" + copyAccessToken(); }
    void restoreState (const juce::String&) override {}
    void openAuthorizationPage() override {}
    void exchangeCode (const juce::String&) override {}
    juce::String getToken (bool refreshAllowed) override
    {
        // Only calls that allow a refresh are counted, so a check that reads the token with false
        // leaves the number alone.
        if (refreshAllowed)
            ++refreshes;
        return copyAccessToken();
    }
    void setToken (const juce::String& token, bool) override { replaceAccessToken (token, false); }
    bool needsLogin() const override { return copyAccessToken().isEmpty(); }

    int logouts = 0, refreshes = 0;
};

class LoginLoop : public servicetests::ServicesFixture
{
protected:
    SoundcloudServiceInfos infos { settings };
    ScriptedToken token { infos };
};

TEST_F (LoginLoop, ShowsTheFormUntilATokenIsHeldThenStoresIt)
{
    int forms = 0;
    // The first form answers 1 but leaves the token empty, so the loop must show another; the
    // second sets "T" and ends it. That makes two forms and two refreshes.
    const bool loggedIn = runLoginLoop (token, soundcloudTokenKey, true, true,
                                        [&] (bool openPage)
                                        {
                                            EXPECT_TRUE (openPage);
                                            if (++forms == 2)
                                                token.setToken ("T", false);
                                            return 1;
                                        },
                                        true);
    EXPECT_TRUE (loggedIn);
    EXPECT_EQ (forms, 2);
    EXPECT_EQ (token.refreshes, 2) << "a refresh follows each form";
    EXPECT_EQ (readToken (soundcloudTokenKey), "saved:T");
}

TEST_F (LoginLoop, ACancelledFormEndsTheLoginAndStoresNothing)
{
    // The token is shared by both rounds and its counter is not reset, so 0 after the second round
    // covers both answers.
    for (int answer : { 0, -1 })
    {
        EXPECT_FALSE (runLoginLoop (token, soundcloudTokenKey, true, false, [&] (bool) { return answer; }, false));
        EXPECT_EQ (token.refreshes, 0);
        EXPECT_EQ (readToken (soundcloudTokenKey), "");
    }
}

TEST_F (LoginLoop, AHeldTokenNeedsNoFormAndIsStoredOnlyWhenAsked)
{
    token.setToken ("T", false);
    // This call and the next differ in the third argument, which decides whether the token is
    // stored: nothing is stored after false, "saved:T" after true.
    EXPECT_TRUE (runLoginLoop (token, soundcloudTokenKey, false, false, [] (bool) { ADD_FAILURE() << "no form"; return 1; }, false));
    EXPECT_EQ (readToken (soundcloudTokenKey), "");
    EXPECT_TRUE (runLoginLoop (token, soundcloudTokenKey, true, false, [] (bool) { return 1; }, false));
    EXPECT_EQ (readToken (soundcloudTokenKey), "saved:T");
}

struct LoopCase
{
    const char* name;
    std::vector<int> formAnswers;
    std::vector<bool> loginAnswers;
    bool succeeds;
    int forms, logouts, accepted;
};

// Takes the settings and the token from LoginLoop and adds the case as the test's parameter.
class UploadLoop : public LoginLoop, public testing::WithParamInterface<LoopCase>
{
};

TEST_P (UploadLoop, FollowsTheFormsAnswers)
{
    const auto& c = GetParam();
    size_t form = 0, login = 0;
    int logouts = 0, accepted = 0;
    token.setToken ("T", false);
    UploadLoopSteps steps;
    // Once the listed answers run out, a login succeeds. The cast turns the element proxy of
    // vector<bool> into a plain bool, so both branches have one type.
    steps.login = [&] { return login < c.loginAnswers.size() ? (bool) c.loginAnswers[login++] : true; };
    steps.runForm = [&]
    {
        // Checked while the form would be open, since a look after the loop could not tell when
        // the token was stored. After a logout it expects "saved:T2", so a stale "saved:T" fails.
        EXPECT_EQ (readToken (soundcloudTokenKey), "saved:" + token.getToken (false)) << "stored before every form";
        // Answers -1 when the list is used up, so a loop that asks too often is cancelled instead
        // of running on.
        return form < c.formAnswers.size() ? c.formAnswers[form++] : -1;
    };
    steps.logout = [&]
    {
        ++logouts;
        token.logout();
        token.setToken ("T2", false);
    };
    steps.acceptForm = [&] { ++accepted; };

    const auto result = runUploadLoop (token, soundcloudTokenKey, steps);
    EXPECT_EQ (! result.error, c.succeeds);
    // Counts the listed answers used; a form shown beyond the list does not raise it.
    EXPECT_EQ ((int) form, c.forms);
    EXPECT_EQ (logouts, c.logouts);
    EXPECT_EQ (accepted, c.accepted);
}

// The answer -2 logs out and goes back to the login. In "LogoutThenCancelledLogin" the first login
// succeeds, the form answers -2, and the second login fails, so the form's 1 is never used: one
// form, one logout, nothing accepted.
INSTANTIATE_TEST_SUITE_P (Answers, UploadLoop,
                          testing::Values (LoopCase { "Ok", { 1 }, {}, true, 1, 0, 1 },
                                           LoopCase { "Cancel", { -1 }, {}, false, 1, 0, 0 },
                                           LoopCase { "Closed", { 0 }, {}, false, 1, 0, 0 },
                                           LoopCase { "LogoutThenOk", { -2, 1 }, {}, true, 2, 1, 1 },
                                           LoopCase { "LogoutThenCancelledLogin", { -2, 1 }, { true, false }, false, 1, 1, 0 },
                                           LoopCase { "FailedFirstLogin", { 1 }, { false }, false, 0, 0, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace remote_media
