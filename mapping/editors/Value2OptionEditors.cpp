/*
 * Keeps a pair of knob values as one text entry of a preset and, when the order mode asks for it,
 * holds the two in order. A knob change reaches `parameterChanged`, which hands it to the base
 * class before `applyOrder` settles both values and both ranges. Storing and loading bypass that
 * path and work on the knobs directly, through the shared key. The two concrete editors at the end
 * choose the slider type and the step; the hexadecimal one also lets a menu switch how both knobs
 * show their numbers.
 */
#include "mapping/editors/Value2OptionEditors.h"

#include "mapping/core/PinText.h"
#include "mapping/editors/ParameterNumber.h"

namespace mapping
{
// The base class takes over both sliders and hands back plain pointers, so `first` and `second`
// must not be deleted here.
Value2OptionEditorBase::Value2OptionEditorBase (const juce::String& title, const juce::String& keyToEdit,
                                                double minimumValue, double maximumValue, double intervalValue,
                                                int mode, std::unique_ptr<ParameterSliderBase> firstSlider,
                                                std::unique_ptr<ParameterSliderBase> secondSlider)
    : MappingOptionEditor (title), first (addParameterEditor (std::move (firstSlider), "Range Begin")),
      second (addParameterEditor (std::move (secondSlider), "Range End")), key (keyToEdit), minimum (minimumValue),
      maximum (maximumValue), interval (intervalValue), orderMode (mode)
{
    first->setRange (minimum, maximum, interval);
    first->setDefaultValue (minimum);
    second->setRange (minimum, maximum, interval);
    second->setDefaultValue (maximum);
}

void Value2OptionEditorBase::storeParameters (PresetParameters::ObjectParameters& values) const
{
    // `emplace` writes nothing when the map already holds this key, so the earlier entry wins.
    values.emplace (key, formatParameterNumber (first->getValue()) + " " + formatParameterNumber (second->getValue()));
}

void Value2OptionEditorBase::loadParameters (const PresetParameters::ObjectParameters& values)
{
    const auto found = values.find (key);
    // Without an entry both knobs keep their present values.
    if (found == values.end())
        return;

    const auto& text = found->second;
    first->setValue (pintext::readNumber (text.upToFirstOccurrenceOf (" ", false, false)));
    second->setValue (pintext::readNumber (text.fromFirstOccurrenceOf (" ", false, false)));
}

void Value2OptionEditorBase::parameterChanged (ParameterEditor* control)
{
    MappingOptionEditor::parameterChanged (control);
    applyOrder();
}

double Value2OptionEditorBase::upperLimitFor (double v) const
{
    // Ends the range at v, but never less than one interval above the minimum, so that the range
    // does not shrink to a single point. For 0 to 127 in steps of 1, v = 64 gives 64 and v = 0
    // gives 1.
    if (v > minimum)
        return juce::jmax (juce::jmin (maximum, v), minimum + interval);
    return juce::jmin (maximum, minimum + interval);
}

double Value2OptionEditorBase::lowerLimitFor (double v) const
{
    // The mirror case: for 0 to 127 in steps of 1, v = 64 gives 64 and v = 127 gives 126.
    if (v < maximum)
        return juce::jmin (juce::jmax (minimum, v), maximum - interval);
    return juce::jmax (minimum, maximum - interval);
}

void Value2OptionEditorBase::applyOrder()
{
    double a = first->getValue();
    double b = second->getValue();

    if (orderMode == firstAtMostSecond && a > b)
    {
        // Which knob the user moved plays no part; the values alone decide. Normally the larger
        // first value drops to the second: with 0 to 127 in steps of 1, 64 and 10 become 10 and
        // 10. When the second lies within one step of the minimum it rises instead: 64 and 1
        // become 64 and 64.
        if (b - interval > minimum)
            a = b;
        else if (a + interval < maximum)
            b = a;
    }
    else if (orderMode == firstAtLeastSecond && b > a)
    {
        if (b - interval > minimum)
            b = a;
        else if (b + interval < maximum)
            a = b;
    }

    if (orderMode == firstAtMostSecond || orderMode == firstAtLeastSecond)
    {
        if (a == b)
        {
            // With narrowed ranges, two equal knobs could only move apart. The full range lets one
            // be dragged past the other, and the next pass brings them together again.
            first->setRange (minimum, maximum, interval);
            second->setRange (minimum, maximum, interval);
        }
        else if (orderMode == firstAtMostSecond)
        {
            // With 20 and 90 in 0 to 127, the first knob gets 0 to 90 and the second 20 to 127.
            first->setRange (minimum, upperLimitFor (b), interval);
            second->setRange (lowerLimitFor (a), maximum, interval);
        }
        else
        {
            first->setRange (lowerLimitFor (b), maximum, interval);
            second->setRange (minimum, upperLimitFor (a), interval);
        }
    }

    // Set after the ranges, so that each settled value meets its new limits and not the old ones.
    first->setValue (a);
    second->setValue (b);
}

Value2OptionEditor::Value2OptionEditor (const juce::String& title, const juce::String& key, double minimum,
                                        double maximum, double interval, int orderMode)
    : Value2OptionEditorBase (title, key, minimum, maximum, interval, orderMode,
                              std::make_unique<ParameterSlider> ("Range Begin"), std::make_unique<ParameterSlider> ("Range End"))
{
}

HexaValue2OptionEditor::HexaValue2OptionEditor (const juce::String& title, const juce::String& key, int minimum,
                                                int maximum, int orderMode, bool withMenu)
    : Value2OptionEditorBase (title, key, minimum, maximum, 1.0, orderMode,
                              std::make_unique<HexaParameterSlider> ("Range Begin"),
                              std::make_unique<HexaParameterSlider> ("Range End")),
      hasMenu (withMenu)
{
}

void HexaValue2OptionEditor::setHexadecimal (bool shouldBeHexadecimal)
{
    hexadecimal = shouldBeHexadecimal;
    getFirstSlider().setHexadecimal (shouldBeHexadecimal);
    getSecondSlider().setHexadecimal (shouldBeHexadecimal);
}

void HexaValue2OptionEditor::mouseDown (const juce::MouseEvent& event)
{
    if (! hasMenu || ! isEnabled() || ! event.mods.isRightButtonDown())
        return;

    juce::PopupMenu menu;
    menu.addItem (hexadecimalItemId, juce::translate ("Hexadecimal"), true, hexadecimal);
    showMenu (std::move (menu), [safeThis = juce::Component::SafePointer<HexaValue2OptionEditor> (this)] (int result) {
        // The flag is read when the choice arrives, not when the menu opened. A dismissed menu
        // gives 0, which matches no item and changes nothing.
        if (safeThis != nullptr && result == hexadecimalItemId)
            safeThis->setHexadecimal (! safeThis->hexadecimal);
    });
}

void HexaValue2OptionEditor::showMenu (juce::PopupMenu menu, std::function<void (int)> chosen)
{
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), std::move (chosen));
}
} // namespace mapping
