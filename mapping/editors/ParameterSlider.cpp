#include "mapping/editors/ParameterSlider.h"

#include "mapping/core/PinText.h"
#include "mapping/editors/ParameterNumber.h"

#include <charconv>
#include <cmath>

namespace mapping
{
namespace slider_text
{
/** The slider's own decimal text, but with a point in every locale: juce::String
    writes fixed decimals through a stream that takes the global C++ locale. */
juce::String decimal (double value, int decimalPlaces)
{
    if (decimalPlaces <= 0)
        return juce::String (juce::roundToInt (value));

    // Room for the 309 digits of the largest double and the slider's at most 7 places.
    char buffer[400];
    const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimalPlaces);
    return juce::String (buffer, (size_t) (written.ptr - buffer));
}
} // namespace slider_text

CustomSlider::CustomSlider (const juce::String& componentName) : juce::Slider (componentName) {}

void CustomSlider::setHexadecimal (bool shouldBeHexadecimal)
{
    textPrefix = shouldBeHexadecimal ? "0x" : "";
    hexadecimal = shouldBeHexadecimal;
    updateText();
}

juce::String CustomSlider::getTextFromValue (double value)
{
    if (! hexadecimal)
        return textPrefix + slider_text::decimal (value, getNumDecimalPlacesToDisplay()) + getTextValueSuffix();

    return textPrefix + juce::String::toHexString (juce::roundToInt (value)).toUpperCase() + getTextValueSuffix();
}

double CustomSlider::getValueFromText (const juce::String& text)
{
    if (! hexadecimal)
        return juce::Slider::getValueFromText (text);

    auto digits = text;
    if (digits.startsWith (textPrefix))
    {
        digits = digits.substring (textPrefix.length());
        if (const auto suffix = getTextValueSuffix(); suffix.isNotEmpty())
            digits = digits.upToLastOccurrenceOf (suffix, false, true);
    }
    return (double) digits.getHexValue32();
}

ParameterSliderBase::ParameterSliderBase (const juce::String& componentName, bool isHexadecimal)
    : ParameterEditor (componentName), slider (std::make_unique<CustomSlider> (componentName)), hexadecimal (isHexadecimal)
{
    addAndMakeVisible (*slider);
    slider->addListener (this);
    slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 100, 15);
    slider->setTextBoxIsEditable (true);
    slider->setHexadecimal (hexadecimal);
}

ParameterSliderBase::~ParameterSliderBase() { slider->removeListener (this); }

void ParameterSliderBase::setRange (double minimum, double maximum, double interval)
{
    slider->setRange (minimum, maximum, interval);
    // The value box was refreshed in the old form by the range change.
    slider->setHexadecimal (hexadecimal);
}

double ParameterSliderBase::getValue() const { return slider->getValue(); }

void ParameterSliderBase::setValue (double value)
{
    // A stored "nan" reads as not-a-number, which no range limits: the knob would
    // have no position and store "nan" back.
    slider->setValue (std::isnan (value) ? 0.0 : value, juce::sendNotificationAsync);
}

void ParameterSliderBase::setDefaultValue (double value)
{
    slider->setValue (value, juce::dontSendNotification);
    slider->setDoubleClickReturnValue (true, value);
}

void ParameterSliderBase::setHexadecimal (bool shouldBeHexadecimal)
{
    hexadecimal = shouldBeHexadecimal;
    slider->setHexadecimal (shouldBeHexadecimal);
}

juce::String ParameterSliderBase::getValueText() const { return formatParameterNumber (getValue()); }

void ParameterSliderBase::setValueText (const juce::String& text) { setValue (pintext::readNumber (text)); }

void ParameterSliderBase::sliderValueChanged (juce::Slider*) { notifyParameterChanged(); }

void ParameterSliderBase::resized()
{
    const int knobWidth = juce::jmin (getWidth(), maximumKnobWidth);
    slider->setBounds ((getWidth() - knobWidth) / 2, 0, knobWidth, getHeight());
}

void HexaParameterSlider::setRange (double minimum, double maximum, double)
{
    ParameterSliderBase::setRange (minimum, maximum, 1.0);
}
} // namespace mapping
