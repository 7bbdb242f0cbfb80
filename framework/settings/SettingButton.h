#pragma once

#include "framework/localisation/Localisation.h"
#include "framework/settings/SettingsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace settings
{
/** A text button that stands for one int value of a setting: it is toggled on
    exactly while the setting holds that value, whoever set it, and a click sets
    it. Its text follows the interface language. Message thread only; the
    manager must outlive the button.

        page.addAndMakeVisible (manager.createSettingButton (qualityKey, 3, "High"));
*/
class SettingButton : public juce::TextButton, public SettingsListener, public pelmora::LocalisationListener
{
public:
    SettingButton (SettingsManager& manager, int key, juce::uint8 value, const juce::String& name);
    ~SettingButton() override;

    /** Whether a click writes the button's value; true here. */
    virtual bool appliesOnClick() const { return true; }

    void settingChanged (SettingsManager* manager, int key) override;
    void languageChanged (pelmora::Localisation&) override;

    int getKey() const noexcept { return key; }
    juce::uint8 getValue() const noexcept { return value; }

protected:
    void clicked() override;

private:
    void showToggleState();

    int key;
    juce::uint8 value;
    SettingsManager& manager;
};
} // namespace settings
