/*
 * Describes the program's own settings: which keys there are, and under what name and with what
 * default each is declared. The window defaults come from the window record and the version text
 * from the program's version, while the other defaults are fixed here.
 */
#include "framework/program/ProgramSettingsProvider.h"

#include "framework/settings/CustomValues.h"
#include "framework/settings/SettingsRegistrar.h"

namespace program
{
ProgramSettingsProvider::ProgramSettingsProvider (const WindowRecord& w, const Version& v) : window (w), version (v) {}

void ProgramSettingsProvider::getKeys (juce::Array<int>& keys) const
{
    // The keys run from 0 up to, but not including, numKeys; a key added to that range also needs
    // a case in declareKey, or it is listed without ever being declared.
    for (int key = 0; key < numKeys; ++key)
        keys.add (key);
}

void ProgramSettingsProvider::declareKey (int key, settings::SettingsRegistrar& registrar) const
{
    using settings::PropertyValue;
    switch (key)
    {
        case mainWindowKioskMode: registrar.declare ("mainWindowKioskMode", PropertyValue (false)); break;
        case mainWindowMaximized: registrar.declare ("mainWindowMaximized", PropertyValue (window.maximised)); break;
        case mainWindowPosition:
            registrar.declare ("mainWindowPosition",
                               PropertyValue (settings::IntPairPropertyValue (window.defaultX, window.defaultY)));
            break;
        case mainWindowSize:
            registrar.declare ("mainWindowSize",
                               PropertyValue (settings::IntPairPropertyValue (window.defaultWidth, window.defaultHeight)));
            break;
        case forgottenUpdatesVersion:
            registrar.declare ("forgottenUpdatesVersion", PropertyValue (settings::StringArrayPropertyValue()));
            break;
        case programVersion: registrar.declare ("programVersion", PropertyValue (version.toString (false, false))); break;
        // Starts at 0 because the start-up adds one after loading, so a first counted launch
        // stores 1.
        case launchCount: registrar.declare ("launchCount", PropertyValue (0)); break;
        case forgottenRatingRequest: registrar.declare ("forgottenRatingRequest", PropertyValue (false)); break;
        // A key outside this set declares nothing.
        default: break;
    }
}
} // namespace program
