/*
 * Checks the helpers that the upload forms share: setting up editors and the privacy box, drawing
 * the image buttons, reading edits into the details and closing the form. Each test builds real
 * JUCE components without a window, calls a helper directly and reads the components back. Texts
 * are set without notification, so no change is reported by the editor and the explicit call to
 * the helper is what has the effect. Most tests run through a table whose rows each start from
 * fresh components.
 */
#include "online/services/UploadFormParts.h"

#include <gtest/gtest.h>

namespace remote_media
{
namespace
{
// tagLimit counts the fixed tags as well, and a negative value means no limit. fieldAfter is the
// text left in the editor, which the helper rewrites when it drops tags.
struct TagsCase
{
    const char* typed;
    int tagLimit;
    int fixedTags;
    juce::StringArray expected;
    const char* fieldAfter;
};

// With a limit of 5 and 2 fixed tags, 3 places remain: "a,b,c,d" yields a, b and c, and the field
// is cut to "a,b,c". A limit of 1 with 2 fixed tags leaves no place, so the field is emptied, as
// it is with a limit of 0. Empty pieces between commas count as tags, but an empty field gives
// none.
TEST (UploadFormParts, TheTagsFieldSplitsAtCommasAndKeepsWithinTheLimit)
{
    const TagsCase cases[] = {
        { "", -1, 0, {}, "" },
        { "a,b", -1, 0, { "a", "b" }, "a,b" },
        { " a , b", -1, 0, { " a ", " b" }, " a , b" }, // pieces are not trimmed
        { "a,,b,", -1, 0, { "a", "", "b", "" }, "a,,b," },
        { "a,b,c,d", 5, 2, { "a", "b", "c" }, "a,b,c" },
        { "a,b,c", 5, 2, { "a", "b", "c" }, "a,b,c" },
        { "a,b", 1, 2, {}, "" },
        { "a", 0, 0, {}, "" },
    };
    for (auto& c : cases)
    {
        juce::TextEditor editor;
        editor.setText (c.typed, false);
        // Has to run before the next check, because this call is what shortens the text in the
        // editor.
        EXPECT_EQ (readTagsField (editor, c.tagLimit, c.fixedTags), c.expected) << c.typed;
        EXPECT_EQ (editor.getText(), juce::String (c.fieldAfter)) << c.typed;
    }
}

TEST (UploadFormParts, ARequiredTitlesOutlineIsRedOnlyWhileItIsEmpty)
{
    juce::TextEditor editor;
    // Taken from the look and feel, so the test holds for any colour scheme: once the title has
    // text, the outline has to return to this colour.
    const auto own = editor.getLookAndFeel().findColour (juce::TextEditor::outlineColourId);
    markRequiredTitle (editor);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffff0000));
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xffff0000));
    editor.setText ("Set", false);
    markRequiredTitle (editor);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), own);
}

TEST (UploadFormParts, TheButtonDrawingsFillTheirSizeAndDifferWhenHighlighted)
{
    for (int size : { 18, 60, 80 })
    {
        auto normal = makeAddImageDrawing (size, false);
        auto over = makeAddImageDrawing (size, true);
        EXPECT_EQ (normal->getDrawableBounds().getSmallestIntegerContainer(), juce::Rectangle<int> (0, 0, size, size));
        // The fill colour can be read only from a DrawablePath, so the drawings have to be of that
        // type. The assertion stops the test before a null pointer is used.
        auto* a = dynamic_cast<juce::DrawablePath*> (normal.get());
        auto* b = dynamic_cast<juce::DrawablePath*> (over.get());
        ASSERT_TRUE (a != nullptr && b != nullptr);
        EXPECT_NE (a->getFill().colour, b->getFill().colour);
        EXPECT_EQ (makeRemoveImageDrawing (size, false)->getDrawableBounds().getSmallestIntegerContainer(),
                   juce::Rectangle<int> (0, 0, size, size));
    }
}
// handled is the helper's return value and tells whether the click belonged to one of the form's
// three buttons. It is separate from closed: Ok without permission is handled, yet the form stays
// open.
struct FormButtonCase
{
    const char* clicked; // a button's name, or "other"
    bool okAllowed;
    bool handled;
    bool closed; // the form hidden (it has no dialog to end)
};

TEST (UploadFormParts, TheThreeButtonsCloseTheFormAndOkOnlyWhenAllowed)
{
    const FormButtonCase cases[] = {
        { "Ok", true, true, true },
        { "Ok", false, true, false },
        { "Cancel", false, true, true },
        { "Logout", false, true, true },
        { "other", true, false, false },
    };
    for (auto& c : cases)
    {
        juce::Component form;
        juce::TextButton logout { "Logout" }, ok { "Ok" }, cancel { "Cancel" }, other { "other" };
        // A JUCE component starts out invisible, so without this the form would look closed in
        // every row.
        form.setVisible (true);
        juce::Button* clicked = &other;
        for (auto* button : { &logout, &ok, &cancel })
            if (button->getName() == c.clicked)
                clicked = button;
        EXPECT_EQ (closeForFormButton (form, clicked, logout, ok, cancel, c.okAllowed), c.handled) << c.clicked;
        EXPECT_EQ (form.isVisible(), ! c.closed) << c.clicked;
    }
}

// Counts the change messages, so a test can show that none arrived.
struct CountingComboListener : juce::ComboBox::Listener
{
    void comboBoxChanged (juce::ComboBox*) override { ++changes; }
    int changes = 0;
};

// Ids start at 1 because JUCE uses 0 for "nothing selected". The item at index 1 therefore has id
// 2, and the first choice is selected by id 1.
TEST (UploadFormParts, ThePrivacyBoxNumbersItsChoicesAndChoosesTheFirst)
{
    juce::Component form;
    juce::ComboBox box;
    CountingComboListener listener;
    setUpPrivacyBox (form, box, listener, { "Public", "Unlisted", "Private" });
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "Public");
    EXPECT_EQ (box.getItemText (2), "Private");
    EXPECT_EQ (box.getItemId (1), 2);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getParentComponent(), &form);
    EXPECT_TRUE (box.isVisible());
    EXPECT_EQ (listener.changes, 0) << "the choice is told from the message loop";
    // The listener is declared after the box and so destroyed before it; removing it keeps the box
    // from holding a pointer to an object that is gone.
    box.removeListener (&listener);
}

TEST (UploadFormParts, TheEditorsGetTheirHintsAndTheFormsFont)
{
    juce::TextEditor title, tags, description;
    setUpTextEditors (title, tags, description);
    EXPECT_EQ (title.getTextToShowWhenEmpty(), "Title");
    EXPECT_EQ (tags.getTextToShowWhenEmpty(), "Tags (comma separated)");
    EXPECT_EQ (description.getTextToShowWhenEmpty(), "Description");
    for (auto* editor : { &title, &tags, &description })
        EXPECT_FLOAT_EQ (editor->getFont().getHeight(), editorFontHeight);
    EXPECT_FALSE (title.isMultiLine());
    EXPECT_FALSE (tags.isMultiLine());
    EXPECT_TRUE (description.isMultiLine());
    EXPECT_TRUE (description.getReturnKeyStartsNewLine());
}
// Holds one edit and the state expected of all the details afterwards, so a row also shows what
// the edit must leave alone.
struct EditCase
{
    const char* edited; // "title", "tags" or "description"
    const char* text;
    bool titleRequired;
    const char* title;
    const char* description;
    juce::StringArray tags;
    bool redOutline;
};

TEST (UploadFormParts, AnEditChangesOnlyItsOwnPartOfTheDetails)
{
    const EditCase cases[] = {
        { "title", "Set", true, "Set", "old", { "x" }, false },
        { "title", "", true, "", "old", { "x" }, true },
        { "title", "", false, "", "old", { "x" }, false },
        { "description", "Live", true, "old", "Live", { "x" }, false },
        { "tags", "a,b,c", false, "old", "old", { "a", "b" }, false }, // a limit of 3 with one fixed tag
    };
    for (auto& c : cases)
    {
        juce::TextEditor title { "title" }, tags { "tags" }, description { "description" };
        UploadDetails details;
        details.title = "old";
        details.description = "old";
        details.tagLimit = 3;
        details.fixedTags = { "fixed" };
        // The tags go to a list handed over separately from the details, so the caller decides
        // which of its lists receives them.
        juce::StringArray tagsTarget { "x" };
        auto& edited = juce::String (c.edited) == "title" ? title : juce::String (c.edited) == "tags" ? tags : description;
        edited.setText (c.text, false);
        readFormEdit (edited, title, &tags, description, details, tagsTarget, c.titleRequired);
        EXPECT_EQ (details.title, juce::String (c.title)) << c.edited << " " << c.text;
        EXPECT_EQ (details.description, juce::String (c.description)) << c.edited << " " << c.text;
        EXPECT_EQ (tagsTarget, c.tags) << c.edited << " " << c.text;
        EXPECT_EQ (title.findColour (juce::TextEditor::outlineColourId) == juce::Colour (0xffff0000), c.redOutline) << c.edited;
    }

    // A form without tags: an editor that is none of its own changes nothing.
    juce::TextEditor title, description, stranger;
    UploadDetails details;
    juce::StringArray tagsTarget { "x" };
    stranger.setText ("a,b", false);
    // A null pointer stands for a form without a tags field. The stranger matches neither
    // remaining editor, so its text must not end up in the tags or the title.
    readFormEdit (stranger, title, nullptr, description, details, tagsTarget, true);
    EXPECT_EQ (tagsTarget, juce::StringArray { "x" });
    EXPECT_TRUE (details.title.isEmpty());
}
} // namespace
} // namespace remote_media
