#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace remote_media
{
/** The keys of the online-service settings table (`juce::StringPairArray`, filled by the
    program) that the endpoint records read. Credentials and the relay default to the empty
    text; the hosts default to the services' public https hosts, and are settings so that a
    deployment (or a test) can point them elsewhere. */
namespace settingKeys
{
inline constexpr const char* soundcloudClientId = "SOUNDCLOUD_CLIENTID";
inline constexpr const char* soundcloudClientSecret = "SOUNDCLOUD_CLIENTSECRET";
inline constexpr const char* soundcloudWebHost = "SOUNDCLOUD_WEBHOST";
inline constexpr const char* soundcloudApiHost = "SOUNDCLOUD_APIHOST";
inline constexpr const char* youtubeClientId = "YOUTUBE_CLIENTID";
inline constexpr const char* youtubeClientSecret = "YOUTUBE_CLIENTSECRET";
inline constexpr const char* youtubeClientEmail = "YOUTUBE_CLIENTEMAIL";
inline constexpr const char* youtubeClientCertURL = "YOUTUBE_CLIENTCERTURL";
inline constexpr const char* googleAccountHost = "GOOGLE_ACCOUNTHOST";
inline constexpr const char* googleApiHost = "GOOGLE_APIHOST";
inline constexpr const char* soundcloudApi2Host = "SOUNDCLOUD_API2HOST"; // the second-version API (charts)
inline constexpr const char* youtubeWebHost = "YOUTUBE_WEBHOST";         // watch pages, video information
inline constexpr const char* youtubeFeedHost = "YOUTUBE_FEEDHOST";       // the page lookup's data feed
inline constexpr const char* mixcloudClientId = "MIXCLOUD_CLIENTID";
inline constexpr const char* mixcloudClientSecret = "MIXCLOUD_CLIENTSECRET";
inline constexpr const char* mixcloudWebHost = "MIXCLOUD_WEBHOST";
inline constexpr const char* mixcloudApiHost = "MIXCLOUD_APIHOST";
inline constexpr const char* mixcloudSiteHost = "MIXCLOUD_SITEHOST"; // the public pages the result links to
inline constexpr const char* dailymotionClientId = "DAILYMOTION_CLIENTID";
inline constexpr const char* dailymotionClientSecret = "DAILYMOTION_CLIENTSECRET";
inline constexpr const char* dailymotionApiHost = "DAILYMOTION_APIHOST";
inline constexpr const char* facebookClientId = "FACEBOOK_CLIENTID";
inline constexpr const char* facebookClientSecret = "FACEBOOK_CLIENTSECRET";
inline constexpr const char* facebookWebHost = "FACEBOOK_WEBHOST";
inline constexpr const char* facebookGraphHost = "FACEBOOK_GRAPHHOST";
inline constexpr const char* facebookSiteHost = "FACEBOOK_SITEHOST";
// The application's registration with Facebook: its Open Graph action and object types
// and the object's address. Deployment values; empty by default.
inline constexpr const char* facebookActionType = "FACEBOOK_ACTIONTYPE";
inline constexpr const char* facebookObjectType = "FACEBOOK_OBJECTTYPE";
inline constexpr const char* facebookObjectURL = "FACEBOOK_OBJECTURL";
/** The maker's authorisation relay: receives the redirect and hands the code over. */
inline constexpr const char* authRelay = "AUTH_RELAY";
} // namespace settingKeys

/** The value of `key` in the table, or `fallback` when the key is missing. A host value
    loses any trailing "/", so paths can be appended to it. */
juce::String settingOf (const juce::StringPairArray& settings, const char* key, const juce::String& fallback = {});

/** The program's identity as the authorisation page's state names it. */
struct ProgramIdentity
{
    juce::String applicationId, name;

    /** The process-wide program object's application id and name; empty texts when no
        program object exists (tests). */
    static ProgramIdentity current();
};

/** The state text of the authorisation pages: "applicationID=" + id +
    "&applicationFriendlyName=" + name. */
juce::String stateTextOf (const ProgramIdentity& identity);

/** Opens an authorisation page in the web browser. Tests replace the opener to capture
    the address instead of launching a browser; an empty function restores the browser.
    Message thread. */
void openInBrowser (const juce::URL& address);
void setBrowserOpener (std::function<void (const juce::URL&)> opener);
} // namespace remote_media
