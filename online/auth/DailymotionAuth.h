#pragma once

#include "online/auth/RefreshingAuthToken.h"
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

/** Dailymotion's token: a refreshing token whose refresh answer may renew the refresh
    token itself; an answer without one leaves the old one usable. */
class DailymotionAuthToken : public RefreshingAuthToken
{
public:
    DailymotionAuthToken (const ServiceInfos& infos, const juce::String& savedText);
    ~DailymotionAuthToken() override;

    bool logout() override;
    juce::String saveState() const override;
    void restoreState (const juce::String& text) override;
    void openAuthorizationPage() override;
    void exchangeCode (const juce::String& code) override;
    bool needsLogin() const override;

    /** A copy of the lifetime as the service wrote it, for the services and tests. */
    juce::String getExpiresInText() const;

protected:
    void takeRefreshAnswer (const juce::var& answer) override;

private:
    void storeTokens (const juce::String& access, const juce::String& expires, const juce::String& refresh);
    void revoke();
};
} // namespace remote_media
