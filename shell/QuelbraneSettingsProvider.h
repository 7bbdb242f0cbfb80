#pragma once

#include "framework/program/FeatureSwitches.h"
#include "framework/settings/SettingsProvider.h"
#include "shell/EngineSettingsKeys.h"

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** Declares the program's 55 engine settings (`engine_settings`, 0xFF020000 to
    0xFF020036) on the settings manager: for each its stored name, kind, default and,
    for a key shown on a generic settings page, its description (the row's tooltip),
    page, section, editor and row height. Every engine key is loaded and saved.

    What the build is changes some declarations: the plug-in build stores the MIDI
    set-ups as "vst_midiControllerMapping0".."7" (so the two builds never read each
    other's) and shows "Sync with Host"; the screen-sharing switch shows "Spout output";
    the video edition shows the picture-control keys.

    The program's settings-group hook makes one and adds it to the settings manager
    before the settings groups; the manager copies what it declares, so the provider
    need not outlive the registration.

        quelbrane_engine::QuelbraneSettingsProvider provider (getProductVariant());
        getSettings()->addProvider (provider);

    Message thread (like every provider registration).
*/
class QuelbraneSettingsProvider : public settings::SettingsProvider
{
public:
    /** The running program's switches and user folder (its company's folder in the
        music folder when the program names none); the process-wide switches and the
        music folder when no program exists. */
    explicit QuelbraneSettingsProvider (int productVariant);
    /** `userFolder` is where "recBasePath" puts its "Recordings" folder by default. */
    QuelbraneSettingsProvider (int productVariant, const program::FeatureSwitches& switches, const juce::File& userFolder);

    int getNumKeys() const override { return engine_settings::numKeys; }
    void getKeys (juce::Array<int>& keys) const override;
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override;

    int getProductVariant() const noexcept { return productVariant; }

    /** The folder of the program's recordings by default: "Recordings" in the user folder. */
    static juce::File getDefaultRecordingsFolder (const juce::File& userFolder);

private:
    void declareVideoKey (int key, settings::SettingsRegistrar& registrar) const;

    int productVariant;
    bool pluginBuild, videoEdition, screenSharing;
    juce::File userFolder;
};
} // namespace quelbrane_engine
