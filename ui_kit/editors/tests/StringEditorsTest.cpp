/*
 * Runs the string editors through setting up, binding, typing, committing and creation by their
 * types. Most tests loop over editorKinds, which pairs a factory with the one type its editor
 * binds to and the limits its field should have. Text reaches a value by two routes: through the
 * field, where focus loss is posted and flushed, or by calling fromText directly, and the two do
 * not clean it alike. The last tests call registerStringEditors first, since they ask the types
 * themselves for editors and for painting.
 */
#include "ui_kit/editors/StringEditors.h"

#include "ui_kit/editors/ValueViewer.h"
#include "ui_kit/editors/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using core::Ref;
using editor_testing::Counts;
using editor_testing::flush;
using namespace trelm;

namespace
{
Ref<Value> stringValue (const StringType& type, const juce::String& text)
{
    ValuePayload payload;
    payload.setPointer (new juce::String (text));
    return Ref<Value> (new Value (type, payload));
}

// Refers to the string inside the payload and makes no copy, so read it afresh after a commit
// instead of keeping the reference.
const juce::String& heldString (const Value& v) { return *StringType::get (v.getPayload()); }

struct EditorKind
{
    const char* name;
    std::function<TextValueEditor*()> make;
    const StringType* type;
    bool multiLine;
    int maximumLength; // 0: none
};

// Other tables in these tests pick entries by index (0 string, 1 case-insensitive, 2 limited
// insensitive, 3 text, 4 limited text), so a new kind belongs at the end.
const EditorKind editorKinds[] = {
    { "string", [] { return new StringType::Editor(); }, &StringType::instance(), false, 0 },
    { "case-insensitive", [] { return new CaseInsensitiveStringType::Editor(); }, &CaseInsensitiveStringType::instance(), false, 0 },
    { "limited insensitive", [] { return new LimitedInsensitiveStringType::Editor(); }, &LimitedInsensitiveStringType::instance(), false, 256 },
    { "text", [] { return new TextType::Editor(); }, &TextType::instance(), true, 0 },
    { "limited text", [] { return new LimitedTextType::Editor(); }, &LimitedTextType::instance(), true, 256 },
};

// Whitespace-insensitive and atomic strings have no entry in editorKinds, so every editor there
// has to refuse them.
const StringType* const allStringTypes[] = {
    &StringType::instance(),         &CaseInsensitiveStringType::instance(),     &LimitedInsensitiveStringType::instance(),
    &TextType::instance(),           &LimitedTextType::instance(),               &WhitespaceInsensitiveStringType::instance(),
    &AtomicStringType::instance(),
};

/** Types the text as a user would, replacing what the field shows, then takes the focus away. */
void typeAndLeave (TextValueEditor& editor, const juce::String& text)
{
    editor.selectAll();
    editor.insertTextAtCaret (text);
    editor.focusLost (juce::Component::focusChangedDirectly);
    flush();
}
} // namespace

TEST (StringEditors, EachSetsUpItsTextFieldAndNeverChecksWhileTyping)
{
    const juce::String longText = juce::String::repeatedString ("abc", 100); // 300 characters
    for (const auto& kind : editorKinds)
    {
        SCOPED_TRACE (kind.name);
        std::unique_ptr<TextValueEditor> editor (kind.make());
        EXPECT_EQ (editor->isMultiLine(), kind.multiLine);
        EXPECT_FALSE (editor->isValidating());
        EXPECT_TRUE (editor->isValidText ("anything at all"));

        // Inserted in one go into an unbound editor: the 300 characters are cut to 256 by the
        // field itself, before a commit is involved.
        editor->insertTextAtCaret (longText);
        EXPECT_EQ (editor->getTotalNumChars(), kind.maximumLength > 0 ? kind.maximumLength : 300);
    }
}

TEST (StringEditors, EachAcceptsValuesOfExactlyItsOwnTypeAndLeavesOthersUntouched)
{
    for (const auto& kind : editorKinds)
    {
        for (const auto* type : allStringTypes)
        {
            SCOPED_TRACE (juce::String (kind.name) + " given a value of another type");
            std::unique_ptr<TextValueEditor> editor (kind.make());
            auto value = stringValue (*type, "held");
            Counts changes;
            value->addValueListener (&changes);
            // Compares addresses, as each type is a single instance. A related string type
            // therefore counts as foreign, even where one editor class derives from another.
            const bool own = type == kind.type;
            EXPECT_EQ (editor->edit (value), own);
            EXPECT_EQ (editor->getText(), own ? "held" : "");
            // The word has no outer spaces or line break, so no type's cleaning alters it and one
            // expected text serves all kinds.
            typeAndLeave (*editor, "typed");
            EXPECT_EQ (value->getType(), type);
            EXPECT_EQ (heldString (*value), own ? "typed" : "held");
            EXPECT_EQ (changes.changes, own ? 1 : 0);
            EXPECT_EQ (changes.typeChanges, 0);
            value->removeValueListener (&changes);
        }
        // Nor values of a type that is no string at all.
        std::unique_ptr<TextValueEditor> editor (kind.make());
        Ref<Value> number (new Value ((int32_t) 7));
        EXPECT_FALSE (editor->edit (number));
        typeAndLeave (*editor, "typed");
        EXPECT_EQ (number->getInt32(), 7);
    }
}

TEST (StringEditors, TypedTextIsCleanedAsTheEditorsTypeRequires)
{
    // Through the field, the single-line kinds turn the line break into a space and lose the outer
    // spaces, giving "a b". Text keeps everything, while limited text trims the ends but keeps the
    // break. Letter case survives in the case-insensitive type, which the "MiXeD" row shows.
    const juce::String twoLines = "  a\nb  ";
    const juce::String long300 = juce::String::repeatedString ("x", 150) + "\n" + juce::String::repeatedString ("y", 149);
    const struct { int kind; juce::String typed; juce::String stored; } cases[] = {
        { 0, twoLines, "a b" },
        { 1, twoLines, "a b" },
        { 1, "  MiXeD  ", "MiXeD" },
        { 3, twoLines, twoLines },
        { 3, long300, long300 },
        { 4, twoLines, "a\nb" },
    };
    for (const auto& c : cases)
    {
        const auto& kind = editorKinds[c.kind];
        SCOPED_TRACE (juce::String (kind.name) + ": " + c.typed.quoted());
        std::unique_ptr<TextValueEditor> editor (kind.make());
        auto value = stringValue (*kind.type, "old");
        Counts changes;
        value->addValueListener (&changes);
        editor->addEditorListener (&changes);
        // Both listeners are in place before binding, so the single change expected below also
        // rules out a write from merely showing "old".
        ASSERT_TRUE (editor->edit (value));
        typeAndLeave (*editor, c.typed);
        EXPECT_EQ (heldString (*value), c.stored);
        EXPECT_EQ (changes.changes, 1);
        EXPECT_EQ (changes.finished, 1);
        // The field shows the value again after the commit.
        EXPECT_EQ (editor->getText(), c.stored);
        value->removeValueListener (&changes);
    }
}

TEST (StringEditors, LimitedTypesCutAt256AgainWhenCommitting)
{
    // The field's limit holds while typing; text given to the commit directly is cut too.
    const juce::String long300 = juce::String::repeatedString ("x", 150) + "\n" + juce::String::repeatedString ("y", 149);
    LimitedTextType::Editor limited;
    auto value = stringValue (LimitedTextType::instance(), "old");
    ASSERT_TRUE (limited.edit (value));
    EXPECT_TRUE (limited.fromText (long300, *value));
    // The first 256 characters are 150 x, the line break and 105 y, so the cut falls behind the
    // break and the next check can still find it.
    EXPECT_EQ (heldString (*value), long300.substring (0, 256));
    EXPECT_TRUE (heldString (*value).containsChar ('\n'));

    LimitedInsensitiveStringType::Editor insensitive;
    auto other = stringValue (LimitedInsensitiveStringType::instance(), "old");
    ASSERT_TRUE (insensitive.edit (other));
    // The leading space makes 301 characters. The result starts with x and is still 256 long, so
    // the trimming comes before the cut; the other way round 255 would remain.
    EXPECT_TRUE (insensitive.fromText (" " + long300, *other));
    EXPECT_EQ (heldString (*other), long300.substring (0, 256).replaceCharacter ('\n', ' '));

    TextType::Editor text;
    auto whole = stringValue (TextType::instance(), "old");
    ASSERT_TRUE (text.edit (whole));
    EXPECT_TRUE (text.fromText (long300, *whole));
    // The plain text type has no limit, so all 300 characters arrive.
    EXPECT_EQ (heldString (*whole).length(), 300);
}

TEST (StringEditors, ACommitIntoAValueOfAnotherTypeRetypesIt)
{
    // The value type changes only through the commit operation itself (the
    // editors never bind such a value): listeners hear the type change first.
    CaseInsensitiveStringType::Editor editor;
    Ref<Value> value (new Value ((int32_t) 3));
    Counts changes;
    value->addValueListener (&changes);
    EXPECT_TRUE (editor.fromText ("  a\nb  ", *value));
    EXPECT_EQ (value->getType(), &CaseInsensitiveStringType::instance());
    // The line break became a space but the outer spaces stayed. For this editor fromText does not
    // trim, although the same text typed into the field is stored as "a b".
    EXPECT_EQ (heldString (*value), "  a b  ");
    EXPECT_EQ (changes.typeChanges, 1);
    EXPECT_EQ (changes.changes, 1);
    value->removeValueListener (&changes);
}

TEST (StringEditors, LeavingWithTheHeldTextUnchangedTellsNobody)
{
    for (const auto& kind : editorKinds)
    {
        SCOPED_TRACE (kind.name);
        std::unique_ptr<TextValueEditor> editor (kind.make());
        auto value = stringValue (*kind.type, "same");
        Counts changes;
        value->addValueListener (&changes);
        ASSERT_TRUE (editor->edit (value));
        // Leaves without typing, so the field still holds "same", and a commit of equal text must
        // not notify.
        editor->focusLost (juce::Component::focusChangedDirectly);
        flush();
        EXPECT_EQ (changes.changes + changes.typeChanges, 0);
        value->removeValueListener (&changes);
    }
}

TEST (StringEditors, PaintLikeATextFieldAndAreNamedLikeOne)
{
    StringType::Editor editor;
    juce::String name;
    // getName writes into the string passed to it: the generated name at first, then the
    // component's own name once one is set.
    editor.getName (name);
    EXPECT_EQ (name, editor.getGeneratedName());
    editor.setName ("field");
    editor.getName (name);
    EXPECT_EQ (name, "field");
    EXPECT_EQ (&editor.getComponent(), &editor);

    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::green);
    editor.setSize (40, 20);
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    // The field is empty and the sample is taken at its centre, away from outline and text, so the
    // background colour is what shows.
    EXPECT_EQ (image.getPixelAt (20, 10), juce::Colours::green);
}

TEST (StringEditors, TheTypesMakeTheirEditorsOnceRegistered)
{
    registerStringEditors();
    registerStringEditors(); // harmless twice
    // kind is an index into editorKinds. A type may hand out an editor that then refuses its
    // value, so creation and binding are checked separately.
    const struct { const StringType* type; int kind; bool acceptsItsOwnValue; } cases[] = {
        { &StringType::instance(), 0, true },
        { &WhitespaceInsensitiveStringType::instance(), 0, false }, // hands out the plain editor, which refuses it
        { &CaseInsensitiveStringType::instance(), 1, true },
        { &AtomicStringType::instance(), 1, false },
        { &LimitedInsensitiveStringType::instance(), 2, true },
        { &TextType::instance(), 3, true },
        { &LimitedTextType::instance(), 4, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (editorKinds[c.kind].name);
        auto value = stringValue (*c.type, "v");
        EXPECT_TRUE (c.type->isEditable (value->getPayload()));
        std::unique_ptr<ValueEditor> made (value->createEditor());
        ASSERT_NE (made, nullptr);
        std::unique_ptr<TextValueEditor> expected (editorKinds[c.kind].make());
        // typeid of the dereferenced pointers compares the actual classes, so a derived editor
        // would fail here where a dynamic_cast would let it through.
        EXPECT_EQ (typeid (*made), typeid (*expected));
        EXPECT_TRUE (value->isOwnEditor (*made));
        EXPECT_EQ (made->edit (value), c.acceptsItsOwnValue);
    }

    // The plain string test also takes the text editors, which derive from its editor.
    auto plain = stringValue (StringType::instance(), "p");
    TextType::Editor text;
    LimitedTextType::Editor limitedText;
    CaseInsensitiveStringType::Editor insensitive;
    EXPECT_TRUE (plain->isOwnEditor (text));
    EXPECT_TRUE (plain->isOwnEditor (limitedText));
    EXPECT_FALSE (plain->isOwnEditor (insensitive));
    // The tolerance does not carry over to the text type, which does not count the limited text
    // editor as its own.
    EXPECT_FALSE (stringValue (TextType::instance(), "t")->isOwnEditor (limitedText));
}

TEST (StringEditors, RegisteredStringsPresentThemselvesAsTheirText)
{
    registerStringEditors();
    auto value = stringValue (TextType::instance(), "Wide text WWW");
    EXPECT_TRUE (value->getType()->isPresentable (value->getPayload()));
    // Being presentable does not imply a viewer: the type returns none, and the text is drawn by
    // paintValue below.
    EXPECT_EQ (value->getType()->createViewer (value->getPayload()), nullptr);

    SurfaceStyle style;
    style.setColour (juce::Colours::red);
    style.setFont (juce::Font (14.0f));
    juce::Image image (juce::Image::ARGB, 120, 20, true);
    {
        juce::Graphics g (image);
        paintValue (*value, g, { 0, 0, 120, 20 }, { 0, 0, 120, 20 }, style);
    }
    // The image starts transparent, so whatever is opaque was drawn by paintValue. Pixels with an
    // alpha of 128 or less are skipped, which leaves out the faint edges of the glyphs.
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                ++inked;
                EXPECT_GT (image.getPixelAt (x, y).getRed(), 200);
            }
    // Guards against an empty painting, for which the colour check in the loop would never run.
    EXPECT_GT (inked, 20);
}
