#pragma once

#include "mapping/core/MappingOptionEditor.h"
#include "mapping/editors/ParameterSlider.h"

#include <cstdint>

namespace mapping
{
/** An option holding one number: a "Value" knob whose value, times the scale, is
    stored under the editor's key (a knob at 37 with scale 0.01 stores "0.37").
    Loading divides by the scale; the knob keeps the result inside its range. */
class ValueOptionEditor : public MappingOptionEditor
{
public:
    ValueOptionEditor (const juce::String& title, const juce::String& key, double minimum, double maximum,
                       double interval, double scale);

    void storeParameters (PresetParameters::ObjectParameters& values) const override;
    void loadParameters (const PresetParameters::ObjectParameters& values) override;

    ParameterSliderBase& getSlider() const noexcept { return *slider; }

private:
    const juce::String key;
    const double scale;
    ParameterSliderBase* slider;
};

/** "VALUE": a normal value set in percent, stored under "normal" from 0 to 1. */
class NormalValueOptionEditor : public ValueOptionEditor
{
public:
    NormalValueOptionEditor() : ValueOptionEditor ("VALUE", "normal", 0.0, 100.0, 1.0, 0.01) {}
};

/** A whole number between the limits, stored as it is. */
class IntegerValueOptionEditor : public ValueOptionEditor
{
public:
    IntegerValueOptionEditor (const juce::String& title, const juce::String& key, int minimum, int maximum)
        : ValueOptionEditor (title, key, minimum, maximum, 1.0, 1.0)
    {
    }
};

/** A selector position between the limits, stored as it is. */
class SelectorValueOptionEditor : public ValueOptionEditor
{
public:
    SelectorValueOptionEditor (const juce::String& title, const juce::String& key, uint32_t minimum, uint32_t maximum)
        : ValueOptionEditor (title, key, minimum, maximum, 1.0, 1.0)
    {
    }
};

/** "RANGE": the part of a control's travel that is used, as a begin and an end knob
    in percent, stored under "range begin" and "range end" from 0 to 1. The two are
    not kept in order: a begin past the end reverses the travel. */
class RangeOptionEditor : public MappingOptionEditor
{
public:
    explicit RangeOptionEditor (const juce::String& title);

    void storeParameters (PresetParameters::ObjectParameters& values) const override;
    void loadParameters (const PresetParameters::ObjectParameters& values) override;

    ParameterSliderBase& getBeginSlider() const noexcept { return *begin; }
    ParameterSliderBase& getEndSlider() const noexcept { return *end; }

private:
    ParameterSliderBase* begin;
    ParameterSliderBase* end;
};

/** "AUTO-RESET": the countdown after which a control falls back, in milliseconds
    (0 for never), stored under "TimeOut". */
class AutoResetOptionEditor : public MappingOptionEditor
{
public:
    AutoResetOptionEditor();

    void storeParameters (PresetParameters::ObjectParameters& values) const override;
    void loadParameters (const PresetParameters::ObjectParameters& values) override;

    ParameterSliderBase& getSlider() const noexcept { return *timeOut; }

private:
    ParameterSliderBase* timeOut;
};
} // namespace mapping
