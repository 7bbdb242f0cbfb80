#pragma once

#include "online/auth/AuthInfo.h"

#include <atomic>

namespace remote_media
{
/** A token whose access token expires after `expiresIn` seconds from `generationTime`,
    and the refresh token that renews it (Google's, Dailymotion's). A refresh asked on the
    message thread runs on the token's thread; one asked elsewhere runs at once on that
    thread. One refresh runs at a time. Without a refresh token nothing is refreshed; an
    answer that carries no token keeps the old values, and only the service's "error"
    logs out. Each member says in `takeRefreshAnswer` what else it keeps of a good answer. */
class RefreshingAuthToken : public AuthInfo
{
public:
    explicit RefreshingAuthToken (const ServiceInfos& infos);
    ~RefreshingAuthToken() override;

    /** The access token; with `refreshAllowed` an out-of-date one is refreshed first (on
        the token's thread when asked on the message thread, which gets the old one). */
    juce::String getToken (bool refreshAllowed) override;
    void setToken (const juce::String& token, bool refreshUserDetails) override;

    // Copies of the token's texts, for the services and tests.
    juce::String getRefreshToken() const;
    int getExpiresIn() const;
    juce::Time getGenerationTime() const;
    /** For restoring and tests: when the access token was obtained. */
    void setGenerationTime (juce::Time time);

protected:
    void doThreadWork() override;

    /** A good refresh answer (one with a fresh "access_token"), before the fresh token
        replaces the old one: what the member keeps of it beyond the token and its
        lifetime. On the refreshing thread, with no lock held. */
    virtual void takeRefreshAnswer (const juce::var& answer) = 0;

    /** The saved text's refresh values, after the member's own: "expires_in",
        "refresh_token", "generationTime". */
    void writeRefreshValues (juce::PropertySet& values) const;
    void readRefreshValues (const juce::PropertySet& values);
    /** What follows a revocation: the access token and its lifetime emptied (the user
        details fetched again), obtained now, the listeners told. */
    void dropAccessToken();
    /** A logout's end: no refresh token, no lifetime. */
    void dropRefreshToken();

    void setExpiresIn (const juce::String& text);
    /** Past its lifetime, and with a refresh token to renew it. */
    bool isOutOfDate() const;
    void refreshIfOutOfDate();

    // Under `lock`.
    juce::String expiresInText, refreshToken;
    int expiresIn = 0;
    juce::Time generationTime { 0 };

private:
    void requestRefresh();
    void refresh();

    /** Set on the message thread, cleared by the token's thread. */
    std::atomic<bool> refreshPending { false };
    /** Held through a refresh, so two threads asking at once refresh once. */
    juce::CriticalSection refreshLock;
};
} // namespace remote_media
