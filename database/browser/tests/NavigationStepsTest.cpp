/*
 * Checks how XML elements that describe a navigation step turn into settings, without a database
 * or any widgets. Small helpers turn literal XML into an element and hand it to the static read
 * functions, or to the free functions for splitting lists and reading a display style; each test
 * then compares the plain values that come back. The parameterised suites run one test body over a
 * table of cases, using member pointers where the same rule holds for several fields. Nothing is
 * shared between tests, so they can run in any order.
 */
#include "database/browser/NavigationSteps.h"

#include <gtest/gtest.h>

namespace juce
{
// GoogleTest finds this printer through the argument's namespace, which is why it sits in juce.
// The size comes first because the quoted part alone can't tell an empty list from a list holding
// one empty string: both print { "" }, the one after 0 and the other after 1.
inline void PrintTo (const StringArray& texts, std::ostream* out)
{
    *out << texts.size() << " { \"" << texts.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce

namespace navigation_steps_test
{
using samples::FilesStepSettings;
using samples::StepSettings;
namespace elements = samples::navigation_elements;

// A parse failure is recorded with the offending text but doesn't stop the test, and callers
// dereference the result at once, so the XML passed in has to be well formed.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    EXPECT_NE (xml, nullptr) << text;
    return xml;
}

// The parameters are pasted in as raw XML, so a value containing a quote, an ampersand or a
// less-than sign must be escaped by the caller. The parsed element lives only until the end of the
// return statement; the settings are returned by value.
StepSettings readStep (const juce::String& parameters)
{
    return StepSettings::read (*parse ("<navigationStep>" + parameters + "</navigationStep>"));
}

// Empty strings are kept as items, so items ({ "a", "" }) has size 2. The splitting tests depend
// on that.
juce::StringArray items (std::initializer_list<const char*> texts)
{
    juce::StringArray array;
    for (auto* text : texts)
        array.add (text);
    return array;
}

// A step with no children gives the baseline the other tests build on: empty texts and lists, and
// no wildcard entry.
TEST (StepSettingsRead, AStepWithoutParametersKeepsTheDefaults)
{
    const auto settings = readStep ("");
    EXPECT_TRUE (settings.tableName.isEmpty());
    EXPECT_TRUE (settings.cellTemplate.isEmpty());
    EXPECT_TRUE (settings.navigationColumns.isEmpty());
    EXPECT_TRUE (settings.filterColumns.isEmpty());
    EXPECT_FALSE (settings.includeWildcardEntry);
    EXPECT_TRUE (settings.wildcardText.isEmpty());
}

struct TextCase
{
    const char* name;
    // A pointer to member lets the one test body read whichever field the parameter is meant to
    // fill.
    juce::String StepSettings::*field;
};

// The fixture adds no state. It only ties the case type to the suite name that TEST_P and the
// instantiation must share.
class StepTextParameter : public ::testing::TestWithParam<TextCase>
{
};

// The comma in "first, one" has to survive, since these parameters are plain texts and are not
// split like the list parameters. A repeated parameter overwrites, so the last one in document
// order wins.
TEST_P (StepTextParameter, IsStoredAndALaterOneReplacesIt)
{
    const juce::String name (GetParam().name);
    const auto once = readStep ("<param name=\"" + name + "\" value=\"first, one\"/>");
    EXPECT_EQ (once.*(GetParam().field), "first, one");

    const auto twice = readStep ("<param name=\"" + name + "\" value=\"first\"/><param name=\"" + name + "\" value=\"second\"/>");
    EXPECT_EQ (twice.*(GetParam().field), "second");
}

INSTANTIATE_TEST_SUITE_P (Texts, StepTextParameter,
                          ::testing::Values (TextCase { "tableName", &StepSettings::tableName },
                                             TextCase { "joinDirective", &StepSettings::joinDirective },
                                             TextCase { "distinct", &StepSettings::distinct },
                                             TextCase { "whereQuery", &StepSettings::whereQuery }));

struct ListCase
{
    const char* name;
    juce::StringArray StepSettings::*field;
};

class StepListParameter : public ::testing::TestWithParam<ListCase>
{
};

// Three parameters feed one list. "a,,b" gives "a", "" and "b", the empty value adds nothing, and
// "c:d" stays whole because a colon doesn't separate items, which leaves four entries in document
// order.
TEST_P (StepListParameter, IsSplitAtCommasAndALaterOneAppends)
{
    const juce::String name (GetParam().name);
    const auto settings = readStep ("<param name=\"" + name + "\" value=\"a,,b\"/>"
                                    + "<param name=\"" + name + "\" value=\"\"/>"
                                    + "<param name=\"" + name + "\" value=\"c:d\"/>");
    EXPECT_EQ (settings.*(GetParam().field), items ({ "a", "", "b", "c:d" }));
}

// Four of these parameter names are singular while their fields are plural, so the name in the XML
// can't be derived from the field name.
INSTANTIATE_TEST_SUITE_P (Lists, StepListParameter,
                          ::testing::Values (ListCase { "navigationColumn", &StepSettings::navigationColumns },
                                             ListCase { "navigationTerm", &StepSettings::navigationTerms },
                                             ListCase { "filterColumn", &StepSettings::filterColumns },
                                             ListCase { "filterTerm", &StepSettings::filterTerms },
                                             ListCase { "sortColumns", &StepSettings::sortColumns },
                                             ListCase { "userFilterableColumns", &StepSettings::userFilterableColumns }));

struct SplitCase
{
    const char* value;
    juce::StringArray expected;
};

class ListSplitting : public ::testing::TestWithParam<SplitCase>
{
};

// A comma between two line feeds doesn't split, so "\na,b\n,c" gives two items and the line feeds
// stay in the first. Double quotes give no such protection: "a,b" in quotes breaks into two
// pieces, each keeping its quote character.
TEST_P (ListSplitting, KeepsEmptyItemsAndQuotesOnlyWithLineFeeds)
{
    EXPECT_EQ (elements::splitList (GetParam().value), GetParam().expected);
}

// An empty text gives no items, yet "a," gives two, because a trailing comma opens one more empty
// item. Blanks after a comma are kept, as in " Bpm:bpm".
INSTANTIATE_TEST_SUITE_P (Values, ListSplitting,
                          ::testing::Values (SplitCase { "", {} },
                                             SplitCase { "one", items ({ "one" }) },
                                             SplitCase { "a,b", items ({ "a", "b" }) },
                                             SplitCase { "a,", items ({ "a", "" }) },
                                             SplitCase { ",", items ({ "", "" }) },
                                             SplitCase { "\"a,b\"", items ({ "\"a", "b\"" }) },
                                             SplitCase { "\na,b\n,c", items ({ "\na,b\n", "c" }) },
                                             SplitCase { "Name:name, Bpm:bpm", items ({ "Name:name", " Bpm:bpm" }) }));

struct WildcardCase
{
    const char* value;
    bool expected;
};

class WildcardEntryFlag : public ::testing::TestWithParam<WildcardCase>
{
};

// Only the first character after leading blanks decides: 1, t or y in either case means yes. "on"
// is therefore false. The label is stored even when the flag is off.
TEST_P (WildcardEntryFlag, IsTrueWhenTheFirstNonBlankCharacterSaysYes)
{
    // Starting from a juce::String makes the plus signs join text; two character pointers can't be
    // added.
    const auto settings = readStep (juce::String ("<param name=\"includeWildcardEntry\" value=\"") + GetParam().value
                                    + "\" text=\"All packs\"/>");
    EXPECT_EQ (settings.includeWildcardEntry, GetParam().expected) << GetParam().value;
    EXPECT_EQ (settings.wildcardText, "All packs");
}

INSTANTIATE_TEST_SUITE_P (Values, WildcardEntryFlag,
                          ::testing::Values (WildcardCase { "1", true }, WildcardCase { "true", true },
                                             WildcardCase { "True", true }, WildcardCase { "yes", true },
                                             WildcardCase { "  Y", true }, WildcardCase { "0", false },
                                             WildcardCase { "false", false }, WildcardCase { "no", false },
                                             WildcardCase { "", false }, WildcardCase { "on", false }));

// The second parameter replaces the label as well as the flag, so its missing text clears "All"
// instead of leaving it in place.
TEST (StepSettingsRead, AWildcardEntryWithoutTextHasAnEmptyLabel)
{
    const auto settings = readStep ("<param name=\"includeWildcardEntry\" value=\"1\" text=\"All\"/>"
                                    "<param name=\"includeWildcardEntry\" value=\"1\"/>");
    EXPECT_TRUE (settings.includeWildcardEntry);
    EXPECT_TRUE (settings.wildcardText.isEmpty());
}

// The table name shows that a missing value is skipped and not read as empty, which would have
// cleared "samplePacks". The filter column can't show this difference, as an empty value adds no
// items either.
TEST (StepSettingsRead, AParameterNeedsBothNameAndValue)
{
    const auto settings = readStep ("<param name=\"tableName\" value=\"samplePacks\"/>"
                                    "<param name=\"tableName\"/>"
                                    "<param value=\"sampleTracks\"/>"
                                    "<param name=\"filterColumn\"/>");
    EXPECT_EQ (settings.tableName, "samplePacks");
    EXPECT_TRUE (settings.filterColumns.isEmpty());
}

// This is the counterpart to a missing value: a value that is present but empty replaces the
// earlier text.
TEST (StepSettingsRead, AnEmptyValueIsAValue)
{
    const auto settings = readStep ("<param name=\"tableName\" value=\"samplePacks\"/><param name=\"tableName\" value=\"\"/>");
    EXPECT_TRUE (settings.tableName.isEmpty());
}

// A parameter that is switched off leaves the earlier value alone, so the table stays
// "samplePacks". An unknown switch counts as off, while an empty feature attribute sets no
// condition and "j" is stored.
TEST (StepSettingsRead, AParameterBehindASwitchThatIsOffIsIgnored)
{
    // The standalone build has "Drumming" on and "MixPeaks" off.
    const auto settings = readStep ("<param name=\"tableName\" value=\"samplePacks\"/>"
                                    "<param name=\"tableName\" value=\"sampleGrids\" feature=\"MixPeaks\"/>"
                                    "<param name=\"whereQuery\" value=\"bpm > 100\" feature=\"Drumming\"/>"
                                    "<param name=\"distinct\" value=\"name\" feature=\"NoSuchSwitch\"/>"
                                    "<param name=\"joinDirective\" value=\"j\" feature=\"\"/>");
    EXPECT_EQ (settings.tableName, "samplePacks");
    EXPECT_EQ (settings.whereQuery, "bpm > 100");
    EXPECT_TRUE (settings.distinct.isEmpty());
    EXPECT_EQ (settings.joinDirective, "j");
}

// Names are matched with their case, so "TableName" is not "tableName", and a child counts as a
// parameter only when its tag is param.
TEST (StepSettingsRead, UnknownParametersAndChildrenAreIgnored)
{
    const auto settings = readStep ("<param name=\"rootDirectory\" value=\"/x\"/><param name=\"TableName\" value=\"x\"/>"
                                    "<something name=\"tableName\" value=\"x\"/>");
    EXPECT_TRUE (settings.tableName.isEmpty());
}

// The blank text before the row is passed over and the sibling after it is dropped. The
// placeholder in double braces comes through unchanged, since reading doesn't fill it in.
TEST (StepSettingsRead, TheCellTemplateIsItsFirstChildElementAsXmlText)
{
    const auto settings = readStep ("<cellTemplate> <row height=\"30\"><text>{{name}}</text></row><other/></cellTemplate>");
    auto row = juce::parseXML (settings.cellTemplate);
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (settings.cellTemplate.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (row->hasTagName ("row"));
    EXPECT_EQ (row->getIntAttribute ("height"), 30);
    EXPECT_EQ (row->getChildElementAllSubText ("text", {}), "{{name}}");
    EXPECT_EQ (row->getNumChildElements(), 1);
}

// Text inside the element is not a child element, so the result is empty and not a document
// without content.
TEST (StepSettingsRead, ACellTemplateWithoutAChildElementIsNone)
{
    EXPECT_TRUE (readStep ("<cellTemplate>just text</cellTemplate>").cellTemplate.isEmpty());
    EXPECT_TRUE (readStep ("<cellTemplate/>").cellTemplate.isEmpty());
}

// The attributes together run well past sixty characters, so the row tag must break across lines.
// The last attribute is read back to show that the break doesn't damage the XML.
TEST (StepSettingsRead, LongTemplatesAreWrappedAtSixtyCharacters)
{
    const juce::String attributes = "a=\"111111111111111\" b=\"222222222222222\" c=\"333333333333333\" d=\"444444444444444\" e=\"5\"";
    const auto settings = readStep ("<cellTemplate><row " + attributes + "/></cellTemplate>");
    // The declaration and the line breaks after it are cut off first; otherwise they would add
    // lines and the count would pass without any wrapping.
    const auto lines = juce::StringArray::fromLines (settings.cellTemplate.fromFirstOccurrenceOf ("?>", false, false).trim());
    EXPECT_GT (lines.size(), 1);
    EXPECT_EQ (juce::parseXML (settings.cellTemplate)->getStringAttribute ("e"), "5");
}

//==============================================================================
TEST (FilesStepSettingsRead, ReadsTheFolderTheFilterTheHiddenFlagAndTheTemplate)
{
    // The folder placeholder is stored as written, and the filter stays one text with its
    // semicolon, not a list.
    const auto settings = FilesStepSettings::read (*parse (
        "<navigationStep><param name=\"rootDirectory\" value=\"{{APP_computerDrives}}\"/>"
        "<param name=\"filesFilter\" value=\"*.wav;*.aif\"/><param name=\"showHiddenFiles\" value=\"true\"/>"
        "<cellTemplate><row/></cellTemplate></navigationStep>"));
    EXPECT_EQ (settings.rootDirectory, "{{APP_computerDrives}}");
    EXPECT_EQ (settings.filesFilter, "*.wav;*.aif");
    EXPECT_TRUE (settings.showHiddenFiles);
    EXPECT_TRUE (juce::parseXML (settings.cellTemplate)->hasTagName ("row"));
}

// This flag is stricter than the wildcard one: "True", "1", "yes" and " true" would all switch
// that on, but here only the exact lower-case word counts.
TEST (FilesStepSettingsRead, HiddenFilesAreShownOnlyForExactlyTrue)
{
    for (auto* value : { "True", "1", "yes", " true", "" })
    {
        const auto settings = FilesStepSettings::read (
            *parse (juce::String ("<navigationStep><param name=\"showHiddenFiles\" value=\"") + value + "\"/></navigationStep>"));
        EXPECT_FALSE (settings.showHiddenFiles) << value;
    }
}

// The root folder keeps "/a" because the later parameter's switch is off, and the filter is stored
// because its switch is on.
TEST (FilesStepSettingsRead, FeatureGatingAppliesAsInTheDatabaseBrowser)
{
    const auto settings = FilesStepSettings::read (*parse ("<navigationStep><param name=\"rootDirectory\" value=\"/a\"/>"
                                                          "<param name=\"rootDirectory\" value=\"/b\" feature=\"MixPeaks\"/>"
                                                          "<param name=\"filesFilter\" value=\"*.wav\" feature=\"Drumming\"/>"
                                                          "</navigationStep>"));
    EXPECT_EQ (settings.rootDirectory, "/a");
    EXPECT_EQ (settings.filesFilter, "*.wav");
}

//==============================================================================
struct DisplayStyleCase
{
    // This is the complete element handed to the reader, not a fragment placed inside a step.
    const char* element;
    // An empty text means that the element names no display style.
    const char* expected;
};

class DisplayStyleParameter : public ::testing::TestWithParam<DisplayStyleCase>
{
};

TEST_P (DisplayStyleParameter, NamesSliderOrColumnsOnly)
{
    EXPECT_EQ (elements::readDisplayStyle (*parse (GetParam().element)), juce::String (GetParam().expected)) << GetParam().element;
}

// The last six cases are near misses: wrong case, unknown style, no value, no name, another name,
// and the right attributes on a tag other than param.
INSTANTIATE_TEST_SUITE_P (Elements, DisplayStyleParameter,
                          ::testing::Values (DisplayStyleCase { "<param name=\"displayStyle\" value=\"slider\"/>", "slider" },
                                             DisplayStyleCase { "<param name=\"displayStyle\" value=\"columns\"/>", "columns" },
                                             DisplayStyleCase { "<param name=\"displayStyle\" value=\"Slider\"/>", "" },
                                             DisplayStyleCase { "<param name=\"displayStyle\" value=\"grid\"/>", "" },
                                             DisplayStyleCase { "<param name=\"displayStyle\"/>", "" },
                                             DisplayStyleCase { "<param value=\"slider\"/>", "" },
                                             DisplayStyleCase { "<param name=\"style\" value=\"slider\"/>", "" },
                                             DisplayStyleCase { "<navigationStep name=\"displayStyle\" value=\"slider\"/>", "" }));
} // namespace navigation_steps_test
