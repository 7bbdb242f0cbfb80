/*
 * Lays out up to three combo boxes that edit the autopilot's settings in place. The group reads
 * the session's lists when it makes a page, the page looks up the manager's value for each key,
 * and `addRow` ties a list editor to that value. A key the manager lacks leaves its row without
 * components, which the layout then passes over.
 */
#include "shell/AutopilotSettings.h"

#include "engine/session/Session.h"
#include "framework/settings/PropertyEditors.h"
#include "shell/EngineSettingsKeys.h"

namespace quelbrane_engine
{
AutopilotChoices AutopilotChoices::of (const Session* session)
{
    if (session == nullptr)
        return {};
    return { session->getAutopilotModelNames(), session->getAutopilotAdvanceChoices() };
}

//==============================================================================
namespace autopilot_page
{
// The pointer leads to the entry's own value, not to a copy, so what the combo box sets is set in
// the manager.
settings::PropertyValue* valueOf (settings::SettingsManager& manager, int key)
{
    auto* entry = manager.getEntry (key);
    return entry != nullptr ? &entry->getCurrentValue() : nullptr;
}
} // namespace autopilot_page

AutopilotSettingsComponent::AutopilotSettingsComponent (settings::SettingsManager& manager,
                                                        const AutopilotChoices& choices, bool videoEdition)
    : pattern (autopilot_page::valueOf (manager, engine_settings::autopilotPattern)),
      advanceSpeed (autopilot_page::valueOf (manager, engine_settings::autopilotAdvanceSpeed)),
      maxPlayingPads (autopilot_page::valueOf (manager, engine_settings::autopilotMaxPlayingPads))
{
    setOpaque (true);
    addRow (advanceSpeedRow, "Autopilot advance speed", advanceSpeedTexts (choices.advanceBeats), advanceSpeed);
    addRow (maxPlayingPadsRow, "Autopilot max playing pads", maxPlayingPadsTexts (videoEdition), maxPlayingPads);
    addRow (patternRow, "Autopilot pattern", choices.patternNames, pattern);
}

juce::StringArray AutopilotSettingsComponent::advanceSpeedTexts (const juce::Array<int>& beats)
{
    juce::StringArray texts;
    // One text for each step in the given order, so a chosen index is also the index in `beats`.
    for (const auto step : beats)
        texts.add (juce::String (step) + " beats");
    return texts;
}

juce::StringArray AutopilotSettingsComponent::maxPlayingPadsTexts (bool videoEdition)
{
    juce::StringArray texts;
    const int most = videoEdition ? 8 : 10;
    for (int pads = 1; pads <= most; ++pads)
        texts.add (juce::String (pads));
    return texts;
}

void AutopilotSettingsComponent::addRow (Row& row, const juce::String& text, const juce::StringArray& choices,
                                         settings::PropertyValue* value)
{
    if (value == nullptr)
        return;
    row.label = std::make_unique<settings::SettingsLabel> (text);
    // The list editor is a temporary: only the component it creates stays, owned by the row.
    row.comboBox.reset (settings::ListPropertyEditor (choices).createComponent (*value));
    addAndMakeVisible (*row.label);
    addAndMakeVisible (*row.comboBox);
}

void AutopilotSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (237, 237, 237));
}

void AutopilotSettingsComponent::resized()
{
    const int width = getWidth();
    int i = 0;
    for (auto* row : { &patternRow, &advanceSpeedRow, &maxPlayingPadsRow })
    {
        if (row->label != nullptr)
        {
            // At a width of 400 the first label spans x 10 to 200 at y 10, and its box x 280 to
            // 390 at y 15, which centres 30 pixels in the label's 40. The next row is 50 lower.
            row->label->setBounds (10, 10 + 50 * i, (width - 20) / 2, 40);
            row->comboBox->setBounds (width - 120, 15 + 50 * i, 110, 30);
        }
        // Counted for a missing row too, so the others keep their places and a gap shows.
        ++i;
    }
}

//==============================================================================
AutopilotSettings::AutopilotSettings (settings::SettingsManager& settingsManager,
                                      const program::FeatureSwitches& switches)
    : settings::SettingsGroup ("Autopilot"), manager (settingsManager), videoEdition (switches.Stelloview)
{
}

juce::Component* AutopilotSettings::createComponent()
{
    return new AutopilotSettingsComponent (manager, AutopilotChoices::of (Session::getInstance()), videoEdition);
}
} // namespace quelbrane_engine
