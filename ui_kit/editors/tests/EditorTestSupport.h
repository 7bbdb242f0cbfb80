#pragma once

// Test helpers shared by the editor tests: delivering what JUCE's text fields post,
// typing as a user does, and counting what a value and its editor report.

#include "foundation/trelm/Value.h"
#include "testing/MessagePump.h"
#include "ui_kit/editors/ValueEditor.h"

#include <gtest/gtest.h>

namespace editor_testing
{
// JUCE's text field tells its listeners (focus loss included) through posted
// messages; this runs everything posted so far, and what that posts in turn.
inline void flush()
{
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
}

/** Replaces the field's text by typing it key by key. */
inline void typeInto (juce::TextEditor& field, const juce::String& text)
{
    field.selectAll();
    for (auto c : text)
        field.keyPressed (juce::KeyPress (c, 0, c));
}

/** Counts the notifications of a value and of an editor it listens to. */
struct Counts : trelm::ValueListener, trelm::ValueEditorListener
{
    void valueTypeChanged (trelm::Value*) override { ++typeChanges; }
    void valueChanged (trelm::Value*) override { ++changes; }
    void editingFinished (trelm::ValueEditor*) override { ++finished; }
    int typeChanges = 0, changes = 0, finished = 0;
};
} // namespace editor_testing
