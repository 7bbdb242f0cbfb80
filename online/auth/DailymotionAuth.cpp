/*
 * Describes Dailymotion to the login code and implements its token, from the browser page and code
 * exchange to saving, restoring and logging out. An exchange and a restore follow the same path:
 * the values are stored, an out-of-date token gets its chance to be refreshed, then the user
 * details are fetched and the listeners told. Expiry and refresh handling come from
 * RefreshingAuthToken, and the token texts are shared between threads under the inherited lock.
 */
#include "online/auth/DailymotionAuth.h"

#include "online/auth/AuthorizationPage.h"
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
    // The relay is tested rather than redirectURI, which always holds at least "/dailymotion/" and
    // so is never empty.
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
    // A failed request yields empty details rather than null, so the name and id read as empty
    // texts.
    if (! answer.isObject() || answer.hasProperty ("error"))
        return info;
    info->id = answer["id"].toString();
    info->name = answer["fullname"].toString();
    return info;
}

DailymotionAuthToken::DailymotionAuthToken (const ServiceInfos& serviceInfos, const juce::String& savedText)
    : RefreshingAuthToken (serviceInfos)
{
    if (savedText.isNotEmpty())
        restoreState (savedText);
    // The returned text is not used; the call lets an out-of-date token be refreshed at once.
    getToken (true);
}

DailymotionAuthToken::~DailymotionAuthToken()
{
    // The thread calls virtual methods of this class, so it has to stop before the destruction
    // moves on to the base classes.
    stopTokenThread();
}

juce::String DailymotionAuthToken::getExpiresInText() const
{
    const juce::ScopedLock guard (lock);
    return expiresInText;
}

bool DailymotionAuthToken::logout()
{
    // The access token is still needed for the revoking request, so this comes first. The
    // listeners are told once both tokens were dropped, and the result is true whatever the
    // service answered.
    revoke();
    dropRefreshToken();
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
    // This also runs when there was no token or the request failed, so logging out locally does
    // not depend on the network.
    dropAccessToken();
}

juce::String DailymotionAuthToken::saveState() const
{
    juce::PropertySet values;
    {
        // Both parts are copied under one hold of the lock, so another thread cannot replace the
        // access token between them.
        const juce::ScopedLock guard (lock);
        values.setValue ("access_token", accessToken);
        writeRefreshValues (values);
    }
    return writeTokenText (values, "DailymotionAuth");
}

void DailymotionAuthToken::restoreState (const juce::String& text)
{
    juce::PropertySet values;
    // A text that cannot be read leaves the token as it was, and nobody is notified.
    if (! readTokenText (text, "DailymotionAuth", values))
        return;
    // The user details are not asked for yet, as the restored token may be out of date; they are
    // fetched below, after the refresh check.
    setToken (values.getValue ("access_token"), false);
    readRefreshValues (values);
    refreshIfOutOfDate();
    refreshUserInfo();
    notifyListeners();
}

void DailymotionAuthToken::openAuthorizationPage()
{
    auto& infos = getInfos();
    // No parameters follow the state here, so the order is client_id, redirect_uri, response_type,
    // scope, state, code_challenge, code_challenge_method.
    openInBrowser (beginAuthorizationPage (infos, { { "response_type", "code" }, { "scope", infos.scope } }));
}

void DailymotionAuthToken::exchangeCode (const juce::String& code)
{
    auto answer = requestCodeExchange (getInfos(), code);
    // A field missing from the answer reads as an empty text and is stored as such.
    storeTokens (answer["access_token"].toString(), answer["expires_in"].toString(), answer["refresh_token"].toString());
}

void DailymotionAuthToken::storeTokens (const juce::String& access, const juce::String& expires, const juce::String& refresh)
{
    // OAuth gives expires_in as a lifetime in seconds, so the moment it starts from is recorded
    // too: 36000 means ten hours from now.
    setGenerationTime (juce::Time::getCurrentTime());
    setToken (access, false);
    setExpiresIn (expires);
    {
        const juce::ScopedLock guard (lock);
        refreshToken = refresh;
    }
    // This waits until the time, both tokens and the lifetime are stored, since deciding on a
    // refresh depends on them. The user details come after it so that they are fetched with the
    // resulting token.
    getToken (true);
    refreshUserInfo();
    notifyListeners();
}

bool DailymotionAuthToken::needsLogin() const
{
    // Only a missing token asks for a login; an expired one does not, as it may still be
    // refreshed.
    return copyAccessToken().isEmpty();
}

void DailymotionAuthToken::takeRefreshAnswer (const juce::var& answer)
{
    // A good answer without a new refresh token leaves the old one usable.
    if (auto renewal = answer["refresh_token"].toString(); renewal.isNotEmpty())
    {
        const juce::ScopedLock guard (lock);
        refreshToken = renewal;
    }
}
} // namespace remote_media
