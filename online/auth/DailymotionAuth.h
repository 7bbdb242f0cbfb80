#pragma once

#include "online/auth/AuthInfo.h"
#include "online/auth/ServiceSettings.h"

namespace remote_media
{
/** Dailymotion's endpoint record: the API host's "/oauth/authorize", "/oauth/token" and
    "/logout", credentials and hosts from the settings table. Built on the message thread. */
class DailymotionServiceInfos : public ServiceInfos
{
public:
    explicit DailymotionServiceInfos (const juce::StringPairArray& settings,
                                      const ProgramIdentity& identity = ProgramIdentity::current());

    /** GET "/user/me" (fields "fullname") of the API host with "Authorization: OAuth <token>";
        the id is the "id", the name the "fullname". */
    std::unique_ptr<UserInfo> fetchUserInfo (AuthInfo& token) const override;
    /** The client id, the secret and the relay are all needed for a login. */
    bool hasCredentials() const override;

    juce::String apiHost, relay;
};

/** Dailymotion's token: an access token that expires after `expiresIn` seconds from
    `generationTime`, and the refresh token that renews it. A refresh asked on the message
    thread runs on the token's thread; one asked elsewhere runs at once on that thread.
    One refresh runs at a time. Without a refresh token nothing is refreshed; an answer
    that carries no token keeps the old values, and only the service's "error" logs out. */
class DailymotionAuthToken : public AuthInfo
{
public:
    DailymotionAuthToken (const ServiceInfos& infos, const juce::String& savedText);
    ~DailymotionAuthToken() override;

    bool logout() override;
    juce::String saveState() const override;
    void restoreState (const juce::String& text) override;
    void openAuthorizationPage() override;
    void exchangeCode (const juce::String& code) override;
    juce::String getToken (bool refreshAllowed) override;
    void setToken (const juce::String& token, bool refreshUserDetails) override;
    bool needsLogin() const override;

    // Copies of the token's texts, for the services and tests.
    juce::String getRefreshToken() const;
    juce::String getExpiresInText() const;
    int getExpiresIn() const;
    juce::Time getGenerationTime() const;
    /** For tests: when the access token was obtained. */
    void setGenerationTime (juce::Time time);

protected:
    void doThreadWork() override;

private:
    void storeTokens (const juce::String& access, const juce::String& expires, const juce::String& refresh);
    void setExpiresIn (const juce::String& text);
    bool isOutOfDate() const;
    void refreshIfOutOfDate();
    void requestRefresh();
    void refresh();
    void revoke();

    // Under `lock`.
    juce::String expiresInText, refreshToken;
    int expiresIn = 0;
    juce::Time generationTime;
    /** Set on the message thread, cleared by the token's thread. */
    std::atomic<bool> refreshPending { false };
    /** Held through a refresh, so two threads asking at once refresh once. */
    juce::CriticalSection refreshLock;
};
} // namespace remote_media
