/*
 * Runs the family of string types through comparing, committing edited text, writing and reading
 * the text form, printing, searching and classifying. The types share one payload, a pointer to a
 * juce::String, and differ in whether they ignore case, keep line breaks or limit the length.
 * Values are built directly from a type and a payload, and a listener counts the notifications
 * that a commit sends. The last tests turn to the classifier, which gathers distinct texts in
 * sorted order.
 */
#include "foundation/text/TextSearch.h"
#include "foundation/text/ValueText.h"
#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/StringTypes.h"
#include "foundation/trelm/Value.h"

#include <gtest/gtest.h>

#include <memory>

using namespace trelm;

namespace
{
// Each call allocates a string of its own, so two values with equal text start from different
// pointers and comparing them has to look at the characters.
Value stringValue (const StringType& type, const juce::String& text)
{
    ValuePayload payload;
    payload.setPointer (new juce::String (text));
    return Value (type, payload);
}

// The value must hold a string payload, and the reference is good only while the value keeps that
// string.
const juce::String& heldString (const Value& v) { return *StringType::get (v.getPayload()); }

// Type changes and value changes are counted apart, because a commit that switches the type is
// expected to report one of each.
struct ChangeRecorder : ValueListener
{
    void valueTypeChanged (Value*) override { ++typeChanges; }
    void valueChanged (Value*) override { ++valueChanges; }
    int typeChanges = 0;
    int valueChanges = 0;
};
} // namespace

TEST (StringTypes, CompareIsCaseSensitiveOnlyForTheCaseSensitiveTypes)
{
    struct Case
    {
        const StringType* type;
        bool ignoresCase;
    };
    const Case cases[] = {
        { &StringType::instance(), false },
        { &TextType::instance(), false },
        { &LimitedTextType::instance(), false },
        { &WhitespaceInsensitiveStringType::instance(), false },
        { &CaseInsensitiveStringType::instance(), true },
        { &LimitedInsensitiveStringType::instance(), true },
        { &AtomicStringType::instance(), true },
    };
    for (const auto& c : cases)
    {
        const auto lower = stringValue (*c.type, "abc");
        const auto upper = stringValue (*c.type, "ABC");
        ASSERT_TRUE (c.type->canCompare (lower.getPayload(), upper.getPayload()));
        EXPECT_EQ (c.ignoresCase, c.type->compare (lower.getPayload(), upper.getPayload()) == 0);
        // The temporary values live until the end of the full expression, so their payloads stay
        // valid during the comparison.
        EXPECT_LT (c.type->compare (stringValue (*c.type, "abc").getPayload(), stringValue (*c.type, "abd").getPayload()), 0);
    }
    // An integer payload is refused here, which is why canCompare has to be asked before compare.
    EXPECT_FALSE (StringType::instance().canCompare (stringValue (StringType::instance(), "a").getPayload(), Value (1).getPayload()));
}

TEST (StringTypes, CommitCleansByTypeAndWhetherTheValueChangesType)
{
    const juce::String twoLines = "  a\nb  ";
    // 150 + 1 + 149 gives 300 characters, past the 256 that the limited types keep. The line break
    // sits at index 150, inside the part that is kept, so the rows also show what happens to it.
    const juce::String longText = juce::String::repeatedString ("x", 150) + "\n" + juce::String::repeatedString ("y", 149);
    struct Case
    {
        const char* name;
        const StringType* type;
        bool valueAlreadyOfType;
        juce::String text;
        juce::String expected;
    };
    // Trimming happens only when the value already has the type and the type does not keep line
    // breaks: "  a\nb  " becomes "a b" then, but "  a b  " when the type changes. Trimming comes
    // before the cut: with a leading space, the limited insensitive type still keeps the first 256
    // characters of longText, where cutting first would leave 255. The limited text type cuts
    // without trimming, so its two leading spaces count towards the 256.
    const Case cases[] = {
        { "case-insensitive, same type", &CaseInsensitiveStringType::instance(), true, twoLines, "a b" },
        { "case-insensitive, new type", &CaseInsensitiveStringType::instance(), false, twoLines, "  a b  " },
        { "limited insensitive, same type", &LimitedInsensitiveStringType::instance(), true, " " + longText, longText.substring (0, 256).replaceCharacter ('\n', ' ') },
        { "limited insensitive, new type", &LimitedInsensitiveStringType::instance(), false, longText, longText.substring (0, 256).replaceCharacter ('\n', ' ') },
        { "text, same type", &TextType::instance(), true, longText, longText },
        { "text, new type", &TextType::instance(), false, twoLines, twoLines },
        { "limited text, same type", &LimitedTextType::instance(), true, longText, longText.substring (0, 256) },
        { "limited text, new type", &LimitedTextType::instance(), false, "  " + longText, ("  " + longText).substring (0, 256) },
        { "string, same type", &StringType::instance(), true, twoLines, "a b" },
        { "string, new type", &StringType::instance(), false, twoLines, "  a b  " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // "old" differs from the texts committed, and 12 is not a string, so each row must report
        // a value change.
        Value value = c.valueAlreadyOfType ? stringValue (*c.type, "old") : Value (12);
        ChangeRecorder recorder;
        value.addValueListener (&recorder);
        c.type->commitEditedText (c.text, value);
        // The recorder is destroyed before the value, so it has to be taken off the listener list
        // first.
        value.removeValueListener (&recorder);

        EXPECT_EQ (c.type, value.getType());
        EXPECT_EQ (c.expected, heldString (value));
        EXPECT_EQ (c.valueAlreadyOfType ? 0 : 1, recorder.typeChanges);
        EXPECT_EQ (1, recorder.valueChanges);
    }
}

TEST (StringTypes, CommittingTheHeldTextTellsNobody)
{
    const StringType* types[] = { &StringType::instance(), &CaseInsensitiveStringType::instance(), &TextType::instance() };
    for (const StringType* type : types)
    {
        // The spaces matter: if the commit trimmed before comparing, " same " would become "same"
        // and look like a change for the types that trim.
        Value value = stringValue (*type, " same ");
        ChangeRecorder recorder;
        value.addValueListener (&recorder);
        type->commitEditedText (" same ", value);
        value.removeValueListener (&recorder);
        EXPECT_EQ (0, recorder.typeChanges + recorder.valueChanges);
        EXPECT_EQ (juce::String (" same "), heldString (value));
    }
}

TEST (StringTypes, TextFormQuotesWhatWouldNotReadAsOneIdentifier)
{
    struct Case
    {
        juce::String string;
        const char* expected;
    };
    // Words such as now, ms and true, and the digits 12, are quoted although they hold no spaces,
    // since bare they would not read back as an identifier. Inside quotes, a quote or a backslash
    // gets a backslash in front. Accented letters force quotes too.
    const Case cases[] = {
        { "abc", "abc" },
        { "x1", "x1" },
        { "a b", "\"a b\"" },
        { "", "\"\"" },
        { "now", "\"now\"" },
        { "ms", "\"ms\"" },
        { "true", "\"true\"" },
        { "12", "\"12\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "C:\\dir\\", "\"C:\\\\dir\\\\\"" },
        { juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")), "\"\xc3\xa9t\xc3\xa9\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.string);
        // juce::String expects plain ASCII from a char pointer, so the UTF-8 bytes need the
        // explicit pointer type.
        EXPECT_EQ (juce::String (juce::CharPointer_UTF8 (c.expected)), toValueText (c.string));
    }
}

TEST (StringTypes, ParseReadsIdentifiersAndQuotedLiteralsOnly)
{
    struct Case
    {
        const StringType* type;
        juce::String text;
        bool reads;
        juce::String expected;
    };
    // Reading turns a line break into a space for the string type but keeps it for the text type.
    // Padding inside quotes survives, as it does when a commit changes the type. An unquoted
    // number or truth word is refused, not converted to a string.
    const Case cases[] = {
        { &StringType::instance(), "name", true, "name" },
        { &StringType::instance(), "\"\\\"\"", true, "\"" },
        { &StringType::instance(), "\"a\\\\b\"", true, "a\\b" },
        { &StringType::instance(), juce::String (juce::CharPointer_UTF8 ("\"\xe6\x97\xa5\xe6\x9c\xac.wav\"")), true,
          juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac.wav")) },
        { &StringType::instance(), "\"two\nlines\"", true, "two lines" },
        { &TextType::instance(), "\"two\nlines\"", true, "two\nlines" },
        { &StringType::instance(), "\" padded \"", true, " padded " },
        { &StringType::instance(), "42", false, "" },
        { &StringType::instance(), "true", false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Value result;
        EXPECT_EQ (c.reads, fromValueText (*c.type, c.text, result));
        if (c.reads)
        {
            EXPECT_EQ (c.type, result.getType());
            EXPECT_EQ (c.expected, heldString (result));
        }
    }
}

TEST (StringTypes, PrettyPrintAndSearchUseTheStringItself)
{
    const auto v = stringValue (CaseInsensitiveStringType::instance(), "Kick Drum");
    EXPECT_EQ (juce::String ("Kick Drum"), v.getType()->prettyPrint (v.getPayload()));
    // The type ignores case when comparing, but a search follows its own flag: "kick" finds "Kick
    // Drum" only while the third argument is false.
    EXPECT_TRUE (v.getType()->matches (v.getPayload(), TextSearch ("kick", TextSearch::startsWith, false, false)));
    EXPECT_FALSE (v.getType()->matches (v.getPayload(), TextSearch ("kick", TextSearch::startsWith, true, false)));
}

TEST (StringTypes, OnlyTheLimitedInsensitiveTypeClassifies)
{
    const auto v = stringValue (LimitedInsensitiveStringType::instance(), "x");
    EXPECT_TRUE (LimitedInsensitiveStringType::instance().isClassifiable (v.getPayload()));
    EXPECT_FALSE (StringType::instance().isClassifiable (v.getPayload()));
    // The caller owns the classifier it gets back, so it goes straight into a unique_ptr.
    std::unique_ptr<Classifier> classifier (LimitedInsensitiveStringType::instance().createClassifier (v.getPayload()));
    EXPECT_NE (nullptr, dynamic_cast<CaseSensitiveStringClassifier*> (classifier.get()));
}

TEST (StringTypes, ClassifierKeepsDistinctTextsInCharacterCodeOrder)
{
    CaseSensitiveStringClassifier classifier;
    for (const char* text : { "b", "a", "b", "B" })
        classifier.add (Value (text));
    // An integer is filed under its text, so 7 appears as the string "7" and is found again by the
    // integer value.
    classifier.add (Value (7));
    classifier.add (Value ("two words"));

    const auto& values = classifier.values();
    // "b" went in twice but is listed once. Character codes set the order: 7 (55), B (66), a (97),
    // b (98), t (116).
    const char* expected[] = { "7", "B", "a", "b", "two words" };
    ASSERT_EQ (5, values.size());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (values.get (i).isString());
        EXPECT_EQ (juce::String (expected[i]), values.get (i).getString());
    }
    EXPECT_FALSE (classifier.contains (Value ("A")));
    EXPECT_TRUE (classifier.contains (Value ("B")));
    EXPECT_TRUE (classifier.contains (Value (7)));

    Values replacement;
    replacement.add (Value ("z"));
    replacement.add (Value ("y"));
    // setValues replaces the old contents and sorts the new ones, so "y" comes first although "z"
    // was added first.
    classifier.setValues (replacement);
    ASSERT_EQ (2, classifier.values().size());
    EXPECT_EQ (juce::String ("y"), classifier.values().get (0).getString());
    EXPECT_FALSE (classifier.contains (Value ("b")));
}
