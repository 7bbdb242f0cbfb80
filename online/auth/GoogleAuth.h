#pragma once

#include "online/auth/AuthInfo.h"
#include "online/auth/ServiceSettings.h"

namespace remote_media
{
/** Google's endpoint record: the account host's "/o/oauth2/auth", "/o/oauth2/token" and
    "/o/oauth2/revoke". Built on the message thread. */
class GoogleServiceInfos : public ServiceInfos
{
public:
    explicit GoogleServiceInfos (const juce::StringPairArray& settings);

    /** The client id, the secret and the relay are all needed for a login. */
    bool hasCredentials() const override;

    juce::String clientEmail, clientCertURL, providerCertURL;
    juce::StringArray redirectURIs;
    juce::String accountHost, apiHost, relay;
};

/** YouTube's endpoint record, whose user details are the caller's channel. */
class YoutubeServiceInfos : public GoogleServiceInfos
{
public:
    explicit YoutubeServiceInfos (const juce::StringPairArray& settings, const ProgramIdentity& identity = ProgramIdentity::current());

    /** GET "/youtube/v3/channels" (part "id,snippet", mine "true") of the API host with
        "Authorization: Bearer <token>". */
    std::unique_ptr<UserInfo> fetchUserInfo (AuthInfo& token) const override;

    juce::String webHost;  // watch pages, the account-sharing page, video information
    juce::String feedHost; // the page lookup's data feed
};

/** A Google token: an access token that expires after `expiresIn` seconds from
    `generationTime`, and the refresh token that renews it. A refresh asked on the message
    thread runs on the token's thread; one asked elsewhere runs at once on that thread.
    One refresh runs at a time. */
class GoogleAuthToken : public AuthInfo
{
public:
    GoogleAuthToken (const ServiceInfos& infos, const juce::String& savedText);
    ~GoogleAuthToken() override;

    bool logout() override;
    juce::String saveState() const override;
    void restoreState (const juce::String& text) override;
    void openAuthorizationPage() override;
    void exchangeCode (const juce::String& code) override;
    juce::String getToken (bool refreshAllowed) override;
    void setToken (const juce::String& token, bool refreshUserDetails) override;
    bool needsLogin() const override;

    // Copies of the token's texts, for the services and tests.
    juce::String getTokenType() const;
    juce::String getRefreshToken() const;
    int getExpiresIn() const;
    juce::Time getGenerationTime() const;
    /** For restoring and tests: when the access token was obtained. */
    void setGenerationTime (juce::Time time);

protected:
    void doThreadWork() override;

private:
    void storeTokens (const juce::String& refresh, const juce::String& expires, const juce::String& type, const juce::String& access);
    void setExpiresIn (const juce::String& text);
    bool isOutOfDate() const;
    void refreshIfOutOfDate();
    void requestRefresh();
    void refresh();
    void revoke();

    // Under `lock`.
    juce::String tokenType, expiresInText, refreshToken;
    int expiresIn = 0;
    juce::Time generationTime;
    /** Set on the message thread, cleared by the token's thread. */
    std::atomic<bool> refreshPending { false };
    /** Held through a refresh, so two threads asking at once refresh once. */
    juce::CriticalSection refreshLock;
};
} // namespace remote_media
