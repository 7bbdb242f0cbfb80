#pragma once

#include "framework/program/FeatureSwitches.h"
#include "framework/settings/PropertyPage.h"
#include "framework/settings/SettingsManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quelbrane_engine
{
class Session;

/** What the autopilot offers to choose from: its patterns' names in its own order and
    its step lengths in beats. A plain value. */
struct AutopilotChoices
{
    juce::StringArray patternNames;
    juce::Array<int> advanceBeats;

    /** The session's autopilot's lists; both empty without a session or an autopilot.
        Message thread. */
    static AutopilotChoices of (const Session* session);
};

/** The "Autopilot" preferences page of the video edition: three combo boxes choosing the
    autopilot's pattern, its advance speed and the largest number of pads it plays at once.
    Each is bound to the settings manager's own current value of its key, which holds the
    chosen index; the session's autopilot hears the change as a settings listener.

    The most playing pads offered are "1" to "8" in the video edition (its grid has eight
    rows) and "1" to "10" otherwise. The manager must outlive the page. Message thread only. */
class AutopilotSettingsComponent : public juce::Component
{
public:
    AutopilotSettingsComponent (settings::SettingsManager& manager, const AutopilotChoices& choices, bool videoEdition);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Each advance step written as its whole number of beats, "8 beats". */
    static juce::StringArray advanceSpeedTexts (const juce::Array<int>& beats);
    /** "1" to "8" in the video edition, "1" to "10" otherwise. */
    static juce::StringArray maxPlayingPadsTexts (bool videoEdition);

private:
    struct Row
    {
        std::unique_ptr<juce::Component> comboBox;
        std::unique_ptr<settings::SettingsLabel> label;
    };

    void addRow (Row& row, const juce::String& text, const juce::StringArray& choices,
                 settings::PropertyValue* value);

    // The manager's current values (it owns them); null for a key it does not have.
    settings::PropertyValue* pattern;
    settings::PropertyValue* advanceSpeed;
    settings::PropertyValue* maxPlayingPads;

    Row patternRow, advanceSpeedRow, maxPlayingPadsRow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutopilotSettingsComponent)
};

/** The "Autopilot" settings group, registered in the video edition only. Its page asks
    the process-wide session for the autopilot's lists when it is made. Owned by the
    settings manager it edits. Message thread only. */
class AutopilotSettings : public settings::SettingsGroup
{
public:
    AutopilotSettings (settings::SettingsManager& manager, const program::FeatureSwitches& switches);

    /** A new page, owned by the caller. */
    juce::Component* createComponent() override;

private:
    settings::SettingsManager& manager;
    const bool videoEdition;
};
} // namespace quelbrane_engine
