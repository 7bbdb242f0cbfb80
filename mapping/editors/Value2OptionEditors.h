#pragma once

#include "mapping/core/MappingOptionEditor.h"
#include "mapping/editors/ParameterSlider.h"

#include <functional>

namespace mapping
{
/** An option holding two numbers under one key, as "first second" ("64 64"): a
    "Range Begin" and a "Range End" knob over the same range, at first at its two
    ends.

    The order mode keeps them in order: 1 the first at most the second, 2 the first
    at least the second, any other value no rule. After every change of either knob
    the listeners are told, then `applyOrder` pulls a knob that passed the other back
    to it and narrows each knob's range so that it can reach the other's value but
    not pass it; once the two meet, both get the full range back. */
class Value2OptionEditorBase : public MappingOptionEditor
{
public:
    enum OrderMode
    {
        unordered = 0,
        firstAtMostSecond = 1,
        firstAtLeastSecond = 2
    };

    void storeParameters (PresetParameters::ObjectParameters& values) const override;
    /** The text before the first space gives the first value, the text after it (none
        without a space, which reads as 0) the second. */
    void loadParameters (const PresetParameters::ObjectParameters& values) override;

    /** Tells the listeners, then applies the order rule. */
    void parameterChanged (ParameterEditor* control) override;

    void applyOrder();

    ParameterSliderBase& getFirstSlider() const noexcept { return *first; }
    ParameterSliderBase& getSecondSlider() const noexcept { return *second; }

protected:
    Value2OptionEditorBase (const juce::String& title, const juce::String& key, double minimum, double maximum,
                            double interval, int orderMode, std::unique_ptr<ParameterSliderBase> firstSlider,
                            std::unique_ptr<ParameterSliderBase> secondSlider);

private:
    /** The highest a range may end at when it must reach the value v. */
    double upperLimitFor (double v) const;
    /** The lowest a range may start at when it must reach the value v. */
    double lowerLimitFor (double v) const;

    ParameterSliderBase* first;
    ParameterSliderBase* second;
    const juce::String key;
    const double minimum, maximum, interval;
    const int orderMode;
};

/** Two decimal knobs. */
class Value2OptionEditor : public Value2OptionEditorBase
{
public:
    Value2OptionEditor (const juce::String& title, const juce::String& key, double minimum, double maximum,
                        double interval, int orderMode);
};

/** Two whole-number knobs shown in hexadecimal ("0x7F") or, through a right-click
    menu when the menu flag is set, in decimal. The stored texts are decimal either
    way. */
class HexaValue2OptionEditor : public Value2OptionEditorBase
{
public:
    HexaValue2OptionEditor (const juce::String& title, const juce::String& key, int minimum, int maximum,
                            int orderMode, bool hasMenu);

    void setHexadecimal (bool shouldBeHexadecimal);
    bool isHexadecimal() const noexcept { return hexadecimal; }

    /** A right click on the enabled editor offers "Hexadecimal" (ticked while on). */
    void mouseDown (const juce::MouseEvent& event) override;

    static constexpr int hexadecimalItemId = 1;

protected:
    /** Shows the menu and calls back with the chosen item id (0 for none) on the
        message thread. The menu runs asynchronously, so that the learn window may
        close meanwhile; the editor is checked to be alive before the callback. */
    virtual void showMenu (juce::PopupMenu menu, std::function<void (int)> chosen);

private:
    bool hexadecimal = true;
    const bool hasMenu;
};
} // namespace mapping
