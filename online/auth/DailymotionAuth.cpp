#include "online/auth/DailymotionAuth.h"

#include "online/auth/PendingLogins.h"
#include "online/auth/SavedTokenText.h"
#include "online/auth/ServiceImages.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
DailymotionServiceInfos::DailymotionServiceInfos (const juce::StringPairArray& settings, const ProgramIdentity& identity)
{
    name = "Dailymotion";
    accentColour = juce::Colour (0xff003b99);
    secondColour = juce::Colour (0xff555555);
    logo = serviceImage (name, accentColour, 180, 104);
    secondImage = serviceImage (name, accentColour, 24, 24);
    thirdImage = serviceImage (name, accentColour, 64, 64);
    clientId = settingOf (settings, settingKeys::dailymotionClientId);
    clientSecret = settingOf (settings, settingKeys::dailymotionClientSecret);
    apiHost = settingOf (settings, settingKeys::dailymotionApiHost, "https://api.dailymotion.com");
    relay = settingOf (settings, settingKeys::authRelay);
    redirectURI = relay + "/dailymotion/";
    responseType = "code";
    scope = "userinfo manage_videos";
    state = stateTextOf (identity);
    authorizeURL = apiHost + "/oauth/authorize";
    tokenURL = apiHost + "/oauth/token";
    revokeURL = apiHost + "/logout";
    buildLookAndFeels();
}

bool DailymotionServiceInfos::hasCredentials() const
{
    return clientId.isNotEmpty() && clientSecret.isNotEmpty() && relay.isNotEmpty();
}

std::unique_ptr<UserInfo> DailymotionServiceInfos::fetchUserInfo (AuthInfo& token) const
{
    auto info = std::make_unique<UserInfo>();
    const auto accessToken = token.getToken (false);
    if (accessToken.isEmpty())
        return info;

    auto url = RequestURL (apiHost + "/user/me").withParameter ("fields", "fullname");
    auto answer = requestJSON (url, "Authorization: OAuth " + accessToken, "application/json", false, false);
    if (! answer.isObject() || answer.hasProperty ("error"))
        return info;
    info->id = answer["id"].toString();
    info->name = answer["fullname"].toString();
    return info;
}

DailymotionAuthToken::DailymotionAuthToken (const ServiceInfos& serviceInfos, const juce::String& savedText)
    : AuthInfo (serviceInfos)
{
    generationTime = juce::Time (0);
    if (savedText.isNotEmpty())
        restoreState (savedText);
    getToken (true);
}

DailymotionAuthToken::~DailymotionAuthToken()
{
    stopTokenThread();
}

juce::String DailymotionAuthToken::getRefreshToken() const
{
    const juce::ScopedLock guard (lock);
    return refreshToken;
}

juce::String DailymotionAuthToken::getExpiresInText() const
{
    const juce::ScopedLock guard (lock);
    return expiresInText;
}

int DailymotionAuthToken::getExpiresIn() const
{
    const juce::ScopedLock guard (lock);
    return expiresIn;
}

juce::Time DailymotionAuthToken::getGenerationTime() const
{
    const juce::ScopedLock guard (lock);
    return generationTime;
}

void DailymotionAuthToken::setGenerationTime (juce::Time time)
{
    const juce::ScopedLock guard (lock);
    generationTime = time;
}

bool DailymotionAuthToken::logout()
{
    revoke();
    {
        const juce::ScopedLock guard (lock);
        refreshToken = {};
        expiresIn = 0;
    }
    notifyListeners();
    return true;
}

void DailymotionAuthToken::revoke()
{
    // The token goes in the header, never in the address; the answer is not read.
    if (const auto accessToken = getToken (false); accessToken.isNotEmpty())
    {
        RequestURL url (getInfos().revokeURL);
        requestText (url, "Authorization: OAuth " + accessToken, {}, false, false);
    }
    setGenerationTime (juce::Time::getCurrentTime());
    setToken ({}, true);
    setExpiresIn ({});
    notifyListeners();
}

juce::String DailymotionAuthToken::saveState() const
{
    juce::PropertySet values;
    {
        const juce::ScopedLock guard (lock);
        values.setValue ("access_token", accessToken);
        values.setValue ("expires_in", expiresInText);
        values.setValue ("refresh_token", refreshToken);
        values.setValue ("generationTime", static_cast<double> (generationTime.toMilliseconds()));
    }
    return writeTokenText (values, "DailymotionAuth");
}

void DailymotionAuthToken::restoreState (const juce::String& text)
{
    juce::PropertySet values;
    if (! readTokenText (text, "DailymotionAuth", values))
        return;
    setToken (values.getValue ("access_token"), false);
    setExpiresIn (values.getValue ("expires_in"));
    {
        const juce::ScopedLock guard (lock);
        refreshToken = values.getValue ("refresh_token");
        generationTime = juce::Time (static_cast<juce::int64> (values.getDoubleValue ("generationTime", 0.0)));
    }
    refreshIfOutOfDate();
    refreshUserInfo();
    notifyListeners();
}

void DailymotionAuthToken::openAuthorizationPage()
{
    auto& infos = getInfos();
    auto login = PendingLogins::getInstance().begin (infos.name, infos.state);
    auto url = juce::URL (infos.authorizeURL)
                   .withParameter ("client_id", infos.clientId)
                   .withParameter ("redirect_uri", infos.redirectURI)
                   .withParameter ("response_type", "code")
                   .withParameter ("scope", infos.scope)
                   .withParameter ("state", login.state)
                   .withParameter ("code_challenge", PendingLogins::challengeOf (login.codeVerifier))
                   .withParameter ("code_challenge_method", "S256");
    openInBrowser (url);
}

void DailymotionAuthToken::exchangeCode (const juce::String& code)
{
    auto answer = requestCodeExchange (getInfos(), code);
    storeTokens (answer["access_token"].toString(), answer["expires_in"].toString(), answer["refresh_token"].toString());
}

void DailymotionAuthToken::storeTokens (const juce::String& access, const juce::String& expires, const juce::String& refresh)
{
    setGenerationTime (juce::Time::getCurrentTime());
    setToken (access, false);
    setExpiresIn (expires);
    {
        const juce::ScopedLock guard (lock);
        refreshToken = refresh;
    }
    getToken (true);
    refreshUserInfo();
    notifyListeners();
}

juce::String DailymotionAuthToken::getToken (bool refreshAllowed)
{
    if (refreshAllowed)
        refreshIfOutOfDate();
    return copyAccessToken();
}

void DailymotionAuthToken::setToken (const juce::String& token, bool refreshUserDetails)
{
    replaceAccessToken (token, refreshUserDetails);
}

bool DailymotionAuthToken::needsLogin() const
{
    return copyAccessToken().isEmpty();
}

void DailymotionAuthToken::setExpiresIn (const juce::String& text)
{
    const juce::ScopedLock guard (lock);
    expiresInText = text;
    expiresIn = text.getIntValue();
}

bool DailymotionAuthToken::isOutOfDate() const
{
    const juce::ScopedLock guard (lock);
    // Without a refresh token there is nothing to refresh with: the service would only
    // refuse it, and the old token is kept until a login replaces it.
    return refreshToken.isNotEmpty() && (juce::Time::getCurrentTime() - generationTime).inSeconds() > expiresIn;
}

void DailymotionAuthToken::refreshIfOutOfDate()
{
    if (isOutOfDate())
        requestRefresh();
}

void DailymotionAuthToken::requestRefresh()
{
    // The message thread never waits for the service: its refresh goes to the token's thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        refreshPending = true;
        wakeThread();
    }
    else
    {
        refresh();
    }
}

void DailymotionAuthToken::doThreadWork()
{
    if (refreshPending.exchange (false))
        refresh();
    AuthInfo::doThreadWork();
}

void DailymotionAuthToken::refresh()
{
    const juce::ScopedLock refreshing (refreshLock);
    // Another thread may have refreshed while this one waited.
    if (! isOutOfDate())
        return;

    auto& infos = getInfos();
    auto url = RequestURL (infos.tokenURL)
                   .withParameter ("client_id", infos.clientId)
                   .withParameter ("client_secret", infos.clientSecret)
                   .withParameter ("refresh_token", getRefreshToken())
                   .withParameter ("grant_type", "refresh_token");
    auto answer = parseTokenAnswer (readText (url, true));

    if (answer["error"].toString().isNotEmpty())
    {
        logout();
        return;
    }

    if (auto fresh = answer["access_token"].toString(); fresh.isNotEmpty())
    {
        setGenerationTime (juce::Time::getCurrentTime());
        setExpiresIn (answer["expires_in"].toString());
        // A good answer without a new refresh token leaves the old one usable.
        if (auto renewal = answer["refresh_token"].toString(); renewal.isNotEmpty())
        {
            const juce::ScopedLock guard (lock);
            refreshToken = renewal;
        }
        setToken (fresh, true);
    }
    // No answer, or one without a token: the old tokens stay, to be refreshed next time.
    notifyListeners();
}
} // namespace remote_media
