/*
 * Sends real HTTP requests to a fake online service and checks its sign-in, token, user, revoke
 * and upload answers, then its scripted faults. One helper sends a request and gathers status,
 * body and headers; another parses the body, so the tests can read members straight from an
 * answer. Each test makes its own service, so codes, tokens, recorded requests and pending faults
 * do not carry over from one test to the next.
 */
#include "testing/FakeOnlineService.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_testing::FakeOnlineService;

struct Answer
{
    // Stays 0 when no HTTP answer arrives, which is what the noAnswer case expects.
    int status = 0;
    juce::String text;
    juce::StringPairArray headers;
};

Answer send (FakeOnlineService& service, const juce::String& target, const juce::String& form = {}, const juce::String& headers = {})
{
    juce::URL url (service.getAddress() + target);
    // A non-empty form makes the request a POST; without one it is a GET with its parameters in
    // the address. The parameter handling chosen below follows the same condition.
    if (form.isNotEmpty())
        url = url.withPOSTData (form);
    Answer answer;
    auto options = juce::URL::InputStreamOptions (form.isNotEmpty() ? juce::URL::ParameterHandling::inPostData
                                                                    : juce::URL::ParameterHandling::inAddress)
                       .withExtraHeaders (headers)
                       .withConnectionTimeoutMs (5000)
                       .withStatusCode (&answer.status)
                       .withResponseHeaders (&answer.headers);
    // A failed connection gives no stream and leaves the text empty. The body is read whatever the
    // status, since the tests also look into the JSON of a 400.
    if (auto stream = url.createInputStream (options))
        answer.text = stream->readEntireStreamAsString();
    return answer;
}

// Text that is not JSON parses to a void value, whose members read as void and then as empty
// strings. Lookups on a failed answer therefore need no check first.
juce::var grantOf (const Answer& answer)
{
    return juce::JSON::parse (answer.text);
}

TEST (FakeOnlineService, ExchangesACodeOnlyWithTheVerifierOfItsChallenge)
{
    FakeOnlineService service;
    // 44 characters long, within the 43 to 128 that PKCE allows for a verifier.
    const juce::String verifier = "a-verifier-of-enough-length-0123456789abcdef";
    auto authorize = send (service, "/connect?client_id=id&state=s1&code_challenge=" + FakeOnlineService::challengeOf (verifier)
                                        + "&code_challenge_method=S256");
    auto code = grantOf (authorize)["code"].toString();
    ASSERT_TRUE (code.isNotEmpty());
    EXPECT_EQ (grantOf (authorize)["state"].toString(), "s1");
    ASSERT_EQ (service.getAuthorizationQueries().size(), 1u);
    // The keys are compared in the order they were sent, so a missing, added or reordered
    // parameter shows up.
    EXPECT_EQ (service.getAuthorizationQueries()[0].getAllKeys().joinIntoString (","), "client_id,state,code_challenge,code_challenge_method");

    auto wrong = send (service, "/oauth2/token", "grant_type=authorization_code&code=" + code + "&code_verifier=other");
    EXPECT_EQ (wrong.status, 400);
    EXPECT_EQ (grantOf (wrong)["error"].toString(), "invalid_grant");

    // A second code, since the first was spent by the wrong attempt.
    auto second = service.issueCode (FakeOnlineService::challengeOf (verifier));
    // The code was issued directly, without an authorization request, but for the same challenge,
    // so this verifier matches it.
    auto right = send (service, "/oauth2/token", "grant_type=authorization_code&code=" + second + "&code_verifier=" + verifier);
    EXPECT_EQ (right.status, 200);
    auto accessToken = grantOf (right)["access_token"].toString();
    EXPECT_TRUE (service.isLive (accessToken));
    EXPECT_EQ (grantOf (right)["expires_in"].toString(), "3600");
    EXPECT_TRUE (grantOf (right)["refresh_token"].toString().isNotEmpty());

    // Repeats the request that just succeeded, so only the code's earlier use can explain the
    // refusal.
    auto again = send (service, "/oauth2/token", "grant_type=authorization_code&code=" + second + "&code_verifier=" + verifier);
    EXPECT_EQ (again.status, 400);
}

TEST (FakeOnlineService, RefreshGivesANewAccessTokenWithoutANewRefreshToken)
{
    FakeOnlineService service;
    auto grant = service.issueGrant();
    auto answer = send (service, "/o/oauth2/token", "grant_type=refresh_token&refresh_token=" + grant.refreshToken);
    EXPECT_EQ (answer.status, 200);
    auto fresh = grantOf (answer)["access_token"].toString();
    EXPECT_NE (fresh, grant.accessToken);
    EXPECT_TRUE (service.isLive (fresh));
    // The caller has to keep the refresh token it already holds, as the answer brings no
    // replacement.
    EXPECT_FALSE (grantOf (answer).hasProperty ("refresh_token"));
    EXPECT_EQ (send (service, "/o/oauth2/token", "grant_type=refresh_token&refresh_token=unknown").status, 400);
}

TEST (FakeOnlineService, UserEndpointNeedsTheTokenInTheSchemeItWasToldOf)
{
    FakeOnlineService service;
    auto grant = service.issueGrant();
    service.setUserAuthScheme ("OAuth");
    EXPECT_EQ (send (service, "/me.json", {}, "Authorization: OAuth " + grant.accessToken).status, 200);
    // The token is the one accepted just above, so the 401 comes from the scheme alone. The next
    // request shows that a live token in the address does not count either.
    EXPECT_EQ (send (service, "/me.json", {}, "Authorization: Bearer " + grant.accessToken).status, 401);
    EXPECT_EQ (send (service, "/me.json?oauth_token=" + grant.accessToken).status, 401);
    service.setUserAuthScheme ("Bearer");
    // Another path to the user endpoint, which follows the newly set scheme too.
    auto user = send (service, "/youtube/v3/channels", {}, "Authorization: Bearer " + grant.accessToken);
    EXPECT_EQ (grantOf (user)["username"].toString(), "fake user");
}

TEST (FakeOnlineService, RevokeEndsTheToken)
{
    FakeOnlineService service;
    auto grant = service.issueGrant();
    EXPECT_EQ (send (service, "/o/oauth2/revoke", "token=" + grant.accessToken).status, 200);
    // Checks both the record of the revocation and its effect, since either could hold without the
    // other.
    EXPECT_TRUE (service.wasRevoked (grant.accessToken));
    EXPECT_FALSE (service.isLive (grant.accessToken));
}

TEST (FakeOnlineService, UploadRecordsTheBytesAndAnswersAnIdAndAPermalink)
{
    FakeOnlineService service;
    // The body looks like form fields on purpose: it must be recorded whole as one upload, not
    // split at "=" and "&".
    auto answer = send (service, "/tracks.json", "some=bytes&more");
    EXPECT_EQ (answer.status, 201);
    EXPECT_TRUE (grantOf (answer)["permalink_url"].toString().startsWith (service.getAddress()));
    ASSERT_EQ (service.getUploads().size(), 1u);
    EXPECT_EQ (service.getUploads()[0].toString(), "some=bytes&more");

    // JUCE moves a POST's query into its body, so the session is asked for with a GET here.
    auto start = send (service, "/upload/youtube/v3/videos?uploadType=resumable&part=snippet,status");
    auto location = start.headers["Location"];
    ASSERT_TRUE (location.startsWith (service.getAddress() + "/upload/session/"));
    // The helper puts the service address in front of its target, so the address is cut off here
    // and only the path from "/upload/session/" on is passed. The upload count goes from 1 to 2
    // with the bytes; opening the session adds none.
    send (service, location.fromFirstOccurrenceOf (service.getAddress(), false, false), "video bytes");
    ASSERT_EQ (service.getUploads().size(), 2u);
    EXPECT_EQ (service.getUploads()[1].toString(), "video bytes");
}

struct FaultCase
{
    FakeOnlineService::Fault fault;
    int status;
    // Whether the body is a JSON object, whatever the status says.
    bool parses;
    bool hasAccessToken;
};

class FakeOnlineServiceFaults : public testing::TestWithParam<FaultCase>
{
};

TEST_P (FakeOnlineServiceFaults, TokenEndpointAnswersAsScriptedOnceThenNormally)
{
    FakeOnlineService service;
    // Keeps the slow case short and far below the helper's connection timeout of 5000 ms.
    service.setSlowDelayMs (20);
    auto grant = service.issueGrant();
    // Set after the grant is issued and meant for one token request: the first request below meets
    // the fault, the second must not.
    service.fail (FakeOnlineService::Endpoint::token, GetParam().fault);
    auto faulty = send (service, "/token", "grant_type=refresh_token&refresh_token=" + grant.refreshToken);
    EXPECT_EQ (faulty.status, GetParam().status);
    EXPECT_EQ (juce::JSON::parse (faulty.text).isObject(), GetParam().parses) << faulty.text;
    // Kept apart from the parse check because a well-formed object can still lack the token, as
    // with errorMember and noAccessToken.
    EXPECT_EQ (grantOf (faulty)["access_token"].toString().isNotEmpty(), GetParam().hasAccessToken);

    auto normal = send (service, "/token", "grant_type=refresh_token&refresh_token=" + grant.refreshToken);
    EXPECT_EQ (normal.status, 200);
    EXPECT_TRUE (grantOf (normal)["access_token"].toString().isNotEmpty());
    // The faulty request is recorded as well, even when it got no answer, so two sends make
    // exactly two entries.
    EXPECT_EQ (service.getTokenRequests().size(), 2u);
}

using Fault = FakeOnlineService::Fault;
// Status 200 alone does not mean success: slow brings a full grant, cut and malformedJson a body
// that does not parse, and noAccessToken an object without the token.
INSTANTIATE_TEST_SUITE_P (Faults, FakeOnlineServiceFaults,
                          testing::Values (FaultCase { Fault::slow, 200, true, true }, FaultCase { Fault::cut, 200, false, false },
                                           FaultCase { Fault::clientError, 400, false, false },
                                           FaultCase { Fault::serverError, 500, false, false },
                                           FaultCase { Fault::malformedJson, 200, false, false },
                                           FaultCase { Fault::errorMember, 400, true, false },
                                           FaultCase { Fault::noAccessToken, 200, true, false },
                                           FaultCase { Fault::noAnswer, 0, false, false }));
} // namespace
