/*
 * Holds Mixcloud's endpoints and credentials in one class and its access token in another. A login
 * begins with openAuthorizationPage, which registers a pending login; exchangeCode then trades the
 * code for a token, stores it, fetches the user's details and tells the listeners. Nothing here
 * tracks a lifetime, so getToken returns whatever is stored, and a new login is needed only when
 * that is empty. The token is read under the inherited lock.
 */
#include "online/auth/MixcloudAuth.h"

#include "online/auth/AuthorizationPage.h"
#include "online/auth/SavedTokenText.h"
#include "online/auth/ServiceImages.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
// The order matters: the images take the name and the colour, and the addresses are joined from
// hosts read just before them. They are plain copies, so a later change to webHost or relay does
// not reach authorizeURL, tokenURL or redirectURI.
MixcloudServiceInfos::MixcloudServiceInfos (const juce::StringPairArray& settings, const ProgramIdentity& identity)
{
    name = "Mixcloud";
    accentColour = juce::Colour (0xff284450);
    logo = serviceImage (name, accentColour, 180, 104);
    secondImage = serviceImage (name, accentColour, 24, 24);
    thirdImage = serviceImage (name, accentColour, 64, 64);
    clientId = settingOf (settings, settingKeys::mixcloudClientId);
    clientSecret = settingOf (settings, settingKeys::mixcloudClientSecret);
    webHost = settingOf (settings, settingKeys::mixcloudWebHost, "https://www.mixcloud.com");
    apiHost = settingOf (settings, settingKeys::mixcloudApiHost, "https://api.mixcloud.com");
    siteHost = settingOf (settings, settingKeys::mixcloudSiteHost, "https://www.mixcloud.com");
    relay = settingOf (settings, settingKeys::authRelay);
    // The relay names the program from the redirect address itself; the state of the
    // authorisation page is the login's own (see openAuthorizationPage).
    redirectURI = relay + "/mixcloud/?" + stateTextOf (identity);
    authorizeURL = webHost + "/oauth/authorize";
    tokenURL = webHost + "/oauth/access_token?";
    buildLookAndFeels();
}

bool MixcloudServiceInfos::hasCredentials() const
{
    // The relay counts as a credential because redirectURI is built from it.
    return clientId.isNotEmpty() && clientSecret.isNotEmpty() && relay.isNotEmpty();
}

// The result is never null: without a token, or when the answer is no JSON object, the caller gets
// a UserInfo that was not filled in.
std::unique_ptr<UserInfo> MixcloudServiceInfos::fetchUserInfo (AuthInfo& token) const
{
    auto info = std::make_unique<UserInfo>();
    auto accessToken = token.getToken (true);
    if (accessToken.isEmpty())
        return info;

    // The token goes in a header: an address ends up in logs and proxies.
    RequestURL url (apiHost + "/me/");
    auto answer = requestJSON (url, "Authorization: Bearer " + accessToken, {}, false, false);
    if (! answer.isObject())
        return info;
    info->id = answer["username"].toString();
    info->name = answer["username"].toString();
    auto pictures = answer["pictures"];
    if (pictures.isObject())
        info->avatarURL = pictures["medium"].toString();
    return info;
}

MixcloudAuthToken::MixcloudAuthToken (const ServiceInfos& serviceInfos, const juce::String& savedText) : AuthInfo (serviceInfos)
{
    // With no saved text the token stays empty and needsLogin() is true.
    if (savedText.isNotEmpty())
        restoreState (savedText);
    getToken (true);
    notifyListeners();
}

MixcloudAuthToken::~MixcloudAuthToken()
{
    // Stopped here and not later, so that the thread cannot run into an object whose Mixcloud part
    // is already destroyed.
    stopTokenThread();
}

bool MixcloudAuthToken::logout()
{
    // Logging out means storing an empty token, after which needsLogin() is true.
    setToken ({}, true);
    return true;
}

juce::String MixcloudAuthToken::saveState() const
{
    juce::PropertySet values;
    {
        // The lock covers only the copy of the token; the XML is written after it is released.
        const juce::ScopedLock guard (lock);
        values.setValue ("access_token", accessToken);
    }
    return writeTokenText (values, "MixcloudAuth");
}

void MixcloudAuthToken::restoreState (const juce::String& text)
{
    juce::PropertySet values;
    // Text that is empty, unreadable or saved under another root name leaves the current token as
    // it is.
    if (! readTokenText (text, "MixcloudAuth", values))
        return;
    // The flag is false because the next line fetches the user details itself.
    setToken (values.getValue ("access_token"), false);
    refreshUserInfo();
}

void MixcloudAuthToken::openAuthorizationPage()
{
    // A state and a PKCE challenge of our own, so that a code handed to the program by
    // another one is refused and a code taken elsewhere cannot be exchanged.
    openInBrowser (beginAuthorizationPage (getInfos(), {}));
}

void MixcloudAuthToken::exchangeCode (const juce::String& code)
{
    auto answer = requestCodeExchange (getInfos(), code);
    // An answer without "access_token" reads as an empty string, so a failed exchange replaces an
    // earlier token with an empty one.
    setToken (answer["access_token"].toString(), false);
    refreshUserInfo();
    notifyListeners();
}

// The flag has no effect, as there is no refresh token to renew with.
juce::String MixcloudAuthToken::getToken (bool)
{
    const juce::ScopedLock guard (lock);
    return accessToken;
}

void MixcloudAuthToken::setToken (const juce::String& token, bool refreshUserDetails)
{
    replaceAccessToken (token, refreshUserDetails);
}

bool MixcloudAuthToken::needsLogin() const
{
    const juce::ScopedLock guard (lock);
    return accessToken.isEmpty();
}
} // namespace remote_media
