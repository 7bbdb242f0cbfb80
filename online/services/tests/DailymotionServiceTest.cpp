/*
 * Checks DailymotionService against the fake web service of ServicesFixture: its fixed identity,
 * the files it accepts, the token it reads and stores, the redirects it takes and the way it hands
 * over a result. A test arranges a stored token or a started login, then looks both at what the
 * service answers and at what reached the fake. Logins pass through the process-wide
 * PendingLogins: startedLoginRedirect begins one and builds the address that handleURL is meant to
 * accept.
 */
#include "online/services/DailymotionService.h"

#include "online/auth/PendingLogins.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/tests/ServicesTestSupport.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
/** The service with its delivery table and stored details in reach. */
class ProbedDailymotionService : public DailymotionService
{
public:
    using DailymotionService::DailymotionService;
    using DailymotionService::getResultDelivery;
    // Returned by reference, so that a change made by a test is what getResultDelivery reads next.
    DailymotionUploadDetails& details() { return storedDetails; }
};

class DailymotionServiceTest : public servicetests::ServicesFixture
{
protected:
    void TearDown() override
    {
        // PendingLogins outlives the fixture, so a login left open here could change what a later
        // test's handleURL accepts.
        PendingLogins::getInstance().end ("Dailymotion");
        ServicesFixture::TearDown();
    }

    /** A redirect of a login this program started, carrying a code the fake issued for it. */
    juce::String startedLoginRedirect()
    {
        const auto login = PendingLogins::getInstance().begin ("Dailymotion", DailymotionServiceInfos (settings).state);
        // The code is issued for the challenge of this login's own verifier, which ties the later
        // exchange to the login that PendingLogins holds.
        const auto code = service.issueCode (PendingLogins::challengeOf (login.codeVerifier));
        // The state is escaped because it is a value inside a query; a raw & in it would be read
        // as the start of another parameter.
        return "quelbrane://auth/dailymotion/?code=" + code + "&state=" + juce::URL::addEscapeChars (login.state, true);
    }
};

TEST_F (DailymotionServiceTest, IdentityAndCapabilities)
{
    core::Ref<DailymotionService> dailymotion (new DailymotionService (settings));
    EXPECT_EQ (dailymotion->getName(), "Dailymotion");
    EXPECT_EQ (dailymotion->getCapabilities(), 8);
    EXPECT_FALSE (dailymotion->canBrowse());
    EXPECT_TRUE (dailymotion->canUpload());
    EXPECT_TRUE (dailymotion->hasUserContent());
    EXPECT_EQ (dailymotion->getTokenKey(), (int) dailymotionTokenKey);
    EXPECT_TRUE (dailymotion->getLogo().isValid());
    EXPECT_EQ (dailymotion->getLogo().getWidth(), 180);
    EXPECT_EQ (dailymotion->getLargeLogo().getWidth(), 24);
    EXPECT_EQ (dailymotion->getButtonImage().getWidth(), 64);
    EXPECT_EQ (dailymotion->getWildcardPattern(),
               "*.vob;*.mov;*.m4v;*.mp4;*.mpeg4;*.avi;*.wmv;*.mpegps;*.mpeg;*.mpg;*.flv;*.3gpp;*.3gp;*.webm;");
    // a.MOV matches *.mov, so the comparison ignores case.
    for (auto* name : { "a.webm", "a.MOV", "a.3gp", "a.mpegps" })
        EXPECT_TRUE (dailymotion->isSupportedFile (name)) << name;
    // Only the last extension counts: a.webm.wav is refused although it contains .webm.
    for (auto* name : { "a.wav", "a.ogg", "a.mp3", "a.webm.wav" })
        EXPECT_FALSE (dailymotion->isSupportedFile (name)) << name;
}

TEST_F (DailymotionServiceTest, TheTokenIsReadFromItsKey)
{
    {
        // With nothing stored yet the service starts logged out. It is released at the end of this
        // block, so the one made below has to find the stored token by itself.
        core::Ref<DailymotionService> dailymotion (new DailymotionService (settings));
        EXPECT_TRUE (dailymotion->getAuthInfo()->needsLogin());
    }
    DailymotionServiceInfos infos (settings);
    DailymotionAuthToken stored (infos, {});
    stored.exchangeCode (service.issueCode());
    writeToken (dailymotionTokenKey, stored.saveState());

    core::Ref<DailymotionService> dailymotion (new DailymotionService (settings));
    EXPECT_FALSE (dailymotion->getAuthInfo()->needsLogin());
    EXPECT_EQ (dailymotion->getAuthInfo()->getToken (false), stored.getToken (false));
}

TEST_F (DailymotionServiceTest, ARedirectOfTheStartedLoginWithNoFormOpenLogsInAndStoresTheToken)
{
    core::Ref<DailymotionService> dailymotion (new DailymotionService (settings));
    const auto address = startedLoginRedirect();

    ASSERT_TRUE (dailymotion->handleURL (address));

    auto& token = *dailymotion->getAuthInfo();
    ASSERT_FALSE (token.needsLogin());
    EXPECT_TRUE (service.isLive (token.getToken (false)));
    // The stored text is the token's whole saved state, which a later start can restore, and not
    // just the access token.
    EXPECT_EQ (readToken (dailymotionTokenKey), token.saveState());
    EXPECT_TRUE (service.getTokenRequests().front()["code_verifier"].isNotEmpty());
    EXPECT_FALSE (dailymotion->handleURL (address)) << "a code is taken once";
}

TEST_F (DailymotionServiceTest, RedirectsForAnotherServiceOrWithoutTheStartedLoginAreRefused)
{
    core::Ref<DailymotionService> dailymotion (new DailymotionService (settings));
    // No login has been started at this point, so a code alone and a code with an invented state
    // both fail.
    const juce::String refused[] = {
        "quelbrane://auth/dailymotion/?code=abc", // no login started
        "quelbrane://auth/dailymotion/?code=abc&state=forged",
    };
    for (auto& address : refused)
        EXPECT_FALSE (dailymotion->handleURL (address)) << address;

    // A login is now pending. The variants add a path segment, name another service, change the
    // host, or cut the address after code= and append &state=x, which leaves an empty code and a
    // wrong state.
    const auto started = startedLoginRedirect();
    for (auto& address :
         { started.replace ("auth/dailymotion/", "auth/dailymotion/extra"), started.replace ("auth/dailymotion/", "auth/mixcloud/"),
           started.replace ("//auth/", "//other/"), started.upToFirstOccurrenceOf ("code=", true, false) + "&state=x" })
        EXPECT_FALSE (dailymotion->handleURL (address)) << address;

    // A refused address has to be dropped before the exchange: no token request is made and
    // nothing is stored.
    EXPECT_TRUE (service.getTokenRequests().empty());
    EXPECT_TRUE (readToken (dailymotionTokenKey).isEmpty());
    EXPECT_TRUE (dailymotion->getAuthInfo()->needsLogin());
}

TEST_F (DailymotionServiceTest, TheResultHasTheAccentLookIsShownWhenAskedAndIsAlwaysFiled)
{
    core::Ref<ProbedDailymotionService> dailymotion (new ProbedDailymotionService (settings));
    for (bool showResultWindow : { false, true })
    {
        // Both passes use the same service, so getResultDelivery has to read showResultWindow at
        // the time of the call.
        dailymotion->details().showResultWindow = showResultWindow;
        const auto delivery = dailymotion->getResultDelivery();
        EXPECT_TRUE (delivery.giveAccentLook);
        EXPECT_EQ (delivery.show, showResultWindow);
        EXPECT_TRUE (delivery.file);
    }
}

TEST_F (DailymotionServiceTest, LogoutIsNotOverriddenAndKeepsTheToken)
{
    DailymotionServiceInfos infos (settings);
    DailymotionAuthToken stored (infos, {});
    stored.exchangeCode (service.issueCode());
    writeToken (dailymotionTokenKey, stored.saveState());
    core::Ref<DailymotionService> dailymotion (new DailymotionService (settings));

    dailymotion->logout();

    EXPECT_FALSE (dailymotion->getAuthInfo()->needsLogin());
    EXPECT_TRUE (service.getRequestsTo ("/logout").empty());
}
} // namespace
} // namespace remote_media
