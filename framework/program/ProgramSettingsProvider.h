#pragma once

#include "framework/program/Version.h"
#include "framework/program/WindowRecord.h"
#include "framework/settings/SettingsProvider.h"

namespace program
{
/** The program's own setting keys 0 to 7: the main window's state, forgotten
    update versions, the version that last ran, the launch count and a
    remembered rating answer. All are internal and stored, with the default editor. */
class ProgramSettingsProvider : public settings::SettingsProvider
{
public:
    enum Keys
    {
        mainWindowKioskMode = 0,
        mainWindowMaximized,
        mainWindowPosition,
        mainWindowSize,
        forgottenUpdatesVersion,
        programVersion,
        launchCount,
        forgottenRatingRequest,
        numKeys
    };

    /** `window` gives the window defaults and must outlive the provider;
        `version` is the running program's. */
    ProgramSettingsProvider (const WindowRecord& window, const Version& version);

    int getNumKeys() const override { return numKeys; }
    void getKeys (juce::Array<int>& keys) const override;
    void declareKey (int key, settings::SettingsRegistrar& registrar) const override;

private:
    const WindowRecord& window;
    Version version;
};
} // namespace program
