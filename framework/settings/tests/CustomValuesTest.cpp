/*
 * Checks the text forms in which the custom property values are stored, and how forgiving they are
 * when read back. The tests write a value to text, read text into another instance and compare the
 * fields, then feed in incomplete or loosely written text. Instances often start with non-default
 * contents, which shows whether reading replaces a field or leaves it alone.
 */
#include "framework/settings/CustomValues.h"

#include <gtest/gtest.h>

using namespace settings;

TEST (ControllerMappingPropertyValue, TextFormListsEveryField)
{
    // The constructor takes the controller number before the three flags, while the text puts it
    // last.
    const ControllerMappingPropertyValue mapping ("Pad In", "Pad Out", 42, true, false, true);
    EXPECT_EQ (mapping.toText(), "in:Pad In out:Pad Out useIn:1 useOut:0 forced:1 controllerId:42");

    ControllerMappingPropertyValue back;
    back.fromText (mapping.toText());
    EXPECT_EQ (back.getInputName(), "Pad In");
    EXPECT_EQ (back.getOutputName(), "Pad Out");
    EXPECT_EQ (back.getController(), 42);
    EXPECT_TRUE (back.usesInput());
    EXPECT_FALSE (back.usesOutput());
    EXPECT_TRUE (back.isForced());
}

TEST (ControllerMappingPropertyValue, ReadsTheFormWithAFourteenBitFlag)
{
    ControllerMappingPropertyValue mapping;
    // The upper case IN: is accepted as the input marker, and the 14bits entry between the flags
    // does not disturb the fields around it.
    mapping.fromText ("IN:Keys out:Lights useIn:0 useOut:1 14bits:1 forced:1 controllerId:7");
    EXPECT_EQ (mapping.getInputName(), "Keys");
    EXPECT_EQ (mapping.getOutputName(), "Lights");
    EXPECT_FALSE (mapping.usesInput());
    EXPECT_TRUE (mapping.usesOutput());
    EXPECT_TRUE (mapping.isForced());
    EXPECT_EQ (mapping.getController(), 7);
}

TEST (ControllerMappingPropertyValue, PartialTextSetsOnlyTheFieldsItReaches)
{
    ControllerMappingPropertyValue mapping ("old in", "old out", 9, true, true, true);
    // Reading stops having an effect where the markers end: the output name, controller and flags
    // keep what the constructor gave them.
    mapping.fromText ("in:New Device");
    EXPECT_EQ (mapping.getInputName(), "New Device");
    EXPECT_EQ (mapping.getOutputName(), "old out");
    EXPECT_EQ (mapping.getController(), 9);
    EXPECT_TRUE (mapping.usesOutput());

    mapping.fromText ("no marker at all");
    EXPECT_EQ (mapping.getInputName(), "New Device");

    // The controller marker has no number after it, so 9 stays. The forced marker is left out of a
    // text that does reach the flags, and that turns the flag off, though it was on before.
    mapping.fromText ("in:A out:B useIn:1 useOut:0 controllerId:");
    EXPECT_EQ (mapping.getController(), 9);
    EXPECT_FALSE (mapping.isForced());
    EXPECT_FALSE (mapping.usesOutput());
}

TEST (ControllerMappingPropertyValue, DefaultInstanceIsEmpty)
{
    const ControllerMappingPropertyValue any;
    auto& defaults = dynamic_cast<const ControllerMappingPropertyValue&> (any.getDefault());
    EXPECT_EQ (defaults.toText(), "in: out: useIn:0 useOut:0 forced:0 controllerId:0");
    // The default is one shared object: an empty instance and a filled temporary return the same
    // address, so callers must not treat it as their own copy.
    EXPECT_EQ (&any.getDefault(), &ControllerMappingPropertyValue ("x", "y", 1, true, true, true).getDefault());
    EXPECT_EQ (any.getTypeName(), "ControllerMapping");
    EXPECT_TRUE (any.isOfType ("ControllerMapping"));
    EXPECT_FALSE (any.isSameTypeAs (IntPairPropertyValue()));
}

TEST (StringArrayPropertyValue, QuotesItemsWithBlanks)
{
    const StringArrayPropertyValue array (juce::StringArray ("two words", "plain"));
    EXPECT_EQ (array.toText(), "\"two words\" plain");

    StringArrayPropertyValue back;
    back.fromText (array.toText());
    EXPECT_EQ (back.getArray(), juce::StringArray ("two words", "plain"));
    EXPECT_EQ (StringArrayPropertyValue().toText(), "");
}

TEST (StringArrayPropertyValue, EveryArrayReadsBack)
{
    // An empty array and an array holding one empty string must give different texts, or one of
    // them could not be read back. The other rows mix quotes, backslashes and line breaks,
    // including a backslash at the end of an item, where it could be taken as escaping the closing
    // quote.
    const juce::StringArray arrays[] = {
        {},
        juce::StringArray ("a"),
        juce::StringArray (""),
        juce::StringArray ("", "", "x"),
        juce::StringArray ("say \"hi\"", "x"),
        juce::StringArray ("\"", "\\", "\\\""),
        juce::StringArray ("C:\\Program Files\\", "C:\\plain\\path"),
        juce::StringArray ("tab\there", "line\nbreak", "cr\rhere"),
        juce::StringArray ("trailing\\", "end\" "),
        juce::StringArray (juce::CharPointer_UTF8 ("caf\xc3\xa9 ol\xc3\xa9"), "com.app2.1.0"),
    };
    for (auto& items : arrays)
    {
        const StringArrayPropertyValue array (items);
        // The old item shows that reading replaces the array, even when the text stands for an
        // empty one.
        StringArrayPropertyValue back (juce::StringArray ("leftover"));
        back.fromText (array.toText());
        EXPECT_EQ (back.getArray(), items) << array.toText();
    }
}

TEST (StringArrayPropertyValue, ReadsOlderTextsAndUnclosedQuotes)
{
    StringArrayPropertyValue array;
    // Tabs, line breaks and runs of blanks all separate items, and blanks at either end add no
    // empty item.
    array.fromText ("  one\t\"two three\"\r\nfour ");
    EXPECT_EQ (array.getArray(), juce::StringArray ("one", "two three", "four"));

    array.fromText ("\"unclosed item");
    EXPECT_EQ (array.getArray(), juce::StringArray ("unclosed item"));
}

TEST (IntPairPropertyValue, TextFormAndLenientReading)
{
    struct Case
    {
        const char* text;
        int first, second;
    };
    const Case cases[] = {
        { "100,100", 100, 100 }, { "1280,720", 1280, 720 }, { "5", 0, 5 }, { " 7 , -3", 7, -3 },
        { "+4,+5", 4, 5 },       { "", 0, 0 },              { "x,y", 0, 0 },
    };
    for (auto& c : cases)
    {
        // Starting from 11 and 22 proves that the zeros below come from reading and are not left
        // over. Without a comma the number goes to the second field, so "5" gives 0 and 5.
        IntPairPropertyValue pair (11, 22);
        pair.fromText (c.text);
        EXPECT_EQ (pair.first, c.first) << c.text;
        EXPECT_EQ (pair.second, c.second) << c.text;
    }
    EXPECT_EQ (IntPairPropertyValue (-1, 2).toText(), "-1,2");

    const IntPairPropertyValue pair (3, 4);
    // The caller owns the clone, so it is put into a unique_ptr at once.
    std::unique_ptr<CustomPropertyValue> clone (pair.clone());
    EXPECT_EQ (clone->toText(), "3,4");
    EXPECT_TRUE (clone->isSameTypeAs (pair));
    EXPECT_EQ (pair.getDefault().toText(), "0,0");
}
