#pragma once

#include "database/tests/SampleRowsFixture.h"
#include "testing/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace pack_editor_testing
{
using rows_testing::id64;

/** The collection's database (whole schema, temporary user folder, manual timers) for an
    editor test, with the edition's switches chosen per test. */
class EditorFixture : public rows_testing::SampleRowsFixture
{
protected:
    static samples::Edition editionWith (bool video, bool drumming)
    {
        auto e = edition();
        e.video = video;
        e.drummingGrid = drumming;
        return e;
    }

    int count (const juce::String& table) { return queryValue ("SELECT COUNT(*) FROM " + table).getIntValue(); }

    /** Every later insert into the table fails, inside the writer's transaction. */
    void makeInsertsFail (const juce::String& table)
    {
        const auto result = query ("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table
                                   + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        ASSERT_TRUE (result.isEmpty()) << result[0];
    }

    int64_t addPack (const juce::String& name, const juce::NamedValueSet& more = {})
    {
        juce::NamedValueSet values { { "name", name } };
        for (const auto& v : more)
            values.set (v.name, v.value);
        return db().insertOrFail ("samplePacks", values);
    }

    int64_t addSession (int64_t packId, int columns, int rows, bool isDefault = false)
    {
        return db().insertOrFail ("sampleSessions", { { "samplePackId", id64 (packId) },
                                                      { "columnCount", columns },
                                                      { "rowCount", rows },
                                                      { "isDefault", isDefault ? 1 : 0 } });
    }

    /** A click as a button's own: posted, then delivered. */
    static void click (juce::Button& button)
    {
        button.triggerClick();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    /** Types into a text editor opened for the label, as the label would tell its
        listener (a label without a window closes its editor when it cannot take the
        focus, so the editor is made here); the text left once its notifications are
        through. The listener is told of the close afterwards. */
    static juce::String typeInto (juce::Label& label, juce::Label::Listener& listener, const juce::String& text,
                                  std::function<void()> whileOpen = {})
    {
        juce::TextEditor editor;
        listener.editorShown (&label, editor);
        editor.insertTextAtCaret (text);
        quelbrane_testing::flushPostedMessages (4);
        if (whileOpen)
            whileOpen();
        listener.editorHidden (&label, editor);
        return editor.getText();
    }

    /** Selects the entry with that text, telling the box's listeners. */
    static void choose (juce::ComboBox& box, const juce::String& text)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == text)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
    }
};
} // namespace pack_editor_testing
