#pragma once

#include "foundation/core/Singleton.h"
#include "framework/settings/SettingsProvider.h"

#include <juce_core/juce_core.h>

namespace remote_media
{
/** The setting keys that keep each service's stored authorisation between runs: the
    text its authorisation object writes for itself, "" when the user is not logged in. */
enum TokenKey : int
{
    youtubeTokenKey = (int) 0xFF050000,
    driveTokenKey = (int) 0xFF050001,
    soundcloudTokenKey = (int) 0xFF050002,
    mixcloudTokenKey = (int) 0xFF050003,
    dropboxTokenKey = (int) 0xFF050004,
    dailymotionTokenKey = (int) 0xFF050005,
    deezerTokenKey = (int) 0xFF050006,
    beatsmusicTokenKey = (int) 0xFF050007,
    facebookTokenKey = (int) 0xFF050008,
    spotifyTokenKey = (int) 0xFF050009,
    spotifyLegacyTokenKey = (int) 0xFF05000A,
    rdioTokenKey = (int) 0xFF05000B
};

constexpr int firstTokenKey = youtubeTokenKey;
constexpr int tokenKeyCount = 12;

/** Declares the twelve token keys, each a string defaulting to "". The keys get no
    editor: tokens are secrets, so no preference page may show them. */
class RemoteMediaSettingsProvider : public settings::SettingsProvider
{
public:
    int getNumKeys() const override;
    void getKeys (juce::Array<int>& keys) const override;
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override;

    /** The key's name in the settings file, or empty for an id that is no token key. */
    static juce::String getKeyName (int key);
};

/** Declares the token keys once per process with the program's settings manager. Made
    by the program's settings-providers hook during start-up (message thread) and deleted
    by the services' shutdown before the service manager. Without a program or its
    settings nothing is declared. */
class RemoteSettings : public core::Singleton<RemoteSettings>
{
public:
    ~RemoteSettings();

private:
    friend class core::Singleton<RemoteSettings>;
    RemoteSettings();

    JUCE_DECLARE_NON_COPYABLE (RemoteSettings)
};

/** The stored text of a token key; "" when it was never written, is not declared yet,
    or there is no settings manager. Any thread (the settings lock). */
juce::String readToken (int keyId);

/** Stores `text` under a token key at once: the settings listeners on the message thread
    are told before it returns. Nothing happens without a settings manager or for an
    undeclared key. Any thread (the settings lock). */
void writeToken (int keyId, const juce::String& text);
} // namespace remote_media
