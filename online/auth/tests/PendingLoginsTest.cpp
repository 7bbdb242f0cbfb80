/*
 * Follows a login from its start to its end in the store of pending logins. begin() keeps a fresh
 * state and verifier under the service's name, claim() accepts that state once, and the verifier
 * stays readable after the claim, for the exchange, until end() forgets it. These tests use local
 * objects and not the shared instance, so no login passes from one to another. The helpers for the
 * challenge and the random text are static and tested without a login.
 */
#include "online/auth/PendingLogins.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using remote_media::PendingLogins;

TEST (PendingLogins, StateIsTheTextThenARandomNonceOf32HexDigits)
{
    PendingLogins logins;
    // Both logins get the same service and text, so the difference between them can come only from
    // the random parts.
    auto first = logins.begin ("SoundCloud", "applicationID=APP&applicationFriendlyName=Name");
    auto second = logins.begin ("SoundCloud", "applicationID=APP&applicationFriendlyName=Name");
    const juce::String prefix = "applicationID=APP&applicationFriendlyName=Name&nonce=";
    for (auto& login : { first, second })
    {
        ASSERT_TRUE (login.state.startsWith (prefix));
        auto nonce = login.state.fromFirstOccurrenceOf (prefix, false, false);
        // 32 hex digits hold 128 random bits.
        EXPECT_EQ (nonce.length(), 32);
        EXPECT_TRUE (nonce.containsOnly ("0123456789abcdef"));
        // 43 characters is the shortest code verifier that PKCE allows.
        EXPECT_GE (login.codeVerifier.length(), 43);
    }
    EXPECT_NE (first.state, second.state);
    EXPECT_NE (first.codeVerifier, second.codeVerifier);
}

struct ClaimCase
{
    const char* what;
    bool begin;            // a login of "SoundCloud" was started
    const char* service;   // the service the redirect names
    bool rightState;       // the redirect carries the login's state
    bool claimedBefore;    // the same redirect came once already
    bool accepted;
};

class PendingLoginsClaim : public testing::TestWithParam<ClaimCase>
{
};

// Another local process can pass "<scheme>://auth/soundcloud/?code=X&state=Y" to the
// program: only the login the program started, with its exact state, once, takes it.
TEST_P (PendingLoginsClaim, AcceptsARedirectOnlyForThePendingLoginOnce)
{
    auto& param = GetParam();
    PendingLogins logins;
    // Used as it stands when no login is begun: a well-formed state that belongs to nothing.
    juce::String state = "applicationID=A&applicationFriendlyName=B&nonce=0123456789abcdef0123456789abcdef";
    if (param.begin)
        state = logins.begin ("SoundCloud", "applicationID=A&applicationFriendlyName=B").state;
    auto sent = param.rightState ? state : state.dropLastCharacters (1) + "0";
    // The result is ignored on purpose. This claim uses up the login, so the one checked below is
    // the repeat.
    if (param.claimedBefore)
        logins.claim (param.service, sent);
    EXPECT_EQ (logins.claim (param.service, sent), param.accepted) << param.what;
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PendingLoginsClaim,
    testing::Values (ClaimCase { "no login pending", false, "SoundCloud", true, false, false },
                     ClaimCase { "wrong state", true, "SoundCloud", false, false, false },
                     ClaimCase { "another service's login", true, "Youtube", true, false, false },
                     ClaimCase { "the same code twice", true, "SoundCloud", true, true, false },
                     ClaimCase { "the pending login's state", true, "SoundCloud", true, false, true }));

TEST (PendingLogins, ANewLoginReplacesTheOldAndEndForgetsIt)
{
    PendingLogins logins;
    auto old = logins.begin ("Youtube", "s");
    auto fresh = logins.begin ("Youtube", "s");
    // A failed claim must not use up the login that replaced the old one; the fresh state is still
    // accepted below.
    EXPECT_FALSE (logins.claim ("Youtube", old.state));
    EXPECT_EQ (logins.codeVerifier ("Youtube"), fresh.codeVerifier);
    EXPECT_TRUE (logins.claim ("Youtube", fresh.state));
    // Claimed: no longer pending, but the exchange still has its verifier.
    EXPECT_FALSE (logins.isPending ("Youtube"));
    EXPECT_EQ (logins.codeVerifier ("Youtube"), fresh.codeVerifier);
    logins.end ("Youtube");
    // The claim left the verifier in place; end() is what removes it.
    EXPECT_TRUE (logins.codeVerifier ("Youtube").isEmpty());
    EXPECT_FALSE (logins.claim ("Youtube", fresh.state));
}

TEST (PendingLogins, ChallengeIsBase64UrlOfSha256WithoutPadding)
{
    // Expected values computed independently (Python's hashlib and base64).
    const std::pair<const char*, const char*> cases[] = {
        { "abc", "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0" },
        { "", "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU" },
        { "dBjftJeZ4CVP-mA3oXk5cQcmVrH1DL-CZ-DJ5ycJ4F5XYGaqgBh-ZWy6_bI", "QyWIu81NlQRkT27M3juMLCm2LK_MJrWVOf2CYvTaKUY" },
    };
    // The SHA-256 digest has 32 bytes, which make 44 base64 characters with one "=" of padding, so
    // 43 remain. "-" and "_" stand in for "+" and "/", which would need escaping in an address.
    for (auto& [verifier, challenge] : cases)
        EXPECT_EQ (PendingLogins::challengeOf (verifier), challenge) << verifier;
}

TEST (PendingLogins, RandomHexHasTheLengthAskedAndVaries)
{
    std::set<juce::String> seen;
    for (int i = 0; i < 20; ++i)
    {
        auto text = PendingLogins::randomHex (32);
        EXPECT_EQ (text.length(), 32);
        seen.insert (text);
    }
    // The set drops repeats, so 20 entries mean that the 20 texts all differ.
    EXPECT_EQ (seen.size(), 20u);
}
} // namespace
