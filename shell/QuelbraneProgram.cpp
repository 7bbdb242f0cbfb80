#include "shell/QuelbraneProgram.h"

#include "shell/KeyboardStartup.h"
#include "shell/QuelbraneSettingsProvider.h"

#include "effects/fx/TweakSheets.h"
#include "framework/settings/SettingsFile.h"
#include "skin/core/ColourIdRegistry.h"
#include "skin/widgets/ColourIdProviders.h"

namespace quelbrane_shell
{
QuelbraneProgram::QuelbraneProgram()
    : Program ("Quelbrane", "Quelbrane", "quelbrane", {}, program::Version (2, 0, 3, "Release"), juce::URL(), juce::URL())
{
    getWindowRecord().backgroundColour = 0xff1d2126;
}

QuelbraneProgram::~QuelbraneProgram() = default;

juce::File QuelbraneProgram::getDataFolder()
{
    return Program::getDataFolder().getChildFile (getName());
}

int QuelbraneProgram::runWithOptions (trelm::Properties&, trelm::Values&)
{
    return runApplication (0);
}

juce::Component* QuelbraneProgram::createMainComponent (kelt::KioskModeController&, kelt::Window&)
{
    return new juce::Component ("Quelbrane");
}

void QuelbraneProgram::registerSettingsGroups()
{
    // The manager keeps what the provider declares; the provider is not needed afterwards.
    if (auto* settings = getSettings())
    {
        quelbrane_engine::QuelbraneSettingsProvider engineKeys (0);
        settings->addProvider (engineKeys);
    }
}

void QuelbraneProgram::afterSettingsLoaded()
{
    // Look-and-feel documents of skins name the colours of JUCE's widgets.
    sorvane::registerColourIdProviders (sorvane::ColourIdRegistry::getInstance());

    // The effects sit below the program object, so they are told where user presets live.
    fx::setProgramDataFolder (getDataFolder());

    // Before the main window: it listens to the keyboard mapping it finds in the centre.
    if (auto* centre = getControlCenter())
        keyboard = std::make_unique<KeyboardStartup> (*centre, getAliasTranslator(), getSettings(), getProgramFolder(),
                                                      getInterfaceLanguageCode());
}

void QuelbraneProgram::shutdownProgram()
{
    // The window has gone and the control centre is still there.
    keyboard.reset();
    fx::setProgramDataFolder ({});
}

juce::String QuelbraneProgram::getInterfaceLanguageCode()
{
    return KeyboardStartup::getInterfaceLanguageCode();
}
} // namespace quelbrane_shell
