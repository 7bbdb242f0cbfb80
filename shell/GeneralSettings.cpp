/*
 * Builds the "General" preferences page, one labelled control for each setting that the manager
 * knows and the build offers. The constructor first looks up every value, then adds rows according
 * to the feature switches; a setting without a value gets no row. Layout later walks all possible
 * rows in screen order and places those that exist, so a new row must be added both in the
 * constructor and in the layout list.
 */
#include "shell/GeneralSettings.h"

#include "shell/EngineSettingsKeys.h"

namespace quelbrane_engine
{
namespace general_page
{
// Gives null for a key without an entry, which the row builders take as "make no row". Otherwise
// the pointer leads to the manager's own value, not to a copy.
settings::PropertyValue* valueOf (settings::SettingsManager& manager, int key)
{
    auto* entry = manager.getEntry (key);
    return entry != nullptr ? &entry->getCurrentValue() : nullptr;
}

// The short list is the start of the long one, so "Grid" and "Column" keep positions 0 and 1 in
// both.
juce::StringArray exclusivePlayChoices (bool videoEdition)
{
    // The video edition plays whole grids or columns only.
    if (videoEdition)
        return { "Grid", "Column" };
    return { "Grid", "Column", "Line", "None" };
}

juce::StringArray adsrSnapChoices()
{
    // Gives five choices: "disabled" first, then "1/16 of a beat" up to "1/2 of a beat".
    juce::StringArray choices ("disabled");
    for (const auto* fraction : { "1/16", "1/8", "1/4", "1/2" })
        choices.add (juce::String (fraction) + " of a beat");
    return choices;
}
} // namespace general_page

GeneralSettingsComponent::GeneralSettingsComponent (settings::SettingsManager& manager,
                                                    const program::FeatureSwitches& switches)
    : exclusiveColumnMode (general_page::valueOf (manager, engine_settings::exclusiveColumnMode)),
      oneShotRetriggerMode (general_page::valueOf (manager, engine_settings::oneShotRetriggerMode)),
      showTooltips (general_page::valueOf (manager, engine_settings::showTooltips)),
      masterClockNumBeats (general_page::valueOf (manager, engine_settings::masterClockNumBeats)),
      syncWithHost (general_page::valueOf (manager, engine_settings::syncWithHost)),
      displayAbletonLinkButton (general_page::valueOf (manager, engine_settings::displayAbletonLinkButton)),
      adsrEditSnap (general_page::valueOf (manager, engine_settings::adsrEditSnap)),
      drumPadRecordingMode (general_page::valueOf (manager, engine_settings::drumPadRecordingMode)),
      metronomeSound (general_page::valueOf (manager, engine_settings::metronomeSound)),
      focusPadOnPlay (general_page::valueOf (manager, engine_settings::focusPadOnPlay))
{
    // An opaque component must cover its whole area itself, which `paint` does with its fill.
    setOpaque (true);

    const bool pluginBuild = switches.AudioPluginSpec;
    const bool videoEdition = switches.Stelloview;

    addListRow (exclusivePlay, "Exclusive play", general_page::exclusivePlayChoices (videoEdition),
                exclusiveColumnMode);
    addToggleRow (oneShotRetrigger, "One shot retrigger", oneShotRetriggerMode);
    addToggleRow (tooltips, "Show tooltips", showTooltips);
    // Host sync and the Link button exclude each other: a build makes at most one of these two
    // rows, and the other stays empty and is skipped by the layout.
    if (pluginBuild)
    {
        addToggleRow (hostSync, "Sync with Host", syncWithHost);
        // The label is null when the setting had no value and the row was not made.
        if (hostSync.label != nullptr)
            hostSync.label->setName ("Sync with host");
    }
    else
    {
        addToggleRow (abletonLink, "Display Ableton Link button", displayAbletonLinkButton);
    }
    addListRow (masterClockBeats, "Master clock beat count", { "4", "16" }, masterClockNumBeats);
    if (! videoEdition)
        addListRow (adsrSnap, "ADSR grid snap", general_page::adsrSnapChoices(), adsrEditSnap);
    if (switches.Drumming)
        addListRow (fingerDrummingRecordMode, "Finger drumming record mode", { "MIDI", "Audio" }, drumPadRecordingMode);
    addListRow (metronome, "Metronome sound", { "Beep", "Ping Hi", "Rim Shot", "Zen Wood" }, metronomeSound);
    addToggleRow (focusPad, "Focus pad on play", focusPadOnPlay);
}

void GeneralSettingsComponent::addToggleRow (Row& row, const juce::String& text, settings::PropertyValue* value)
{
    if (value != nullptr)
        addRow (row, text, toggleEditor.createComponent (*value), true);
}

void GeneralSettingsComponent::addListRow (Row& row, const juce::String& text, const juce::StringArray& choices,
                                           settings::PropertyValue* value)
{
    // The list editor is a temporary that is gone after this statement, so the control it creates
    // must not refer back to it.
    if (value != nullptr)
        addRow (row, text, settings::ListPropertyEditor (choices).createComponent (*value), false);
}

// Takes ownership of `control`, which must not be null. The row owns both components, since
// `addAndMakeVisible` only attaches them to the page; `isToggle` is kept for the layout to choose
// the control's size.
void GeneralSettingsComponent::addRow (Row& row, const juce::String& text, juce::Component* control, bool isToggle)
{
    row.label = std::make_unique<settings::SettingsLabel> (text);
    row.control.reset (control);
    row.isToggle = isToggle;
    addAndMakeVisible (*row.label);
    addAndMakeVisible (*row.control);
}

void GeneralSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (237, 237, 237));
}

void GeneralSettingsComponent::resized()
{
    const int width = getWidth();
    // At a width of 400 the label is 190 wide and ends at 200; a toggle spans 360 to 390 and a
    // list 280 to 390. Below a width of 240 a list would overlap its label.
    const int labelWidth = (width - 20) / 2;
    int y = 10;
    // The screen order differs from the order the rows were made in.
    for (auto* row : { &tooltips, &exclusivePlay, &oneShotRetrigger, &masterClockBeats, &adsrSnap, &hostSync,
                       &abletonLink, &fingerDrummingRecordMode, &metronome, &focusPad })
    {
        // Skipping before `y` advances closes the gap, so absent rows leave no hole in the page.
        if (! row->exists())
            continue;
        row->label->setBounds (10, y, labelWidth, 40);
        // Both kinds end 10 pixels from the right edge, and the offset of 5 centres their height
        // of 30 on the label's 40.
        if (row->isToggle)
            row->control->setBounds (width - 40, y + 5, 30, 30);
        else
            row->control->setBounds (width - 120, y + 5, 110, 30);
        y += rowSpacing;
    }
}

//==============================================================================
GeneralSettings::GeneralSettings (settings::SettingsManager& settingsManager,
                                  const program::FeatureSwitches& buildSwitches)
    : settings::SettingsGroup ("General"), manager (settingsManager), switches (buildSwitches)
{
}

// Each call makes a new page that looks its values up again. No pointer to it is kept here, so the
// caller has to own and delete it.
juce::Component* GeneralSettings::createComponent()
{
    return new GeneralSettingsComponent (manager, switches);
}
} // namespace quelbrane_engine
