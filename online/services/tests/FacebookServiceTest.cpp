/*
 * Runs a FacebookService against a local HTTP server and checks what it reports, which files it
 * accepts, how it finds a saved token and how it handles login addresses. The fixture adds a token
 * exchange route whose answer carries CODE-TOKEN. Login tests first register a pending login, then
 * pass an address to handleURL and look at three places: the service's token, the text stored
 * under facebookTokenKey and the requests the server received. Pending logins live in a singleton
 * shared between tests, so the tear-down ends the one for Facebook.
 */
#include "online/auth/FacebookAuth.h"
#include "online/auth/PendingLogins.h"
#include "online/auth/RemoteSettings.h"
#include "online/auth/SavedTokenText.h"
#include "online/services/FacebookService.h"
#include "online/services/tests/ServicesTestSupport.h"

namespace facebook_service_tests
{
using namespace remote_media;
using Reply = quelbrane_testing::LocalHttpServer::Reply;

// Inherits the constructors and lifts getResultDelivery to public, so a test can call it directly
// on the service.
class ProbedFacebookService : public FacebookService
{
public:
    using FacebookService::FacebookService;
    using FacebookService::getResultDelivery;
};

// Builds the text of a token generated at the moment of the call, so its 3600 counts from now and
// not from a fixed time. The millisecond count is stored as a double, which holds present-day
// values exactly.
juce::String savedFacebookToken (const juce::String& accessToken)
{
    juce::PropertySet values;
    values.setValue ("access_token", accessToken);
    values.setValue ("expires", 3600);
    values.setValue ("generationTime", (double) juce::Time::currentTimeMillis());
    return writeTokenText (values, "FacebookAuth");
}

struct FacebookServiceTest : servicetests::ServicesFixture
{
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // The answer is form-encoded text, not JSON. Its token differs from the SAVED one used
        // elsewhere, which shows where a token came from.
        service.addRoute ("/oauth/access_token", [] (const auto&) { return Reply::status (200, "access_token=CODE-TOKEN&expires=7200"); });
    }

    void TearDown() override
    {
        // The singleton outlives the fixture, so a login left pending here would still be there
        // for the next test.
        PendingLogins::getInstance().end ("Facebook");
        ServicesFixture::TearDown();
    }

    // Begins a login without going through the service and returns the state held by the pending
    // entry. handleURL accepts a code if the address repeats this state.
    juce::String startedLoginState() { return PendingLogins::getInstance().begin ("Facebook", FacebookServiceInfos (settings).state).state; }
};

TEST_F (FacebookServiceTest, IdentityCapabilitiesAndExtensions)
{
    core::Ref<ProbedFacebookService> facebook (new ProbedFacebookService (settings));
    EXPECT_EQ (facebook->getName(), "Facebook");
    EXPECT_EQ (facebook->getCapabilities(), 32);
    EXPECT_FALSE (facebook->canBrowse());
    EXPECT_TRUE (facebook->canUpload());
    EXPECT_TRUE (facebook->hasUserContent());
    // Compares pointers: the record must be the service's own infos object, not an equal copy.
    EXPECT_EQ (facebook->getEndpointRecord(), &facebook->getInfos());
    EXPECT_TRUE (facebook->getLogo().isValid());
    EXPECT_EQ (facebook->getWildcardPattern(), "*.;*.*;");
    EXPECT_FALSE (facebook->isUploadPending());
    EXPECT_EQ (facebook->getPendingDetails().tagLimit, -1);

    const auto delivery = facebook->getResultDelivery();
    EXPECT_TRUE (delivery.giveAccentLook);
    EXPECT_TRUE (delivery.show);
    EXPECT_FALSE (delivery.file);
}

struct SupportedCase
{
    const char* path;
    bool supported;
};

class FacebookSupportedFiles : public FacebookServiceTest, public testing::WithParamInterface<SupportedCase>
{
};

// The asterisk counts as a plain character here: "mix.*" is supported, while "mix.wav" is not.
TEST_P (FacebookSupportedFiles, AreNamesEndingInADotOrADotAndAnAsterisk)
{
    core::Ref<FacebookService> facebook (new FacebookService (settings));
    EXPECT_EQ (facebook->isSupportedFile (GetParam().path), GetParam().supported);
}

INSTANTIATE_TEST_SUITE_P (Cases, FacebookSupportedFiles,
                          testing::Values (SupportedCase { "mix.", true }, SupportedCase { "mix.*", true }, SupportedCase { "mix.wav", false },
                                           SupportedCase { "mix.ogg", false }, SupportedCase { "mix", false }));

TEST_F (FacebookServiceTest, TheTokenIsReadFromItsKey)
{
    // The token is saved before the service is created, so the service has it without any
    // exchange.
    writeToken (facebookTokenKey, savedFacebookToken ("SAVED"));
    core::Ref<FacebookService> facebook (new FacebookService (settings));
    EXPECT_EQ (facebook->getToken().getToken (true), "SAVED");
    EXPECT_TRUE (facebook->login (true, true));
}

struct AddressCase
{
    const char* name;
    const char* address; // "STATE" is replaced by the started login's state
};

class FacebookRefusedAddresses : public FacebookServiceTest, public testing::WithParamInterface<AddressCase>
{
};

// A login is pending in each case, so a refusal can't be put down to a missing login.
TEST_P (FacebookRefusedAddresses, ReturnFalseAndChangeNothing)
{
    core::Ref<FacebookService> facebook (new FacebookService (settings));
    // The state becomes a query value, so characters with a meaning in a query must be escaped.
    const auto state = juce::URL::addEscapeChars (startedLoginState(), true);
    const auto address = juce::String (GetParam().address).replace ("STATE", state);

    EXPECT_FALSE (facebook->handleURL (address));

    EXPECT_TRUE (facebook->getToken().needsLogin());
    EXPECT_EQ (readToken (facebookTokenKey), "");
    EXPECT_TRUE (service.getRequestsTo ("/oauth/access_token").empty());
}

// Four cases carry the right state and must still fail: one brings a token instead of a code, the
// others have the wrong service, sub-path or domain.
INSTANTIATE_TEST_SUITE_P (
    Cases, FacebookRefusedAddresses,
    testing::Values (AddressCase { "TokenInAnAddress", "quelbrane://auth/facebook/?access_token=EVIL&expires_in=60" },
                     AddressCase { "TokenWithTheState", "quelbrane://auth/facebook/?access_token=EVIL&expires_in=60&state=STATE" },
                     AddressCase { "CodeWithAnotherState", "quelbrane://auth/facebook/?code=C1&state=other" },
                     AddressCase { "CodeWithoutState", "quelbrane://auth/facebook/?code=C1" },
                     AddressCase { "AnotherService", "quelbrane://auth/soundcloud/?code=C1&state=STATE" },
                     AddressCase { "LongerSubPath", "quelbrane://auth/facebook/extra?code=C1&state=STATE" },
                     AddressCase { "AnotherDomain", "quelbrane://evil/facebook/?code=C1&state=STATE" },
                     AddressCase { "Nothing", "quelbrane://auth/facebook/" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (FacebookServiceTest, ACodeForTheStartedLoginIsExchangedAndStored)
{
    core::Ref<FacebookService> facebook (new FacebookService (settings));
    const auto state = startedLoginState();
    // Read while the login is still pending, to be compared below with the verifier in the
    // exchange form.
    const auto verifier = PendingLogins::getInstance().codeVerifier ("Facebook");

    EXPECT_TRUE (facebook->handleURL ("quelbrane://auth/facebook/?code=C1&state=" + juce::URL::addEscapeChars (state, true)));

    EXPECT_EQ (facebook->getToken().getToken (true), "CODE-TOKEN");
    // Uses contains because the stored text holds more than the bare token.
    EXPECT_TRUE (readToken (facebookTokenKey).contains ("CODE-TOKEN"));
    const auto exchanges = service.getRequestsTo ("/oauth/access_token");
    ASSERT_EQ (exchanges.size(), 1u);
    EXPECT_EQ (exchanges[0].form()["code_verifier"], verifier);
    // The code has to travel in the request body, never in a request address.
    EXPECT_TRUE (neverInAnAddress ("C1"));
}
} // namespace facebook_service_tests
