#pragma once

#include "mapping/core/ParameterEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mapping
{
/** A rotary knob whose value box shows and reads decimal numbers, or hexadecimal
    ones with a "0x" prefix ("0x3FFF"). Typed hexadecimal text may leave the prefix
    out ("ff" is 255); every character that is no hexadecimal digit is skipped.
    Message thread only. */
class CustomSlider : public juce::Slider
{
public:
    explicit CustomSlider (const juce::String& componentName);

    /** Switches the value box between hexadecimal and decimal and refreshes it. */
    void setHexadecimal (bool shouldBeHexadecimal);
    bool isHexadecimal() const noexcept { return hexadecimal; }
    const juce::String& getTextPrefix() const noexcept { return textPrefix; }

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

private:
    bool hexadecimal = false;
    juce::String textPrefix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomSlider)
};

/** A parameter control made of one knob with an editable value box on its left.

    Values set through `setValue` and `setValueText` reach the listeners later, on
    the message thread, and only when the value really changed; a knob moved or a
    value typed by the user reaches them too. `setDefaultValue` tells no one.
    Message thread only. */
class ParameterSliderBase : public ParameterEditor,
                            private juce::Slider::Listener
{
public:
    ParameterSliderBase (const juce::String& componentName, bool hexadecimal);
    ~ParameterSliderBase() override;

    /** Sets the knob's range and step; a value outside it is pulled in silently. */
    virtual void setRange (double minimum, double maximum, double interval);

    double getValue() const;
    /** Moves the knob; the listeners hear of it asynchronously. */
    void setValue (double value);
    /** Moves the knob without telling anyone, and makes a double click bring this
        value back. */
    void setDefaultValue (double value);
    void setHexadecimal (bool shouldBeHexadecimal);
    bool isHexadecimal() const noexcept { return hexadecimal; }

    /** The value in the six-digit number form ("100", "0.1"). */
    juce::String getValueText() const override;
    /** Moves the knob to the number the text starts with (0 when none). */
    void setValueText (const juce::String& text) override;

    CustomSlider& getSlider() const noexcept { return *slider; }

    void resized() override;

    /** The knob is never wider than this and sits centred in the control. */
    static constexpr int maximumKnobWidth = 90;

private:
    void sliderValueChanged (juce::Slider*) override;

    std::unique_ptr<CustomSlider> slider;
    bool hexadecimal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSliderBase)
};

/** A knob with a decimal value box. */
class ParameterSlider : public ParameterSliderBase
{
public:
    explicit ParameterSlider (const juce::String& componentName) : ParameterSliderBase (componentName, false) {}
};

/** A knob with a hexadecimal value box; its values are whole numbers. */
class HexaParameterSlider : public ParameterSliderBase
{
public:
    explicit HexaParameterSlider (const juce::String& componentName) : ParameterSliderBase (componentName, true) {}

    /** Steps of 1, whatever interval is given. */
    void setRange (double minimum, double maximum, double interval) override;
};
} // namespace mapping
