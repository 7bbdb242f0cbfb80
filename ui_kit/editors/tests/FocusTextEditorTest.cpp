/*
 * Calls focusGained directly on text fields and checks who is told, how often, and what the
 * listener can see at that moment. FocusCount copies the highlighted text while it is being told
 * and can run an action from inside the call, which is how one test deletes the field halfway
 * through its round of listeners. The last test expects the same report from a text value editor.
 */
#include "ui_kit/editors/FocusTextEditor.h"

#include "ui_kit/editors/tests/NumberEditor.h"

#include <gtest/gtest.h>

namespace
{
struct FocusCount : kelt::FocusTextEditor::FocusListener
{
    void textEditorFocusGained (juce::TextEditor& e) override
    {
        ++count;
        // Copied during the call, because the selection must already be in place when the listener
        // hears of the focus.
        selectedWhenTold = e.getHighlightedText();
        if (onTold)
            onTold();
    }
    int count = 0;
    juce::String selectedWhenTold;
    std::function<void()> onTold;
};
} // namespace

TEST (FocusTextEditor, TellsEachListenerOnceWhenTheFocusArrivesAfterSelectingAll)
{
    kelt::FocusTextEditor field;
    field.setSelectAllWhenFocused (true);
    field.setText ("abc", false);
    FocusCount a, b;
    field.addFocusListener (&a);
    field.addFocusListener (&a); // once only
    field.addFocusListener (&b);
    field.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (a.count, 1);
    EXPECT_EQ (b.count, 1);
    EXPECT_EQ (a.selectedWhenTold, "abc");

    field.removeFocusListener (&a);
    field.focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_EQ (a.count, 1);
    EXPECT_EQ (b.count, 2);
}

TEST (FocusTextEditor, AListenerMayDeleteTheFieldWhileTold)
{
    // A raw pointer, since the listener's action deletes the field inside focusGained; nothing
    // after that call may touch it.
    auto* field = new kelt::FocusTextEditor();
    FocusCount deleting, other;
    deleting.onTold = [&] { delete field; };
    // JUCE tells the listener added last first.
    field->addFocusListener (&other);
    field->addFocusListener (&deleting);
    field->focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (deleting.count, 1);
    EXPECT_EQ (other.count, 0); // the field was gone before its turn
}

TEST (FocusTextEditor, TextValueEditorsReportGainingTheFocus)
{
    text_value_editor_tests::NumberEditor editor;
    FocusCount listener;
    editor.addFocusListener (&listener);
    editor.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (listener.count, 1);
}
