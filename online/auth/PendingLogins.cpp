/*
 * Keeps a random state and a PKCE verifier for each service name, in a map guarded by one mutex.
 * begin stores the pair, claim accepts the matching state once, codeVerifier supplies the verifier
 * for the exchange, and end removes the entry.
 */
#include "online/auth/PendingLogins.h"

#include <juce_cryptography/juce_cryptography.h>

#include <random>

namespace remote_media
{
PendingLogins& PendingLogins::getInstance()
{
    static PendingLogins instance;
    return instance;
}

PendingLogins::Login PendingLogins::begin (const juce::String& serviceName, const juce::String& stateText)
{
    // The random texts are made before the map is locked, so other threads wait only for the
    // insertion. Overwriting the entry makes the state of an earlier login of this service
    // useless.
    Entry entry;
    entry.login.state = stateText + "&nonce=" + randomHex (32);
    // 64 digits: within the 43 to 128 unreserved characters a verifier may have.
    entry.login.codeVerifier = randomHex (64);
    entry.pending = true;
    std::lock_guard guard (lock);
    logins[serviceName] = entry;
    return entry.login;
}

bool PendingLogins::claim (const juce::String& serviceName, const juce::String& state)
{
    std::lock_guard guard (lock);
    auto found = logins.find (serviceName);
    if (found == logins.end() || ! found->second.pending || state.isEmpty() || found->second.login.state != state)
        return false;
    // The entry itself stays, because the code exchange that follows still needs its verifier.
    found->second.pending = false;
    return true;
}

juce::String PendingLogins::codeVerifier (const juce::String& serviceName) const
{
    std::lock_guard guard (lock);
    auto found = logins.find (serviceName);
    return found == logins.end() ? juce::String() : found->second.login.codeVerifier;
}

bool PendingLogins::isPending (const juce::String& serviceName) const
{
    std::lock_guard guard (lock);
    auto found = logins.find (serviceName);
    return found != logins.end() && found->second.pending;
}

void PendingLogins::end (const juce::String& serviceName)
{
    std::lock_guard guard (lock);
    logins.erase (serviceName);
}

juce::String PendingLogins::challengeOf (const juce::String& codeVerifier)
{
    auto utf8 = codeVerifier.toUTF8();
    // sizeInBytes counts the closing zero, which must not be hashed: a verifier of 64 digits gives
    // 65, so 64 bytes go in. The 32-byte digest becomes 44 Base64 characters, or 43 without the
    // "=".
    auto digest = juce::SHA256 (utf8.getAddress(), utf8.sizeInBytes() - 1).getRawData();
    return juce::Base64::toBase64 (digest.getData(), digest.getSize()).replace ("+", "-").replace ("/", "_").trimCharactersAtEnd ("=");
}

juce::String PendingLogins::randomHex (int digits)
{
    // The system's source (getrandom), not juce::Random, whose seed another process could guess.
    static std::mutex sourceLock;
    static std::random_device source;
    juce::String text;
    std::lock_guard guard (sourceLock);
    // Each round adds four digits, padded so that 0x2f counts as "002f"; 32 digits take eight
    // rounds. The final cut matters only for lengths that are no multiple of four.
    while (text.length() < digits)
        text << juce::String::toHexString (static_cast<int> (source() & 0xffff)).paddedLeft ('0', 4);
    return text.substring (0, digits);
}
} // namespace remote_media
