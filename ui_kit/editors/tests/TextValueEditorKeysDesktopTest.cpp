/*
 * Drives a number editor with real key presses and real keyboard focus in a desktop window, and
 * checks what Return, Escape and Tab do to the focus, the shown text and the bound value. A
 * fixture builds the window; the tests bind a value, give the editor the focus and send keys
 * through the window's peer. Results arrive through the message loop, so the tests pump until a
 * listener count, the value or the focus shows them. Without a display the tests skip themselves.
 */
#include "ui_kit/editors/TextValueEditor.h"

#include "testing/MessagePump.h"
#include "ui_kit/editors/tests/EditorTestSupport.h"
#include "ui_kit/editors/tests/NumberEditor.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

using core::Ref;
using editor_testing::Counts;
using kit_testing::Focusable;
using kit_testing::hasDisplay;
using text_value_editor_tests::NumberEditor;
using trelm::Value;

namespace
{
// A real desktop window whose content is a panel that wants the focus and
// holds the editor with a focusable sibling to its right.
struct NumberEditorWindow
{
    // With a parent given, that parent fills the panel and holds the editor, while the sibling
    // stays directly in the panel; otherwise editor and sibling share the panel.
    explicit NumberEditorWindow (juce::Component* editorParent = nullptr)
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&panel, false);
        panel.setSize (300, 100);
        auto& parent = editorParent != nullptr ? *editorParent : (juce::Component&) panel;
        if (editorParent != nullptr)
        {
            panel.addAndMakeVisible (*editorParent);
            editorParent->setBounds (0, 0, 300, 100);
        }
        parent.addAndMakeVisible (editor);
        editor.setBounds (10, 10, 100, 24);
        panel.addAndMakeVisible (sibling);
        sibling.setBounds (150, 10, 100, 24);
        window.setTopLeftPosition (60, 60);
        window.setVisible (true);
    }

    // The window leaves the desktop while panel, editor and sibling still exist: members are
    // destroyed in reverse order, so the window, declared first, goes last.
    ~NumberEditorWindow() { window.removeFromDesktop(); }

    bool focusEditor()
    {
        return kit_testing::focusWhenMapped (editor);
    }

    // Through the window's peer, as a key from the X server arrives.
    void press (int keyCode) { window.getPeer()->handleKeyPress (juce::KeyPress (keyCode)); }

    juce::DocumentWindow window { "editor", juce::Colours::black, 0, true };
    Focusable panel;
    NumberEditor editor;
    Focusable sibling;
};
} // namespace

TEST (TextValueEditorKeys, ReturnMovesTheFocusOnAndCommitsTheTypedText)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    NumberEditorWindow w;
    Ref<Value> value (new Value ((int32_t) 5));
    Counts counts;
    ASSERT_TRUE (w.editor.edit (value));
    // Listening starts after edit(), so binding the value adds nothing to the counts.
    w.editor.addEditorListener (&counts);
    value->addValueListener (&counts);
    ASSERT_TRUE (w.focusEditor());

    w.editor.setText ("77", true);
    w.press (juce::KeyPress::returnKey);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return counts.finished == 1; }));
    EXPECT_TRUE (w.sibling.hasKeyboardFocus (false));
    EXPECT_EQ (value->getInt32(), 77);
    // The step from 5 to 77 must reach the listeners as a single change.
    EXPECT_EQ (counts.changes, 1);
    EXPECT_EQ (w.editor.getText(), "77");

    value->removeValueListener (&counts);
    w.editor.removeEditorListener (&counts);
}

TEST (TextValueEditorKeys, EscapeShowsTheValueAgainAndGivesTheFocusToTheAncestor)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    NumberEditorWindow w;
    Ref<Value> value (new Value ((int32_t) 5));
    Counts counts;
    ASSERT_TRUE (w.editor.edit (value));
    w.editor.addEditorListener (&counts);
    value->addValueListener (&counts);
    ASSERT_TRUE (w.focusEditor());

    w.editor.setText ("123", true);
    w.press (juce::KeyPress::escapeKey);
    // Escape reports the edit finished, then the focus loss commits the shown text.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return counts.finished == 2; }));
    // The editor's parent takes the focus here, not the sibling as after Return.
    EXPECT_TRUE (w.panel.hasKeyboardFocus (false));
    EXPECT_FALSE (w.editor.hasKeyboardFocus (false));
    EXPECT_EQ (w.editor.getText(), "5");
    EXPECT_EQ (value->getInt32(), 5);
    // The commit on focus loss uses the shown 5 again, so the typed 123 does not reach the value
    // and no change is reported.
    EXPECT_EQ (counts.changes, 0);

    value->removeValueListener (&counts);
    w.editor.removeEditorListener (&counts);
}

TEST (TextValueEditorKeys, ReturnInsideATableGivesTheFocusToTheTableAndCommits)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    juce::TableListBox table;
    table.setWantsKeyboardFocus (true);
    NumberEditorWindow w (&table);
    Ref<Value> value (new Value ((int32_t) 1));
    ASSERT_TRUE (w.editor.edit (value));
    ASSERT_TRUE (w.focusEditor());

    w.editor.setText ("-9", true);
    w.press (juce::KeyPress::returnKey);
    // No counting listener is attached here, so the wait is on the value itself.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return value->getInt32() == -9; }));
    EXPECT_TRUE (table.hasKeyboardFocus (false));
    EXPECT_FALSE (w.sibling.hasKeyboardFocus (false));
}

TEST (TextValueEditorKeys, GainingTheRealFocusIsReportedOnceWithTheTextSelected)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    struct FocusCount : kelt::FocusTextEditor::FocusListener
    {
        void textEditorFocusGained (juce::TextEditor& e) override
        {
            ++count;
            // Reading the selection inside the callback proves that the text is already selected
            // when listeners are told.
            selected = e.getHighlightedText();
        }
        int count = 0;
        juce::String selected;
    } listener;

    NumberEditorWindow w;
    Ref<Value> number (new Value ((int32_t) 42));
    w.editor.edit (number);
    w.editor.addFocusListener (&listener);
    ASSERT_TRUE (w.focusEditor());
    EXPECT_EQ (listener.count, 1);
    EXPECT_EQ (listener.selected, "42");

    w.press (juce::KeyPress::tabKey); // the focus moves on and back
    // The focus must really be gone before it is asked for again, otherwise there would be no
    // second gain to count.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! w.editor.hasKeyboardFocus (false); }));
    ASSERT_TRUE (w.focusEditor());
    EXPECT_EQ (listener.count, 2);
    w.editor.removeFocusListener (&listener);
}
