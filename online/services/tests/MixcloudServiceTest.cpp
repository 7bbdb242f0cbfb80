/*
 * Checks the Mixcloud service object by itself, without windows or the manager: its identity, file
 * types, stored token and the redirect addresses it accepts. make() builds the service from the
 * fixture's settings, so a token it should find must be stored first. The redirect tests open the
 * authorization page before they build an address, because that leaves a login waiting for
 * handleURL() to match. Waiting logins are shared by the process, so TearDown ends them.
 */
#include "online/services/MixcloudService.h"

#include "online/auth/PendingLogins.h"
#include "online/auth/RemoteSettings.h"
#include "online/services/tests/ServicesTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
class MixcloudServiceObject : public servicetests::ServicesFixture
{
protected:
    void TearDown() override
    {
        mixcloud = nullptr;
        PendingLogins::getInstance().end ("Mixcloud");
        ServicesFixture::TearDown();
    }

    // A further call replaces the service made before.
    MixcloudService& make()
    {
        mixcloud = new MixcloudService (settings);
        return *mixcloud;
    }

    core::Ref<MixcloudService> mixcloud;
};

TEST_F (MixcloudServiceObject, TakesItsIdentityFromTheRecord)
{
    auto& s = make();
    EXPECT_EQ (s.getName(), "Mixcloud");
    EXPECT_EQ (s.getCapabilities(), 4);
    EXPECT_FALSE (s.canBrowse());
    EXPECT_TRUE (s.canUpload());
    EXPECT_TRUE (s.hasUserContent());
    EXPECT_TRUE (s.getLogo().isValid());
    EXPECT_EQ (s.getLogo(), s.getInfos().logo);
    EXPECT_EQ (s.getLargeLogo(), s.getInfos().secondImage);
    EXPECT_EQ (s.getButtonImage(), s.getInfos().thirdImage);
    // There is no separate small image; the ordinary logo serves for both.
    EXPECT_EQ (s.getSmallLogo(), s.getLogo());
    EXPECT_EQ (s.getEndpointRecord(), &s.getInfos());
    EXPECT_EQ (s.getTokenKey(), (int) mixcloudTokenKey);
    EXPECT_NE (dynamic_cast<MixcloudAuthToken*> (s.getAuthInfo()), nullptr);
    EXPECT_EQ (s.getStoredDetails().tagLimit, 5);
    // Before the first upload the last result counts as an error, so it cannot be taken for a
    // success.
    EXPECT_TRUE (s.getLastResult().error);
    EXPECT_EQ (s.getCurrentTask(), nullptr);
}

// The extension decides, in either case: ".MP3" is taken, while ".m4a" and a path without an
// extension are refused.
TEST_F (MixcloudServiceObject, TakesOggMp3AndMp4)
{
    auto& s = make();
    const std::pair<const char*, bool> cases[] = {
        { "/tmp/a.ogg", true }, { "/tmp/a.MP3", true }, { "/tmp/a.mp4", true },
        { "/tmp/a.wav", false }, { "/tmp/a.m4a", false }, { "/tmp/a", false },
    };
    for (auto& [path, supported] : cases)
        EXPECT_EQ (s.isSupportedFile (path), supported) << path;
    // The pattern ends with a semicolon, which is part of the expected text.
    EXPECT_EQ (s.getWildcardPattern(), "*.ogg;*.mp3;*.mp4;");
}

TEST_F (MixcloudServiceObject, ReadsItsStoredToken)
{
    const auto grant = service.issueGrant();
    {
        // The block ends these objects before the service is made, so the service can have the
        // token only from the store.
        MixcloudServiceInfos infos (settings);
        MixcloudAuthToken saved (infos, {});
        saved.setToken (grant.accessToken, false);
        writeToken (mixcloudTokenKey, saved.saveState());
    }
    auto& s = make();
    EXPECT_FALSE (s.getAuthInfo()->needsLogin());
    EXPECT_EQ (s.getAuthInfo()->getToken (false), grant.accessToken);
    EXPECT_TRUE (s.login (false, false)) << "a held token needs no form";
}

TEST_F (MixcloudServiceObject, ARedirectForItsLoginExchangesTheCodeAndStoresTheToken)
{
    auto& s = make();
    // Must come first: it starts the waiting login whose state the redirect has to carry.
    s.getAuthInfo()->openAuthorizationPage();
    const auto redirect = redirectFor ("mixcloud/");
    ASSERT_TRUE (redirect.contains ("code="));

    EXPECT_TRUE (s.handleURL (redirect));
    const auto accessToken = s.getAuthInfo()->getToken (false);
    EXPECT_TRUE (service.isLive (accessToken));
    // The quotes make this an exact match; a longer value that merely contains the token would not
    // pass.
    EXPECT_TRUE (readToken (mixcloudTokenKey).contains ("val=\"" + accessToken + "\""));
    EXPECT_TRUE (neverInAnAddress (accessToken));
    // The first redirect ended the waiting login, so the same address finds none.
    EXPECT_FALSE (s.handleURL (redirect)) << "a code is taken once";
}

// Each address departs from the good one in one respect: the service name, a longer path, the part
// before it, an empty code, no state, or a state that does not match.
TEST_F (MixcloudServiceObject, OtherAddressesAreNotTaken)
{
    auto& s = make();
    s.getAuthInfo()->openAuthorizationPage();
    const auto good = redirectFor ("mixcloud/");
    const auto query = good.fromFirstOccurrenceOf ("?", true, false);
    // Relies on state being the second parameter of the redirect.
    const auto state = juce::URL (good).getParameterValues()[1];
    const juce::String cases[] = {
        "quelbrane://auth/soundcloud/" + query,
        "quelbrane://auth/mixcloud/extra" + query,
        "quelbrane://other/mixcloud/" + query,
        "quelbrane://auth/mixcloud/?code=&state=" + juce::URL::addEscapeChars (state, true),
        "quelbrane://auth/mixcloud/?code=abc",
        "quelbrane://auth/mixcloud/?code=abc&state=forged",
    };
    for (auto& address : cases)
        EXPECT_FALSE (s.handleURL (address)) << address;
    EXPECT_TRUE (s.getAuthInfo()->needsLogin());
    EXPECT_EQ (readToken (mixcloudTokenKey), "");
    // Refusal comes before any request, so the code is still unused and the good address works
    // afterwards.
    EXPECT_TRUE (service.getTokenRequests().empty());
    EXPECT_TRUE (s.handleURL (good)) << "the refused addresses left the login waiting";
}
} // namespace
} // namespace remote_media
