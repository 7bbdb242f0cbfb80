/*
 * Registers the token keys with the program's settings manager and reads and writes the stored
 * texts through it. The manager is looked up at each call, so the functions here do nothing, or
 * return an empty string, while there is none.
 */
#include "online/auth/RemoteSettings.h"

#include "framework/program/Program.h"
#include "framework/settings/SettingsFile.h"

namespace remote_media
{
namespace
{
// The order must match TokenKey, since a key's distance from firstTokenKey is the index here:
// 0xFF050003 gives 3, "MixcloudAuthToken". A new key needs an entry in both places and a higher
// tokenKeyCount.
const char* const tokenKeyNames[tokenKeyCount] = {
    "YoutubeAuthToken",     "DriveAuthToken",  "SoundcloudAuthToken", "MixcloudAuthToken",
    "DropboxAuthToken",     "DailymotionAuthToken", "DeezerAuthToken", "BeatsmusicAuthToken",
    "FacebookAuthToken",    "SpotifyAuthToken", "SpotifyLegacyAuthToken", "RdioAuthToken",
};

settings::SettingsManager* programSettings()
{
    auto* program = program::Program::getInstance();
    return program != nullptr ? program->getSettings() : nullptr;
}
} // namespace

int RemoteMediaSettingsProvider::getNumKeys() const
{
    return tokenKeyCount;
}

void RemoteMediaSettingsProvider::getKeys (juce::Array<int>& keys) const
{
    // This relies on the key values following one another without gaps.
    for (int i = 0; i < tokenKeyCount; ++i)
        keys.add (firstTokenKey + i);
}

void RemoteMediaSettingsProvider::declareKey (int key, settings::SettingsRegistrar& registrar) const
{
    const auto name = getKeyName (key);
    if (name.isEmpty())
        return;
    // The full form with no editor: the short form would add the default editor, which
    // shows the value on the internal preference page.
    registrar.declare (name, settings::PropertyValue (juce::String()), {}, {}, nullptr, 0, {});
    registrar.setInternal (true);
}

juce::String RemoteMediaSettingsProvider::getKeyName (int key)
{
    // firstTokenKey is negative as an int, so subtracting it from a large positive key would
    // overflow 32 bits; 64 bits keep the range check correct for any key.
    const auto index = (juce::int64) key - (juce::int64) firstTokenKey;
    if (index < 0 || index >= tokenKeyCount)
        return {};
    return tokenKeyNames[index];
}

RemoteSettings::RemoteSettings()
{
    if (auto* manager = programSettings())
    {
        RemoteMediaSettingsProvider provider;
        manager->addProvider (provider);
    }
}

RemoteSettings::~RemoteSettings() = default;

juce::String readToken (int keyId)
{
    auto* manager = programSettings();
    return manager != nullptr ? manager->getValue (keyId).getString() : juce::String();
}

void writeToken (int keyId, const juce::String& text)
{
    if (auto* manager = programSettings())
        manager->setValue (keyId, settings::PropertyValue (text), false);
}
} // namespace remote_media
