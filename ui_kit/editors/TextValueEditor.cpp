/*
 * Edits a value as text: binding shows the value's text, and losing the focus hands the typed text
 * to fromText. The field is its own listener, so keys and focus changes arrive in the textEditor
 * methods here. Text that fromText refuses is replaced by the value's own, and the listeners hear
 * that the edit ended whether or not it was committed.
 */
#include "ui_kit/editors/TextValueEditor.h"

#include "ui_kit/windows/KioskModeController.h"

namespace trelm
{
TextValueEditor::TextValueEditor() : CustomValueEditor<kelt::FocusTextEditor> (juce::String(), (juce::juce_wchar) 0)
{
    setMultiLine (true, true);
    setIndents (2, 0);
    setSelectAllWhenFocused (true);
    addListener (this);
}

TextValueEditor::~TextValueEditor()
{
    releaseValue();
    removeListener (this);
}

void TextValueEditor::editingStarted()
{
    if (auto* style = getEffectiveStyle())
    {
        applyFontToAllText (style->getFont(), true);
    }
    setTextSilently (toText (*getValue()));
}

void TextValueEditor::valueChanged (Value* value)
{
    // A change arriving during typing replaces the typed text, as the focus is not checked here.
    if (value != nullptr && accepts (*value))
        setTextSilently (toText (*value));
}

void TextValueEditor::setTextSilently (const juce::String& text)
{
    settingText = true;
    setText (text, false);
    // No change message was sent, so nothing else clears the flag.
    settingText = false;
    moveCaretToEnd();
}

void TextValueEditor::textEditorTextChanged (juce::TextEditor&)
{
    if (settingText)
    {
        settingText = false;
        return;
    }
    if (validating)
    {
        if (isValidText (getText()))
            textBecameValid();
        else
            textBecameInvalid();
    }
}

void TextValueEditor::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (findParentComponentOfClass<juce::TableListBox>() != nullptr)
        kelt::passFocusToAncestor (this);
    else
        moveKeyboardFocusToSibling (true);
}

void TextValueEditor::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (! getValue())
        return;
    // The value's text goes back first because giving up the focus runs textEditorFocusLost, which
    // commits what the field then shows.
    setTextSilently (toText (*getValue()));
    restoreOutline();
    notifyEditingFinished();
    kelt::passFocusToAncestor (this);
}

void TextValueEditor::textEditorFocusLost (juce::TextEditor&)
{
    if (! getValue())
        return;
    // This extra reference keeps the value usable if the commit makes the editor release its own,
    // for example after a type change.
    const core::Ref<Value> value (getValue());
    const auto text = getText();
    bool committed = false;
    if (! validating || isValidText (text))
        committed = fromText (text, *value);
    if (! committed)
        setTextSilently (toText (*value));
    setHighlightedRegion ({ 0, 0 });
    restoreOutline();
    notifyEditingFinished();
}

void TextValueEditor::saveOutline()
{
    if (validating)
        savedOutlineColour = findColour (juce::TextEditor::focusedOutlineColourId, false);
}

void TextValueEditor::showInvalid (juce::Colour colour)
{
    if (! validating)
        return;
    setColour (juce::TextEditor::focusedOutlineColourId, colour);
    repaint();
}

void TextValueEditor::restoreOutline()
{
    if (! validating)
        return;
    setColour (juce::TextEditor::focusedOutlineColourId, savedOutlineColour);
    repaint();
}
} // namespace trelm
