#pragma once

#include "online/auth/RefreshingAuthToken.h"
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

/** A Google token: a refreshing token that also keeps the token type the code exchange
    answered. A refresh keeps the refresh token held and the type, whatever the answer
    says of them. */
class GoogleAuthToken : public RefreshingAuthToken
{
public:
    GoogleAuthToken (const ServiceInfos& infos, const juce::String& savedText);
    ~GoogleAuthToken() override;

    bool logout() override;
    juce::String saveState() const override;
    void restoreState (const juce::String& text) override;
    void openAuthorizationPage() override;
    void exchangeCode (const juce::String& code) override;
    bool needsLogin() const override;

    /** A copy of the token type, for the services and tests. */
    juce::String getTokenType() const;

protected:
    void takeRefreshAnswer (const juce::var& answer) override;

private:
    void storeTokens (const juce::String& refresh, const juce::String& expires, const juce::String& type, const juce::String& access);
    void revoke();

    juce::String tokenType; // under `lock`
};
} // namespace remote_media
