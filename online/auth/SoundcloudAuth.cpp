/*
 * Fills SoundCloud's record from the settings table and holds one access token that is neither
 * timed nor refreshed. The token comes from a saved text through restoreState, or from a login,
 * where openAuthorizationPage opens the page and exchangeCode trades the resulting code. Both
 * ways, and logout, end in setToken. Readers here take the token's lock, so they can run beside a
 * change on another thread.
 */
#include "online/auth/SoundcloudAuth.h"

#include "online/auth/AuthorizationPage.h"
#include "online/auth/SavedTokenText.h"
#include "online/auth/ServiceImages.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
SoundcloudServiceInfos::SoundcloudServiceInfos (const juce::StringPairArray& settings, const ProgramIdentity& identity)
{
    name = "SoundCloud";
    accentColour = juce::Colour (0xffff5500);
    logo = serviceImage (name, accentColour, 180, 104);
    secondImage = serviceImage (name, accentColour, 24, 24);
    thirdImage = serviceImage (name, accentColour, 64, 64);
    clientId = settingOf (settings, settingKeys::soundcloudClientId);
    clientSecret = settingOf (settings, settingKeys::soundcloudClientSecret);
    webHost = settingOf (settings, settingKeys::soundcloudWebHost, "https://soundcloud.com");
    apiHost = settingOf (settings, settingKeys::soundcloudApiHost, "https://api.soundcloud.com");
    api2Host = settingOf (settings, settingKeys::soundcloudApi2Host, "https://api-v2.soundcloud.com");
    relay = settingOf (settings, settingKeys::authRelay);
    // With an empty relay this is still "/soundcloud/?", which is why hasCredentials tests the
    // relay and not this address.
    redirectURI = relay + "/soundcloud/?";
    responseType = {};
    scope = "non-expiring";
    state = stateTextOf (identity);
    authorizeURL = webHost + "/connect";
    tokenURL = apiHost + "/oauth2/token";
    buildLookAndFeels();
}

bool SoundcloudServiceInfos::hasCredentials() const
{
    return clientId.isNotEmpty() && clientSecret.isNotEmpty() && relay.isNotEmpty();
}

std::unique_ptr<UserInfo> SoundcloudServiceInfos::fetchUserInfo (AuthInfo& token) const
{
    auto info = std::make_unique<UserInfo>();
    auto accessToken = token.getToken (true);
    // Without a token no request is sent; the caller gets a record with empty members, not a null
    // pointer.
    if (accessToken.isEmpty())
        return info;

    RequestURL url (apiHost + "/me.json");
    auto answer = requestJSON (url, "Authorization: OAuth " + accessToken, {}, false, false);
    if (! answer.isObject())
        return info;
    info->id = answer["id"].toString();
    info->name = answer["username"].toString();
    info->avatarURL = answer["avatar_url"].toString();
    for (auto* property : { "followers_count", "track_count", "public_favorites_count", "permalink_url" })
        if (answer.hasProperty (property))
            info->properties.set (property, answer[property]);
    return info;
}

SoundcloudAuthToken::SoundcloudAuthToken (const ServiceInfos& serviceInfos, const juce::String& savedText) : AuthInfo (serviceInfos)
{
    if (savedText.isNotEmpty())
        restoreState (savedText);
    getToken (true);
}

SoundcloudAuthToken::~SoundcloudAuthToken()
{
    // Stopped here, while the object is still whole: once this destructor ends, virtual calls no
    // longer reach this class's overrides.
    stopTokenThread();
}

bool SoundcloudAuthToken::logout()
{
    setToken ({}, true);
    return true;
}

juce::String SoundcloudAuthToken::saveState() const
{
    juce::PropertySet values;
    {
        // The lock covers only the copy of the token; the XML is written after it is released.
        const juce::ScopedLock guard (lock);
        values.setValue ("access_token", accessToken);
    }
    return writeTokenText (values, "SoundcloudAuth");
}

void SoundcloudAuthToken::restoreState (const juce::String& text)
{
    juce::PropertySet values;
    // An unreadable text leaves the token as it was.
    if (! readTokenText (text, "SoundcloudAuth", values))
        return;
    setToken (values.getValue ("access_token"), false);
    refreshUserInfo();
}

void SoundcloudAuthToken::openAuthorizationPage()
{
    auto& infos = getInfos();
    openInBrowser (beginAuthorizationPage (infos, { { "response_type", "code" }, { "scope", infos.scope } }));
}

void SoundcloudAuthToken::exchangeCode (const juce::String& code)
{
    auto answer = requestCodeExchange (getInfos(), code);
    // A void answer, or one without the key, reads as an empty text, the same value logout sets.
    setToken (answer["access_token"].toString(), false);
    refreshUserInfo();
    notifyListeners();
}

juce::String SoundcloudAuthToken::getToken (bool)
{
    // The refresh flag is ignored because this token has no refresh step.
    const juce::ScopedLock guard (lock);
    return accessToken;
}

void SoundcloudAuthToken::setToken (const juce::String& token, bool refreshUserDetails)
{
    replaceAccessToken (token, refreshUserDetails);
}

bool SoundcloudAuthToken::needsLogin() const
{
    const juce::ScopedLock guard (lock);
    return accessToken.isEmpty();
}
} // namespace remote_media
