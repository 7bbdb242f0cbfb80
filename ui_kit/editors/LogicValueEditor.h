#pragma once

#include "ui_kit/editors/ValueEditor.h"

namespace trelm
{
/** A toggle button bound to a value of a logic type. Off and disabled while
    empty; a click writes the button's state into the value only when they
    differ, and the value's own changes move the button without a click, so
    the two never echo each other. Message thread only. */
class LogicValueEditor : public CustomValueEditor<juce::ToggleButton>,
                         private juce::Button::Listener
{
public:
    LogicValueEditor();
    ~LogicValueEditor() override;

    bool canEdit (const Value& value) const override;
    void editingStarted() override;
    void editingStopped() override;
    void valueChanged (Value* value) override;

private:
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}
};
} // namespace trelm
