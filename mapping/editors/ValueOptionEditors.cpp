/*
 * Moves numbers between knobs and the text entries of a preset, converting between the unit a knob
 * shows and the unit that is stored. Each constructor adds its sliders through one shared helper.
 * Storing and loading then use the same key with opposite conversions, so a change to one side
 * needs the matching change to the other. An entry absent on loading leaves its knob as it was.
 */
#include "mapping/editors/ValueOptionEditors.h"

#include "mapping/core/PinText.h"
#include "mapping/editors/ParameterNumber.h"

namespace mapping
{
namespace value_editors
{
const juce::String rangeBeginKey ("range begin");
const juce::String rangeEndKey ("range end");
const juce::String timeOutKey ("TimeOut");
constexpr double percent = 0.01;

// The editor owns the new slider; the returned pointer is for access only. Constructors may call
// this from their initialiser lists because the `MappingOptionEditor` base is complete before any
// member is set.
ParameterSliderBase* addSlider (MappingOptionEditor& editor, const juce::String& name, double minimum, double maximum,
                                double interval, double defaultValue)
{
    auto* slider = editor.addParameterEditor (std::make_unique<ParameterSlider> (name), name);
    slider->setRange (minimum, maximum, interval);
    slider->setDefaultValue (defaultValue);
    return slider;
}

/** The text under the key, or null when the map has none. */
const juce::String* find (const PresetParameters::ObjectParameters& values, const juce::String& key)
{
    const auto found = values.find (key);
    // Points into the caller's map, so it must not be kept after that entry is gone.
    return found != values.end() ? &found->second : nullptr;
}
} // namespace value_editors

ValueOptionEditor::ValueOptionEditor (const juce::String& title, const juce::String& keyToEdit, double minimum,
                                      double maximum, double interval, double scaleToStore)
    : MappingOptionEditor (title), key (keyToEdit), scale (scaleToStore),
      slider (value_editors::addSlider (*this, "Value", minimum, maximum, interval, 1.0))
{
    // Loading divides by the scale. `jassert` checks this in debug builds only.
    jassert (scale != 0.0);
}

void ValueOptionEditor::storeParameters (PresetParameters::ObjectParameters& values) const
{
    values.emplace (key, formatParameterNumber (slider->getValue() * scale));
}

void ValueOptionEditor::loadParameters (const PresetParameters::ObjectParameters& values)
{
    if (const auto* text = value_editors::find (values, key))
        slider->setValue (pintext::readNumber (*text) / scale);
}

RangeOptionEditor::RangeOptionEditor (const juce::String& title)
    : MappingOptionEditor (title), begin (value_editors::addSlider (*this, "Range Begin", 0.0, 100.0, 1.0, 0.0)),
      end (value_editors::addSlider (*this, "Range End", 0.0, 100.0, 1.0, 100.0))
{
}

void RangeOptionEditor::storeParameters (PresetParameters::ObjectParameters& values) const
{
    values.emplace (value_editors::rangeBeginKey, formatParameterNumber (begin->getValue() * value_editors::percent));
    values.emplace (value_editors::rangeEndKey, formatParameterNumber (end->getValue() * value_editors::percent));
}

void RangeOptionEditor::loadParameters (const PresetParameters::ObjectParameters& values)
{
    // Each end loads by itself, so a map with only one of the two keys moves only that knob. A
    // stored 0.25 sets it to 25.
    if (const auto* text = value_editors::find (values, value_editors::rangeBeginKey))
        begin->setValue (pintext::readNumber (*text) * 100.0);
    if (const auto* text = value_editors::find (values, value_editors::rangeEndKey))
        end->setValue (pintext::readNumber (*text) * 100.0);
}

AutoResetOptionEditor::AutoResetOptionEditor()
    : MappingOptionEditor ("AUTO-RESET"), timeOut (value_editors::addSlider (*this, "Time Out", 0.0, 5000.0, 1.0, 0.0))
{
}

void AutoResetOptionEditor::storeParameters (PresetParameters::ObjectParameters& values) const
{
    // The slider's own text is stored and later given back to `setValueText`, so this option needs
    // no scale or number formatting here.
    values.emplace (value_editors::timeOutKey, timeOut->getValueText());
}

void AutoResetOptionEditor::loadParameters (const PresetParameters::ObjectParameters& values)
{
    if (const auto* text = value_editors::find (values, value_editors::timeOutKey))
        timeOut->setValueText (*text);
}
} // namespace mapping
