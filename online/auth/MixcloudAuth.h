#pragma once

#include "online/auth/AuthInfo.h"
#include "online/auth/ServiceSettings.h"

namespace remote_media
{
/** Mixcloud's endpoint record: the web host's "/oauth/authorize" and
    "/oauth/access_token?", the API host that serves the user and the uploads, the public
    site the result links point to, credentials and hosts from the settings table. Built
    on the message thread. */
class MixcloudServiceInfos : public ServiceInfos
{
public:
    explicit MixcloudServiceInfos (const juce::StringPairArray& settings, const ProgramIdentity& identity = ProgramIdentity::current());

    /** GET "/me/" of the API host with "Authorization: Bearer <token>"; id and name are
        both the "username", the avatar the "medium" of "pictures". */
    std::unique_ptr<UserInfo> fetchUserInfo (AuthInfo& token) const override;
    /** The client id, the secret and the relay are all needed for a login. */
    bool hasCredentials() const override;

    juce::String webHost, apiHost, siteHost, relay;
};

/** Mixcloud's token: one access token that does not expire and has no refresh token. */
class MixcloudAuthToken : public AuthInfo
{
public:
    MixcloudAuthToken (const ServiceInfos& infos, const juce::String& savedText);
    ~MixcloudAuthToken() override;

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
