/*
 * Builds the YouTube login record and carries a Google token through code login, saving,
 * restoring, refresh and revocation. `openAuthorizationPage` sends the user to the login page, and
 * the code that results goes through `exchangeCode` to `storeTokens`, which sets every value the
 * token keeps. The generation time and lifetime decide together whether the token is still good,
 * so they are put in place before anything that may refresh. The token values are shared under
 * `lock`, while requests to the service are made outside it.
 */
#include "online/auth/GoogleAuth.h"

#include "online/auth/AuthorizationPage.h"
#include "online/auth/SavedTokenText.h"
#include "online/auth/ServiceImages.h"
#include "online/net/HttpRequests.h"

namespace remote_media
{
// The client id and secret stay empty here; a derived record has to fill them before
// `hasCredentials` can be true.
GoogleServiceInfos::GoogleServiceInfos (const juce::StringPairArray& settings)
{
    clientEmail = settingOf (settings, settingKeys::youtubeClientEmail);
    clientCertURL = settingOf (settings, settingKeys::youtubeClientCertURL);
    accountHost = settingOf (settings, settingKeys::googleAccountHost, "https://accounts.google.com");
    apiHost = settingOf (settings, settingKeys::googleApiHost, "https://www.googleapis.com");
    relay = settingOf (settings, settingKeys::authRelay);
    authorizeURL = accountHost + "/o/oauth2/auth";
    tokenURL = accountHost + "/o/oauth2/token";
    revokeURL = accountHost + "/o/oauth2/revoke";
}

bool GoogleServiceInfos::hasCredentials() const
{
    // The relay counts as a credential because the redirect address is built on it: with an empty
    // relay, YouTube's would be just "/youtube/?", with no host.
    return clientId.isNotEmpty() && clientSecret.isNotEmpty() && relay.isNotEmpty();
}

// The base constructor has already read the relay and the API host, which the redirect and
// certificate addresses below are joined onto.
YoutubeServiceInfos::YoutubeServiceInfos (const juce::StringPairArray& settings, const ProgramIdentity& identity)
    : GoogleServiceInfos (settings)
{
    name = "Youtube";
    accentColour = juce::Colour (0xff4d8df1);
    logo = serviceImage (name, accentColour, 180, 104);
    secondImage = serviceImage (name, accentColour, 24, 24);
    thirdImage = serviceImage (name, accentColour, 64, 64);
    clientId = settingOf (settings, settingKeys::youtubeClientId);
    clientSecret = settingOf (settings, settingKeys::youtubeClientSecret);
    redirectURI = relay + "/youtube/?";
    webHost = settingOf (settings, settingKeys::youtubeWebHost, "https://www.youtube.com");
    feedHost = settingOf (settings, settingKeys::youtubeFeedHost, "https://gdata.youtube.com");
    scope = "https://www.googleapis.com/auth/youtube";
    state = stateTextOf (identity);
    providerCertURL = apiHost + "/oauth2/v1/certs";
    redirectURIs.add (relay + "/");
    buildLookAndFeels();
}

// Never returns null: a missing or out-of-date token, an error answer or an empty channel list all
// give an empty record. Since `needsLogin` also looks at the age, no request is sent with an
// expired token.
std::unique_ptr<UserInfo> YoutubeServiceInfos::fetchUserInfo (AuthInfo& token) const
{
    auto info = std::make_unique<UserInfo>();
    if (token.needsLogin())
        return info;

    auto url = RequestURL (apiHost + "/youtube/v3/channels").withParameter ("part", "id,snippet").withParameter ("mine", "true");
    auto answer = requestJSON (url, "Authorization: Bearer " + token.getToken (false), "application/json", false, false);
    // Points into `answer`, so it is valid only while `answer` lives; it is null when "items" is
    // missing or not an array.
    auto* items = answer["items"].getArray();
    if (static_cast<bool> (answer["error"]) || items == nullptr || items->isEmpty())
        return info;
    auto snippet = items->getReference (0)["snippet"];
    info->id = info->name = snippet["title"].toString();
    info->avatarURL = snippet["thumbnails"]["default"]["url"].toString();
    return info;
}

GoogleAuthToken::GoogleAuthToken (const ServiceInfos& serviceInfos, const juce::String& savedText)
    : RefreshingAuthToken (serviceInfos)
{
    if (savedText.isNotEmpty())
        restoreState (savedText);
    getToken (true);
    notifyListeners();
}

GoogleAuthToken::~GoogleAuthToken()
{
    // Stopped here, not left to a base destructor: by then `tokenType` would be destroyed and a
    // virtual call would no longer reach this class's `takeRefreshAnswer`.
    stopTokenThread();
}

juce::String GoogleAuthToken::getTokenType() const
{
    const juce::ScopedLock guard (lock);
    return tokenType;
}

bool GoogleAuthToken::logout()
{
    // Comes first because the request needs the access token, which `revoke` drops afterwards. It
    // also stays outside the lock, so other threads reading the token do not wait for the network.
    revoke();
    {
        const juce::ScopedLock guard (lock);
        tokenType = {};
        dropRefreshToken();
    }
    notifyListeners();
    return true;
}

void GoogleAuthToken::revoke()
{
    // The token goes in the form body of a POST, never in the address.
    auto url = RequestURL (getInfos().revokeURL).withParameter ("token", getToken (false));
    // The answer is ignored: the token is dropped here even if the service could not be reached,
    // and `logout` still returns true.
    readText (url, true);
    dropAccessToken();
}

juce::String GoogleAuthToken::saveState() const
{
    juce::PropertySet values;
    {
        // One hold of the lock covers all the values, so the saved text cannot mix the access
        // token of one login with the refresh values of another. The text is written after the
        // lock is released.
        const juce::ScopedLock guard (lock);
        values.setValue ("access_token", accessToken);
        values.setValue ("token_type", tokenType);
        writeRefreshValues (values);
    }
    return writeTokenText (values, "GoogleAuth");
}

// Text that cannot be read changes nothing.
void GoogleAuthToken::restoreState (const juce::String& text)
{
    juce::PropertySet values;
    if (! readTokenText (text, "GoogleAuth", values))
        return;
    setToken (values.getValue ("access_token"), false);
    {
        const juce::ScopedLock guard (lock);
        tokenType = values.getValue ("token_type");
    }
    readRefreshValues (values);
    // Runs after the refresh values are back, since the age check depends on them, and before the
    // user details are asked for, so that these can use a renewed token.
    refreshIfOutOfDate();
    refreshUserInfo();
    notifyListeners();
}

void GoogleAuthToken::openAuthorizationPage()
{
    auto& infos = getInfos();
    // Google's state comes before the scope; the last parameter's name and value each end
    // in one blank, as the service was always sent them.
    openInBrowser (beginAuthorizationPage (
        infos, { { "response_type", "code" } },
        { { "scope", infos.scope }, { "access_type", "offline" }, { "approval_prompt ", "force " } }));
}

void GoogleAuthToken::exchangeCode (const juce::String& code)
{
    auto answer = requestCodeExchange (getInfos(), code);
    storeTokens (answer["refresh_token"].toString(), answer["expires_in"].toString(), answer["token_type"].toString(),
                 answer["access_token"].toString());
}

// All four arguments are strings, so the compiler will not notice two of them swapped; the order
// differs from that of the Dailymotion token's method.
void GoogleAuthToken::storeTokens (const juce::String& refresh, const juce::String& expires, const juce::String& type,
                                   const juce::String& access)
{
    // Renewed before the token is used: measured from a login two hours old, a new token with a
    // lifetime of 3600 would have an age of 7200 and seem expired.
    setGenerationTime (juce::Time::getCurrentTime());
    setToken (access, false);
    {
        const juce::ScopedLock guard (lock);
        tokenType = type;
        refreshToken = refresh;
    }
    setExpiresIn (expires);
    // Allowed to refresh, so it comes only after the refresh token and the lifetime are stored.
    getToken (true);
    refreshUserInfo();
    notifyListeners();
}

bool GoogleAuthToken::needsLogin() const
{
    const juce::ScopedLock guard (lock);
    // With a lifetime of 3600, the answer turns true once the age passes 3600 seconds, even if a
    // refresh token is held.
    return accessToken.isEmpty() || (juce::Time::getCurrentTime() - generationTime).inSeconds() > expiresIn;
}

void GoogleAuthToken::takeRefreshAnswer (const juce::var&)
{
    // Google's refresh answer is taken for its access token and lifetime only: the refresh
    // token and the type from the code exchange stay.
}
} // namespace remote_media
