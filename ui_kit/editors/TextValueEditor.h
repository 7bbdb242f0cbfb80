#pragma once

#include "ui_kit/editors/FocusTextEditor.h"
#include "ui_kit/editors/ValueEditor.h"

namespace trelm
{
/** A text field that edits one value through its text form; the base of the
    editors of the text-like value types, which supply the four operations
    accepts, toText, isValidText and fromText.

    It commits (fromText) when it loses the keyboard focus, so Return commits by
    moving the focus on (inside a table, to the nearest willing ancestor);
    Escape shows the value's text again, reports the edit finished and gives
    up the focus. A change of the value shows its text again, without a change
    message. Its text field also reports gaining the focus to its focus
    listeners (kelt::FocusTextEditor). Message thread only. */
class TextValueEditor : public CustomValueEditor<kelt::FocusTextEditor>,
                        private juce::TextEditor::Listener
{
public:
    TextValueEditor();
    ~TextValueEditor() override;

    bool canEdit (const Value& value) const override { return accepts (value); }
    void editingStarted() override;
    void valueChanged (Value* value) override;
    void grabFocus() override { grabKeyboardFocus(); }

    /** Sets the text without a change message, caret at the end. */
    void setTextSilently (const juce::String& text);

    /** Turns off checking the text while it is typed (it starts off). */
    void stopValidating() { validating = false; }
    bool isValidating() const noexcept { return validating; }

    virtual void textBecameValid() {}
    virtual void textBecameInvalid() {}
    virtual bool accepts (const Value& value) const = 0;
    virtual juce::String toText (const Value& value) const = 0;
    virtual bool isValidText (const juce::String& text) const = 0;
    virtual bool fromText (const juce::String& text, Value& value) = 0;

protected:
    void saveOutline();
    void showInvalid (juce::Colour colour);
    void restoreOutline();

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    bool settingText = false;
    bool validating = false;
    juce::Colour savedOutlineColour;
};

/** The text value editor on one line, for editing in place. */
class InlineTextValueEditor : public TextValueEditor
{
public:
    InlineTextValueEditor() { setMultiLine (false, true); }
};
} // namespace trelm
