#pragma once

#include "online/ui/AccentLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace remote_media
{
class AuthInfo;

/** The logged-in user's details, as a service's user request answers them. */
struct UserInfo
{
    juce::String id;
    juce::String name;
    juce::String avatarURL;
    juce::NamedValueSet properties;
};

/** A service's endpoint record: its name, images and colours with their look-and-feels,
    the client credentials from the online-service settings table, and the addresses and
    values of its OAuth 2 flow. Built on the message thread by its service; read from any
    thread afterwards (it does not change). */
class ServiceInfos
{
public:
    ServiceInfos() = default;
    virtual ~ServiceInfos();

    /** The logged-in user's details, asked with the token's access token; a record with
        empty members when there is no token or no answer. Blocks; any thread. */
    virtual std::unique_ptr<UserInfo> fetchUserInfo (AuthInfo& token) const = 0;

    /** Whether the deployment gave this service its client id (and secret where it has
        one); a service without them cannot log in and is offered as unavailable. */
    virtual bool hasCredentials() const;

    /** Builds the two look-and-feels from the colours; the constructors of the members
        call it once their colours are set. */
    void buildLookAndFeels();

    juce::String name;
    juce::Image logo, secondImage, thirdImage;
    std::unique_ptr<AccentLookAndFeel> accentLookAndFeel;
    std::unique_ptr<StrongAccentLookAndFeel> strongAccentLookAndFeel;
    juce::Colour accentColour;
    juce::Colour secondColour { 0xff555555 };
    juce::String clientId, clientSecret;
    juce::String redirectURI;
    juce::String responseType;
    juce::String scope;
    juce::String state;
    juce::String authorizeURL, tokenURL;
    juce::String extraAddress;
    juce::String revokeURL;

    JUCE_DECLARE_NON_COPYABLE (ServiceInfos)
};
} // namespace remote_media
