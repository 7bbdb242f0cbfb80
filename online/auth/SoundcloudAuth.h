#pragma once

#include "online/auth/AuthInfo.h"
#include "online/auth/ServiceSettings.h"

namespace remote_media
{
/** SoundCloud's endpoint record: the web host's "/connect" page, the API host's
    "/oauth2/token", the scope "non-expiring", credentials and hosts from the settings
    table. Built on the message thread. */
class SoundcloudServiceInfos : public ServiceInfos
{
public:
    explicit SoundcloudServiceInfos (const juce::StringPairArray& settings, const ProgramIdentity& identity = ProgramIdentity::current());

    /** GET "/me.json" of the API host with "Authorization: OAuth <token>". */
    std::unique_ptr<UserInfo> fetchUserInfo (AuthInfo& token) const override;
    /** The client id, the secret and the relay are all needed for a login. */
    bool hasCredentials() const override;

    juce::String webHost, apiHost, relay;
    juce::String api2Host; // the second-version API, which serves the charts
};

/** SoundCloud's token: one access token that does not expire. */
class SoundcloudAuthToken : public AuthInfo
{
public:
    SoundcloudAuthToken (const ServiceInfos& infos, const juce::String& savedText);
    ~SoundcloudAuthToken() override;

    bool logout() override;
    juce::String saveState() const override;
    void restoreState (const juce::String& text) override;
    void openAuthorizationPage() override;
    void exchangeCode (const juce::String& code) override;
    juce::String getToken (bool refreshAllowed) override;
    void setToken (const juce::String& token, bool refreshUserDetails) override;
    bool needsLogin() const override;
};
} // namespace remote_media
