#pragma once

#include "ui_kit/editors/ValueEditor.h"

namespace trelm
{
/** Edits a byte count as a whole amount in a text field and a unit ("Bytes",
    "KB", "MB", "GB") in a combo box.

    Built by the byte-count type, which passes itself: the editor takes only
    values of that type and writes that type back. The fields show the value
    whenever editing starts or stops and whenever the value changes; the input
    is committed on Return, on focus loss and when the user picks another
    unit, and only after the user changed something, so showing a value never
    changes it. The count is computed in 64-bit integers; an amount whose
    count does not fit is not committed. Message thread only. */
class BytesEditor : public CustomValueEditor<juce::Component>,
                    private juce::ComboBox::Listener,
                    private juce::TextEditor::Listener
{
public:
    explicit BytesEditor (const Type& bytesType);
    ~BytesEditor() override;

    bool canEdit (const Value& value) const override { return value.getType() == &bytesType; }
    void valueChanged (Value*) override { refresh(); }
    void editingStarted() override { refresh(); }
    void editingStopped() override { refresh(); }
    void resized() override;

    juce::TextEditor& getAmountField() noexcept { return amountField; }
    juce::ComboBox& getUnitBox() noexcept { return unitBox; }

    /** Writes the fields into the value when the user edited them. */
    void commit();

private:
    void refresh();
    void comboBoxChanged (juce::ComboBox*) override;
    void textEditorTextChanged (juce::TextEditor&) override { edited = true; }
    void textEditorReturnKeyPressed (juce::TextEditor&) override { commit(); }
    void textEditorFocusLost (juce::TextEditor&) override { commit(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { refresh(); }

    const Type& bytesType;
    juce::TextEditor amountField;
    juce::ComboBox unitBox;
    bool edited = false;
};
} // namespace trelm
