#pragma once

#include "control/aliases/AliasTranslator.h"
#include "control/controllers/ControllerMapping.h"
#include "foundation/core/RefCounted.h"
#include "shell/EngineSettingsKeys.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace control
{
class ControlCenter;
class KeyboardControllerMapping;
} // namespace control

namespace settings
{
class SettingsManager;
}

namespace quelbrane_shell
{
/** The computer keyboard's way into the running program, made at engine start:
    the graph plug-in of the preset circuits, the eight keyboard presets, the two
    built-in keyboard controllers ("PC QWERTY", "PC AZERTY") in the keyboard
    controller list, and the program's keyboard controller mapping, registered
    with the control centre, whose pool the main window then hears.

    The mapping's controller is the one whose id the setting "keyboardControllerMapping"
    (`keyboardControllerMappingKey`) stores, or, with none stored, the one the
    interface language chooses (`chooseControllerPosition`). Every later change of
    controller (a choice made by hand) is stored there at once, so the next start
    restores it; the start's own choice is not stored.

    Destroying it takes all of that down in the reverse order; it must go before
    the control centre, and after the main window stopped listening to the pool.

        keyboard = std::make_unique<KeyboardStartup> (*getControlCenter(), getAliasTranslator(), getSettings(),
                                                      getProgramFolder(), KeyboardStartup::getInterfaceLanguageCode());

    Message thread only. */
class KeyboardStartup : private control::ControllerMappingListener
{
public:
    /** The engine setting that stores the chosen keyboard controller: a
        `settings::ControllerMappingPropertyValue` of which only the controller
        id is used (names empty, flags off; id 0: none chosen). The engine
        settings provider (`quelbrane_engine::QuelbraneSettingsProvider`)
        declares it; the program registers that before the settings are loaded. */
    static constexpr int keyboardControllerMappingKey = quelbrane_engine::engine_settings::keyboardControllerMapping;

    /** The centre, the translator when one is given and the settings when given
        outlive this object. Without a translator the mapping reads and writes
        control texts in the canonical address form only; without settings (or
        without the key registered) nothing is restored or stored.
        `programFolder` keys the graph plug-in; with no controller stored, a
        `languageCode` of "fr" chooses the second controller of the list. */
    KeyboardStartup (control::ControlCenter& centre, control::AliasTranslator* translator, settings::SettingsManager* settings,
                     const juce::File& programFolder, const juce::String& languageCode);
    ~KeyboardStartup() override;

    control::KeyboardControllerMapping& getMapping() const noexcept { return *mapping; }

    /** The controllers this start-up added to the keyboard controller list, in order. */
    const std::vector<core::Ref<control::Controller>>& getBuiltinControllers() const noexcept { return builtins; }

    /** The position in the keyboard controller list of the controller a new
        mapping starts with: the second for a French interface when there is
        one, else the first; -1 for an empty list. */
    static int chooseControllerPosition (const juce::String& languageCode, int numControllers);

    /** The code of the interface language ("en", "fr", ...): the one the
        localisation has chosen, else the user's locale; empty when neither is known. */
    static juce::String getInterfaceLanguageCode();

private:
    /** Reads and writes the canonical form only: the program has no aliases yet. */
    struct CanonicalTexts : control::AliasTranslator
    {
        bool textToAddress (const juce::String& text, control::ControlAddress& address) override;
        juce::String addressToText (const control::ControlAddress& address) override;
    };

    void addBuiltinController (const char* resourceName);
    /** The stored controller id; 0 when none is stored or the value is of another type. */
    uint32_t readStoredControllerId() const;
    /** A controller chosen after the start is stored as the setting. */
    void controllerChanged (control::ControllerMapping* changed, core::Ref<control::Controller> controller) override;

    control::ControlCenter& centre;
    settings::SettingsManager* const settings;
    CanonicalTexts canonicalTexts;
    // Shared by every preset the program makes (the MIDI presets will draw from it too).
    uint64_t lastPresetId = 0;
    std::vector<core::Ref<control::Controller>> builtins;
    core::Ref<control::KeyboardControllerMapping> mapping;

    JUCE_DECLARE_NON_COPYABLE (KeyboardStartup)
};
} // namespace quelbrane_shell
