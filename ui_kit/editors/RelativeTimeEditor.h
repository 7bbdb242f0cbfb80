#pragma once

#include "ui_kit/editors/ValueEditor.h"
#include "ui_kit/layout/LayoutManager.h"

namespace trelm
{
/** Edits a duration in seconds as hours, minutes and seconds in three fields.

    Built by the duration types, which pass themselves: it takes values of the
    seconds type and of its millisecond variant, shows either, and writes back
    the value's own type. The fields hold whole seconds; the fraction of a
    second the value holds is kept whichever field is edited. It commits on
    Return or focus loss, only after the user typed, in 64-bit arithmetic.
    Message thread only. */
class RelativeTimeEditor : public CustomValueEditor<juce::Component>,
                           private juce::TextEditor::Listener
{
public:
    /** millisecondsType may be null when there is no such variant. */
    RelativeTimeEditor (const Type& secondsType, const Type* millisecondsType);
    ~RelativeTimeEditor() override;

    bool canEdit (const Value& value) const override;
    void valueChanged (Value*) override { refresh(); }
    void editingStarted() override { refresh(); }
    void editingStopped() override { refresh(); }
    void resized() override;
    void parentHierarchyChanged() override;

    /** Writes the three fields into the value when the user edited them. */
    virtual void commitFields();

    juce::TextEditor& getHoursField() noexcept { return hoursField; }
    juce::TextEditor& getMinutesField() noexcept { return minutesField; }
    juce::TextEditor& getSecondsField() noexcept { return secondsField; }

private:
    void refresh();
    void textEditorTextChanged (juce::TextEditor&) override { edited = true; }
    void textEditorReturnKeyPressed (juce::TextEditor&) override { commitFields(); }
    void textEditorFocusLost (juce::TextEditor&) override { commitFields(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}

    const Type& secondsType;
    const Type* millisecondsType;
    kelt::HorizontalLayoutManager layout;
    juce::TextEditor hoursField;
    juce::Label hoursLabel { {}, "H" };
    juce::TextEditor minutesField;
    juce::Label minutesLabel { {}, "M" };
    juce::TextEditor secondsField;
    juce::Label secondsLabel { {}, "S" };
    bool edited = false;
};
} // namespace trelm
