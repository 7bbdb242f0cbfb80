#pragma once

#include "framework/program/FeatureSwitches.h"
#include "framework/settings/PropertyEditors.h"
#include "framework/settings/PropertyPage.h"
#include "framework/settings/SettingsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quelbrane_engine
{
/** The "General" preferences page: one row of label and control for each performance
    option of the engine settings this build has (exclusive play, one-shot retrigger,
    tooltips, host sync or the Link button, the master clock's beat count, the ADSR grid
    snap, the finger-drumming record mode, the metronome sound, focusing a pad on play).

    Every control is bound to the settings manager's own current value of its key: an edit
    reaches the manager's listeners at once, and a value set elsewhere while the page is
    open shows on it at once. The page itself listens to nothing.

    Rows absent in a build (host sync outside the plug-in build, the Link button in it, the
    ADSR snap in the video edition, finger drumming without the drumming switch) are not
    made, and the rows below them move up. The manager must outlive the page.
    Message thread only. */
class GeneralSettingsComponent : public juce::Component
{
public:
    GeneralSettingsComponent (settings::SettingsManager& manager, const program::FeatureSwitches& switches);

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int rowSpacing = 50;

private:
    /** A row's label and its control; both null when the build has no such row. */
    struct Row
    {
        std::unique_ptr<settings::SettingsLabel> label;
        std::unique_ptr<juce::Component> control;
        bool isToggle = false;

        bool exists() const noexcept { return label != nullptr && control != nullptr; }
    };

    void addToggleRow (Row& row, const juce::String& text, settings::PropertyValue* value);
    void addListRow (Row& row, const juce::String& text, const juce::StringArray& choices,
                     settings::PropertyValue* value);
    void addRow (Row& row, const juce::String& text, juce::Component* control, bool isToggle);

    const settings::BoolPropertyEditor toggleEditor { {}, false, false };

    // The manager's current values (it owns them); null for a key it does not have.
    settings::PropertyValue* exclusiveColumnMode;
    settings::PropertyValue* oneShotRetriggerMode;
    settings::PropertyValue* showTooltips;
    settings::PropertyValue* masterClockNumBeats;
    settings::PropertyValue* syncWithHost;
    settings::PropertyValue* displayAbletonLinkButton;
    settings::PropertyValue* adsrEditSnap;
    settings::PropertyValue* drumPadRecordingMode;
    settings::PropertyValue* metronomeSound;
    settings::PropertyValue* focusPadOnPlay;

    Row exclusivePlay, oneShotRetrigger, tooltips, hostSync, abletonLink, masterClockBeats, adsrSnap,
        fingerDrummingRecordMode, metronome, focusPad;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralSettingsComponent)
};

/** The "General" settings group: its page is a `GeneralSettingsComponent` for the build's
    switches. Owned by the settings manager it edits; the program's settings-group hook
    adds it right after the engine settings are declared. Message thread only. */
class GeneralSettings : public settings::SettingsGroup
{
public:
    GeneralSettings (settings::SettingsManager& manager, const program::FeatureSwitches& switches);

    /** A new page, owned by the caller. */
    juce::Component* createComponent() override;

private:
    settings::SettingsManager& manager;
    const program::FeatureSwitches switches;
};
} // namespace quelbrane_engine
