/*
 * Checks how a number editor binds, follows and commits its value without a window: the tests call
 * focusLost directly in place of a real focus change. Typed text stays in the editor until the
 * focus is lost, when it is either written to the value or replaced by the value's own text.
 */
#include "ui_kit/editors/TextValueEditor.h"

#include "ui_kit/editors/tests/EditorTestSupport.h"
#include "ui_kit/editors/tests/NumberEditor.h"

#include <gtest/gtest.h>

using core::Ref;
using editor_testing::Counts;
using editor_testing::flush;
using text_value_editor_tests::NumberEditor;
using trelm::Value;


TEST (TextValueEditor, BindingShowsTheTextAndRefusesOtherTypesUntouched)
{
    NumberEditor editor;
    Ref<Value> number (new Value ((int32_t) 42));
    EXPECT_TRUE (editor.edit (number));
    EXPECT_EQ (editor.getText(), "42");

    Ref<Value> text (new Value ("hello"));
    Counts counts;
    text->addValueListener (&counts);
    editor.setText ("typed", false);
    // The refused edit also lets go of the 42 bound before, yet leaves the typed text standing.
    EXPECT_FALSE (editor.edit (text));
    EXPECT_FALSE (editor.getValue());
    EXPECT_EQ (editor.getText(), "typed");
    editor.focusLost (juce::Component::focusChangedDirectly); // no value bound: no commit
    flush();
    EXPECT_EQ (text->getString(), "hello");
    EXPECT_EQ (counts.changes, 0);
    text->removeValueListener (&counts);
}

TEST (TextValueEditor, AValueThatChangesToAnotherTypeLeavesTheEditorEmpty)
{
    NumberEditor editor;
    Ref<Value> value (new Value ((int32_t) 1));
    editor.edit (value);
    value->set ((int32_t) 7);
    EXPECT_EQ (editor.getText(), "7");
    // A string is not a value this editor takes, so it drops the binding, and the value keeps its
    // new content.
    value->set (juce::String ("words"));
    EXPECT_FALSE (editor.getValue());
    EXPECT_EQ (value->getString(), "words");
}

TEST (TextValueEditor, FocusLossCommitsTheTypedTextOrShowsTheValueAgain)
{
    NumberEditor editor;
    Ref<Value> value (new Value ((int32_t) 5));
    Counts counts;
    editor.edit (value);
    editor.addEditorListener (&counts);
    value->addValueListener (&counts);

    editor.setText ("123", true);
    flush();
    EXPECT_EQ (value->getInt32(), 5); // never while typing
    editor.focusLost (juce::Component::focusChangedDirectly);
    flush();
    EXPECT_EQ (value->getInt32(), 123);
    EXPECT_EQ (counts.changes, 1);
    EXPECT_EQ (counts.finished, 1);

    // "abc" is no number, so the focus loss brings back 123; the edit still counts as finished,
    // which makes two.
    editor.setText ("abc", true);
    editor.focusLost (juce::Component::focusChangedDirectly);
    flush();
    EXPECT_EQ (value->getInt32(), 123);
    EXPECT_EQ (editor.getText(), "123");
    EXPECT_EQ (counts.finished, 2);
    value->removeValueListener (&counts);
    editor.removeEditorListener (&counts);
}

