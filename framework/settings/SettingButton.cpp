/*
 * Keeps a button's toggle state equal to a comparison with the manager's value: a click only
 * writes the value, and the manager's callback then redraws the state.
 */
#include "framework/settings/SettingButton.h"

namespace settings
{
SettingButton::SettingButton (SettingsManager& m, int k, juce::uint8 v, const juce::String& name)
    : juce::TextButton (name, name), key (k), value (v), manager (m)
{
    manager.addListener (this);
    showToggleState();
}

SettingButton::~SettingButton()
{
    manager.removeListener (this);
}

void SettingButton::clicked()
{
    if (appliesOnClick())
        manager.setValue (key, PropertyValue ((int) value));
}

void SettingButton::settingChanged (SettingsManager*, int changedKey)
{
    if (changedKey == key)
        showToggleState();
}

void SettingButton::showToggleState()
{
    // Sending a notification would run clicked() and write the setting again.
    setToggleState (manager.getValue (key).getInt() == (int) value, juce::dontSendNotification);
}

void SettingButton::languageChanged (pelmora::Localisation&)
{
    // The name stays untranslated, so it remains the lookup key after several language changes.
    setButtonText (juce::translate (getName()));
}
} // namespace settings
