#pragma once

#include "ui_kit/editors/LogicValueEditor.h"

namespace trelm
{
/** Edits a truth value of the selector type with a "No" / "Yes" combo box.
    Built by that type, which passes itself; it takes only values of it. A
    choice writes the value and then tells the editor's own listeners that
    editing finished. Message thread only. */
class PrettyBoolSelectorEditor : public CustomValueEditor<juce::ComboBox>,
                                 private juce::ComboBox::Listener
{
public:
    explicit PrettyBoolSelectorEditor (const Type& selectorType);
    ~PrettyBoolSelectorEditor() override;

    bool canEdit (const Value& value) const override { return value.getType() == &selectorType; }
    void valueChanged (Value*) override { show(); }
    void editingStarted() override { show(); }
    void editingStopped() override;

private:
    void show();
    void comboBoxChanged (juce::ComboBox*) override;

    const Type& selectorType;
};

/** The toggle editor of the pretty truth type: the logic editor restricted to
    values of that type (which passes itself). */
class PrettyBoolEditor : public LogicValueEditor
{
public:
    explicit PrettyBoolEditor (const Type& type) : prettyBoolType (type) {}
    ~PrettyBoolEditor() override { releaseValue(); }

    bool canEdit (const Value& value) const override { return value.getType() == &prettyBoolType; }

private:
    const Type& prettyBoolType;
};
} // namespace trelm
