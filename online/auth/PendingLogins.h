#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>

namespace remote_media
{
/** The logins in progress, one per service, process-wide. Every login gets a random
    state and a PKCE verifier: the authorisation page carries the state and the verifier's
    challenge, and the code exchange the verifier, so a code that another program obtained
    cannot be exchanged by us, and a code handed to us as a redirect address is taken
    only for the login we started (`claim`). Any thread. */
class PendingLogins
{
public:
    struct Login
    {
        juce::String state, codeVerifier;
    };

    static PendingLogins& getInstance();

    /** Starts a login of `serviceName` (replacing one in progress): the state is
        `stateText` + "&nonce=" + 32 random hexadecimal digits. */
    Login begin (const juce::String& serviceName, const juce::String& stateText);
    /** True only while that service's login is pending and `state` is its state, exactly;
        the login is then no longer pending (a redirect's code is taken once). */
    bool claim (const juce::String& serviceName, const juce::String& state);
    /** The verifier of the service's latest login, pending or claimed; empty when none. */
    juce::String codeVerifier (const juce::String& serviceName) const;
    bool isPending (const juce::String& serviceName) const;
    /** Forgets the service's login (after its code exchange, or when it is abandoned). */
    void end (const juce::String& serviceName);

    /** base64url (no padding) of SHA-256 of the verifier: the "S256" challenge. */
    static juce::String challengeOf (const juce::String& codeVerifier);
    /** `digits` random hexadecimal digits from the system's random source. */
    static juce::String randomHex (int digits);

private:
    struct Entry
    {
        Login login;
        bool pending = false;
    };

    mutable std::mutex lock;
    std::map<juce::String, Entry> logins;
};
} // namespace remote_media
