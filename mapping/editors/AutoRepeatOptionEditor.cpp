/*
 * Builds the auto-repeat controls and converts between them and the text values of a preset.
 * Storing folds the toggle into the repeat time by writing "0" when it is off, and loading unfolds
 * that again. A click on the toggle and a loaded repeat time both go through toggleChanged, which
 * keeps the sliders' enabled state in step with the toggle.
 */
#include "mapping/editors/AutoRepeatOptionEditor.h"

#include "mapping/core/PinText.h"

#include <cstdint>

namespace mapping
{
namespace auto_repeat
{
const juce::String repeatTimeKey ("Repeat Time");
const juce::String startTimeKey ("Start Time");
const juce::String accelerationKey ("Repeat Acceleration");

ParameterSliderBase* addSlider (MappingOptionEditor& editor, const juce::String& name, const juce::String& caption,
                                double minimum, double maximum, double interval, double defaultValue)
{
    auto* slider = editor.addParameterEditor (std::make_unique<ParameterSlider> (name), caption);
    slider->setRange (minimum, maximum, interval);
    slider->setDefaultValue (defaultValue);
    return slider;
}

/** Whether the text's whole part is 0, as a metronome that is off stores it. An
    overflowing number is far from 0. */
bool readsAsZero (const juce::String& text)
{
    int64_t value = 0;
    // A text that readInteger rejects gives false here, so loadParameters treats it as repeating.
    return pintext::readInteger (text, value) && value == 0;
}
} // namespace auto_repeat

AutoRepeatOptionEditor::AutoRepeatOptionEditor()
    : MappingOptionEditor ("AUTO-REPEAT"), toggle (addParameterEditor (std::make_unique<ParameterToggleButton> ("ON/OFF"), {})),
      repeatTime (auto_repeat::addSlider (*this, "Repeat Time", "Repeat time", 1.0, 5000.0, 1.0, 100.0)),
      firstRepeatTime (auto_repeat::addSlider (*this, "First Repeat Time", "First repeat", 1.0, 5000.0, 1.0, 500.0)),
      acceleration (auto_repeat::addSlider (*this, "Repeat Acceleration", "Repeat Acceleration", 0.0, 2.0, 0.1, 0.1))
{
}

void AutoRepeatOptionEditor::storeParameters (PresetParameters::ObjectParameters& values) const
{
    // While the toggle is off, the slider's own time is not stored; the other two values are
    // stored either way.
    values.emplace (auto_repeat::repeatTimeKey, toggle->getToggleState() ? repeatTime->getValueText() : juce::String ("0"));
    values.emplace (auto_repeat::startTimeKey, firstRepeatTime->getValueText());
    values.emplace (auto_repeat::accelerationKey, acceleration->getValueText());
}

void AutoRepeatOptionEditor::loadParameters (const PresetParameters::ObjectParameters& values)
{
    if (const auto found = values.find (auto_repeat::repeatTimeKey); found != values.end())
    {
        // "250" switches the toggle on and moves the slider to 250. "0" switches it off and leaves
        // the slider where it was, since 0 lies below its minimum of 1.
        const bool repeats = ! auto_repeat::readsAsZero (found->second);
        if (repeats)
            repeatTime->setValueText (found->second);
        toggle->setToggleState (repeats);
        toggleChanged();
    }

    if (const auto found = values.find (auto_repeat::startTimeKey); found != values.end())
        firstRepeatTime->setValueText (found->second);
    if (const auto found = values.find (auto_repeat::accelerationKey); found != values.end())
        acceleration->setValueText (found->second);
}

void AutoRepeatOptionEditor::parameterChanged (ParameterEditor* control)
{
    if (control == toggle)
    {
        // toggleChanged ends with its own notification, so the base class is not called for the
        // toggle.
        toggleChanged();
        return;
    }
    MappingOptionEditor::parameterChanged (control);
}

void AutoRepeatOptionEditor::toggleChanged()
{
    const bool enabled = toggle->getToggleState();
    for (auto* slider : { repeatTime, firstRepeatTime, acceleration })
        slider->setEnabled (enabled);
    notifyOptionChanged();
}
} // namespace mapping
