#pragma once

#include "mapping/core/MappingOptionEditor.h"
#include "mapping/editors/ParameterToggleButton.h"

namespace mapping
{
/** An option that is on or off: one "Enable" toggle, off at first, stored under the
    editor's key as "on" or "off". Every text other than "on" loads as off. */
class LogicOptionEditor : public MappingOptionEditor
{
public:
    LogicOptionEditor (const juce::String& title, const juce::String& key);

    void storeParameters (PresetParameters::ObjectParameters& values) const override;
    void loadParameters (const PresetParameters::ObjectParameters& values) override;

    ParameterToggleButton& getToggle() const noexcept { return *toggle; }

private:
    const juce::String key;
    ParameterToggleButton* toggle;
};

/** "INVERT": the "on" port of the logic inverter. */
class InvertOptionEditor : public LogicOptionEditor
{
public:
    InvertOptionEditor() : LogicOptionEditor ("INVERT", "on") {}
};

/** "ON-THE-EDGE": the "on" port of the edge switch. */
class OnTheEdgeOptionEditor : public LogicOptionEditor
{
public:
    OnTheEdgeOptionEditor() : LogicOptionEditor ("ON-THE-EDGE", "on") {}
};

/** "TAKE-OVER": which action a normal control performs, "SetNormalTakeOver" (the
    toggle on, as at first) or "SetNormal". Other action names leave the toggle as
    it is. */
class TakeOverOptionEditor : public MappingOptionEditor
{
public:
    TakeOverOptionEditor();

    void storeParameters (PresetParameters::ObjectParameters& values) const override;
    void loadParameters (const PresetParameters::ObjectParameters& values) override;

    ParameterToggleButton& getToggle() const noexcept { return *toggle; }

    static constexpr const char* takeOverAction = "SetNormalTakeOver";
    static constexpr const char* plainAction = "SetNormal";

private:
    ParameterToggleButton* toggle;
};
} // namespace mapping
