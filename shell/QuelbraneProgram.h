#pragma once

#include "framework/program/Program.h"

#include <memory>

namespace quelbrane_shell
{
class KeyboardStartup;

/** The standalone instrument. Its window stays empty until the instrument's
    editor exists; everything else (command line, settings, control centre,
    window state, orderly shutdown) is the framework's. At engine start it makes
    the keyboard path (`KeyboardStartup`) and takes it down at shutdown, before
    the control centre goes. Message thread only, like the hooks. */
class QuelbraneProgram : public program::Program
{
public:
    QuelbraneProgram();
    ~QuelbraneProgram() override;

    // One folder per product under the company's.
    juce::File getDataFolder() override;

    int runWithOptions (trelm::Properties&, trelm::Values&) override;
    juce::Component* createMainComponent (kelt::KioskModeController&, kelt::Window&) override;
    /** Registers the engine settings, before the settings are loaded. */
    void registerSettingsGroups() override;
    void afterSettingsLoaded() override;
    void shutdownProgram() override;

    /** Null before engine start and after shutdown. */
    KeyboardStartup* getKeyboard() const noexcept { return keyboard.get(); }

protected:
    /** The language that chooses the first keyboard controller. */
    virtual juce::String getInterfaceLanguageCode();

private:
    std::unique_ptr<KeyboardStartup> keyboard;
};
} // namespace quelbrane_shell
