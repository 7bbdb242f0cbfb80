/*
 * Pins down the XML text that a DataSource writes and reads. Two golden texts fix the stored and
 * the sent form exactly, and the round trips read a written text into a fresh source and compare
 * the two. Further tables read texts into a source that already has entries, checking what is
 * replaced, what is kept and which events follow, or feed it texts that must be refused whole.
 */
#include "skin/core/DataSource.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <ostream>

namespace sorvane_data_source_xml_test
{
using sorvane::DataSource;
using sorvane::DataSourceBase;
using sorvane::DataSourceListener;

// Values are set in list order, and the golden texts depend on that order: "default" is written
// before "id".
juce::NamedValueSet entryOf (std::initializer_list<std::pair<const char*, juce::String>> values)
{
    juce::NamedValueSet entry;
    for (const auto& [key, value] : values)
        entry.set (key, value);
    return entry;
}

std::vector<juce::NamedValueSet> entriesOf (const DataSource& source)
{
    std::vector<juce::NamedValueSet> entries;
    for (int i = 0; i < source.getNumEntries(); ++i)
        entries.push_back (source.getEntry (i));
    return entries;
}

/** Three entries, the second made by the user; 0 and 2 selected, 1 unavailable. */
std::unique_ptr<DataSource> makeGoldenSource()
{
    // The 1 and 3 come back in the texts as selectionBehaviour and availabilityBehaviour; the & in
    // the name checks that the uri attribute is escaped.
    auto source = std::make_unique<DataSource> ("data://golden?a&b", 1, 3);
    source->addEntry (entryOf ({ { "default", "alpha" }, { "id", "1" } }));
    source->addEntry (entryOf ({ { "default", "beta & <b>" }, { "userEditableEntryType", "1" } }));
    source->addEntry (entryOf ({ { "default", "gamma" } }));
    source->setSelected (0, true, false);
    // Under selection behaviour 1 this joins index 0 instead of replacing it, so both golden texts
    // list 0 and 2.
    source->setSelected (2, true, false);
    // Neither golden text records this: the availability element carries its behaviour and no
    // entries.
    source->setAvailable (1, false);
    return source;
}

// With the first flag true, items holds just the entry marked userEditableEntryType 1, while the
// selection still counts through the full list: index 2 is gamma although one item is written. The
// second flag puts an entry's own XML into a CDATA section.
TEST (DataSourceXml, TheStoredFormKeepsTheUsersEntriesInCDataSections)
{
    // Escapes inside a CDATA section belong to the entry's own XML and are resolved when that is
    // parsed, not when the outer document is.
    const juce::String golden ("<dataSource uri=\"data://golden?a&amp;b\">"
                               "<availability availabilityBehaviour=\"3\"></availability>"
                               "<selection selectionBehaviour=\"1\">"
                               "<item index=\"0\"><![CDATA[<propertySet>\r\n"
                               "  <VALUE name=\"default\" val=\"alpha\"/>\r\n"
                               "  <VALUE name=\"id\" val=\"1\"/>\r\n"
                               "</propertySet>\r\n"
                               "]]></item>"
                               "<item index=\"2\"><![CDATA[<propertySet>\r\n"
                               "  <VALUE name=\"default\" val=\"gamma\"/>\r\n"
                               "</propertySet>\r\n"
                               "]]></item>"
                               "</selection>"
                               "<items>"
                               "<item><![CDATA[<propertySet>\r\n"
                               "  <VALUE name=\"default\" val=\"beta &amp; &lt;b&gt;\"/>\r\n"
                               "  <VALUE name=\"userEditableEntryType\" val=\"1\"/>\r\n"
                               "</propertySet>\r\n"
                               "]]></item>"
                               "</items>"
                               "</dataSource>");
    EXPECT_EQ (makeGoldenSource()->writeXml (true, true), golden);
}

// With both flags false the three entries are all in items, and a selected entry appears again
// under selection, so alpha and gamma are written twice.
TEST (DataSourceXml, TheSentFormHoldsEveryEntryAsAnElement)
{
    const juce::String golden ("<dataSource uri=\"data://golden?a&amp;b\">"
                               "<availability availabilityBehaviour=\"3\"></availability>"
                               "<selection selectionBehaviour=\"1\">"
                               "<item index=\"0\"><propertySet>\r\n"
                               "  <VALUE name=\"default\" val=\"alpha\"/>\r\n"
                               "  <VALUE name=\"id\" val=\"1\"/>\r\n"
                               "</propertySet>\r\n"
                               "</item>"
                               "<item index=\"2\"><propertySet>\r\n"
                               "  <VALUE name=\"default\" val=\"gamma\"/>\r\n"
                               "</propertySet>\r\n"
                               "</item>"
                               "</selection>"
                               "<items>"
                               "<item><propertySet>\r\n"
                               "  <VALUE name=\"default\" val=\"alpha\"/>\r\n"
                               "  <VALUE name=\"id\" val=\"1\"/>\r\n"
                               "</propertySet>\r\n"
                               "</item>"
                               "<item><propertySet>\r\n"
                               "  <VALUE name=\"default\" val=\"beta &amp; &lt;b&gt;\"/>\r\n"
                               "  <VALUE name=\"userEditableEntryType\" val=\"1\"/>\r\n"
                               "</propertySet>\r\n"
                               "</item>"
                               "<item><propertySet>\r\n"
                               "  <VALUE name=\"default\" val=\"gamma\"/>\r\n"
                               "</propertySet>\r\n"
                               "</item>"
                               "</items>"
                               "</dataSource>");
    EXPECT_EQ (makeGoldenSource()->writeXml (false, false), golden);
}

struct RoundTripCase
{
    const char* name;
    int selectionBehaviour, availabilityBehaviour;
    bool useCData;
    std::vector<juce::NamedValueSet> entries;
    std::vector<int> selected;
};

// GoogleTest finds this by argument type and prints the row's name on a failure rather than its
// raw bytes.
void PrintTo (const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataSourceRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P (DataSourceRoundTrip, WhatIsWrittenReadsBackEqual)
{
    const auto& c = GetParam();
    DataSource written ("data://written", c.selectionBehaviour, c.availabilityBehaviour);
    for (const auto& entry : c.entries)
        written.addEntry (entry);
    for (int index : c.selected)
        written.setSelected (index, true, false);
    const auto text = written.writeXml (false, c.useCData);

    // Behaviours start at 0, so any other value found after the read must have come from the text.
    DataSource read ("data://written", 0, 0);
    EXPECT_TRUE (read.readXml (text));
    EXPECT_EQ (entriesOf (read), entriesOf (written));
    EXPECT_EQ (read.getSelection(), written.getSelection());
    EXPECT_EQ (read.getSelectionBehaviour(), c.selectionBehaviour);
    EXPECT_EQ (read.getAvailabilityBehaviour(), c.availabilityBehaviour);
    // Writing again must give the same text, which also covers what the comparisons above leave
    // out, such as the uri.
    EXPECT_EQ (read.writeXml (false, c.useCData), text);
}

// The awkward rows carry what XML treats specially: quotes, a ]]> that would close a CDATA section
// if left bare, line breaks, non-ASCII letters and an empty text. The UTF-8 literal is split
// because a hex escape takes in all the hex digits that follow, and the e after 9f would be read
// as one.
INSTANTIATE_TEST_SUITE_P (
    DataSourceXml, DataSourceRoundTrip,
    ::testing::Values (
        RoundTripCase { "Empty", 0, 0, true, {}, {} },
        RoundTripCase { "SingleInCData", 0, 1, true, { entryOf ({ { "default", "a" } }), entryOf ({ { "default", "b" }, { "iconUri", "b.svg" } }) }, { 1 } },
        RoundTripCase { "MultiplePlain", 1, 3, false, { entryOf ({ { "default", "a" } }), entryOf ({ { "default", "b" } }), entryOf ({ { "default", "c" } }) }, { 0, 2 } },
        RoundTripCase { "HiddenSelection", 2, 2, true, { entryOf ({ { "default", "a" } }), entryOf ({ { "default", "b" } }) }, { 0, 1 } },
        RoundTripCase { "AwkwardTexts",
                        1,
                        0,
                        true,
                        { entryOf ({ { "default", "quote \" ' ]]> end" }, { "note", "line\nbreak\ttab" } }),
                          entryOf ({ { "default", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x99\xaa") }, { "selectedIconUri", "<&>" } }),
                          entryOf ({ { "default", "" } }) },
                        { 0, 1 } },
        RoundTripCase { "AwkwardTextsPlain", 1, 0, false, { entryOf ({ { "default", "quote \" ' ]]> end" }, { "note", "line\nbreak" } }) }, { 0 } }),
    [] (const auto& info) { return std::string (info.param.name); });

/** Hears what readXml posts. */
struct Heard : DataSourceListener
{
    // The words are kept in order of arrival, so a row can demand data before selection; the other
    // callbacks leave no trace here.
    void dataSourceChanged (DataSourceBase&) override { events.add ("data"); }
    void dataSourceSelectionChanged (DataSourceBase&) override { events.add ("selection"); }
    juce::StringArray events;
};

/** The state text of a source with these entries (texts) and this selection. */
juce::String stateText (int selectionBehaviour, const juce::StringArray& texts, const std::vector<int>& selected,
                        int availability = 0, bool userMade = false)
{
    DataSource source ("data://state", selectionBehaviour, availability);
    // The entries all get the same mark: "1" makes them the user's, and reading the text then
    // replaces the target's user entries and leaves the given ones.
    for (const auto& text : texts)
        source.addEntry (entryOf ({ { "default", text }, { "userEditableEntryType", userMade ? "1" : "0" } }));
    for (int index : selected)
        source.setSelected (index, true, false);
    return source.writeXml (false, true);
}

// Written by hand rather than by a source, so that it can hold indexes no entry has, such as 7 or
// -1. The items element is there but empty, which must leave the entries alone.
juce::String selectionOnlyText (int selectionBehaviour, const std::vector<int>& indexes)
{
    juce::String text ("<dataSource><selection selectionBehaviour=\"" + juce::String (selectionBehaviour) + "\">");
    for (int index : indexes)
        text << "<item index=\"" << index << "\"/>";
    return text + "</selection><items/></dataSource>";
}

struct ReadCase
{
    const char* name;
    juce::String text;
    juce::StringArray textsAfter;
    std::vector<int> selectedAfter;
    int selectionBehaviourAfter;
    int availabilityBehaviourAfter;
    juce::StringArray events;
};

void PrintTo (const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataSourceReadXml : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P (DataSourceReadXml, EntriesAreReplacedBeforeTheSelectionIsApplied)
{
    const auto& c = GetParam();
    // Both behaviours start at 1 and index 1 is selected below, so a row shows whether a value was
    // read as 0 or simply kept.
    DataSource source ("data://target", 1, 1);
    for (auto* text : { "old0", "old1", "old2" })
        source.addEntry (entryOf ({ { "default", text } }));
    source.setSelected (1, true, false);
    Heard heard;
    source.addListener (heard, false);

    EXPECT_TRUE (source.readXml (c.text));

    juce::StringArray texts;
    for (int i = 0; i < source.getNumEntries(); ++i)
        texts.add (source.getValue (i, {}));
    EXPECT_EQ (texts, c.textsAfter);
    EXPECT_EQ (source.getSelection(), c.selectedAfter);
    EXPECT_EQ (source.getSelectionBehaviour(), c.selectionBehaviourAfter);
    EXPECT_EQ (source.getAvailabilityBehaviour(), c.availabilityBehaviourAfter);
    // Events arrive by posted message; without the flush the list would still be empty, and the
    // row that expects no events would prove nothing.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (heard.events, c.events);
    // The listener is declared after the source and so destroyed before it, which is why it has to
    // be taken off first.
    source.removeListener (heard);
}

// Selection indexes are applied to the entries as they are after the read. Of 2, 7 and -1 just 2
// is in range of three entries; under behaviour 0 the list 0, 2 ends as 2. An element without its
// behaviour attribute sets 0, while a missing element keeps the old 1. With user entries, mine0
// and mine1 go behind old0 to old2, and index 1 counts in that list of five.
INSTANTIATE_TEST_SUITE_P (
    DataSourceXml, DataSourceReadXml,
    ::testing::Values (
        ReadCase { "EntriesAndSelection", stateText (1, { "new0", "new1", "new2", "new3" }, { 0, 3 }), { "new0", "new1", "new2", "new3" }, { 0, 3 }, 1, 0, { "data", "selection" } },
        ReadCase { "SelectionOnlyKeepsTheEntries", selectionOnlyText (1, { 0, 2 }), { "old0", "old1", "old2" }, { 0, 2 }, 1, 1, { "selection" } },
        ReadCase { "SelectionOutsideTheEntriesIsLeftOut", selectionOnlyText (1, { 2, 7, -1 }), { "old0", "old1", "old2" }, { 2 }, 1, 1, { "selection" } },
        ReadCase { "SingleSelectionKeepsTheLastListed", selectionOnlyText (0, { 0, 2 }), { "old0", "old1", "old2" }, { 2 }, 0, 1, { "selection" } },
        ReadCase { "MissingBehaviourReadsZero", "<dataSource><selection/><availability/></dataSource>", { "old0", "old1", "old2" }, {}, 0, 0, { "selection" } },
        ReadCase { "EntriesWithoutSelectionSelectNothing", "<dataSource><items><item><![CDATA[<propertySet><VALUE name=\"default\" val=\"x\"/></propertySet>]]></item></items></dataSource>", { "x" }, {}, 1, 1, { "data", "selection" } },
        ReadCase { "AnUnreadableEntryIsLeftOut", "<dataSource><items><item><![CDATA[<propertySet>]]></item><item><![CDATA[<propertySet><VALUE name=\"default\" val=\"y\"/></propertySet>]]></item><item/></items></dataSource>", { "y" }, {}, 1, 1, { "data", "selection" } },
        ReadCase { "UserEntriesReplaceOnlyTheUsersOwn", stateText (1, { "mine0", "mine1" }, { 1 }, 0, true), { "old0", "old1", "old2", "mine0", "mine1" }, { 1 }, 1, 0, { "data", "selection" } },
        ReadCase { "NothingGivenChangesNothing", "<dataSource/>", { "old0", "old1", "old2" }, { 1 }, 1, 1, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

// The stored state holds mine alone and must replace it: appending instead would leave four
// entries after the first read and five after the second.
TEST (DataSourceXml, TheStoredStateReadTwiceKeepsOneCopyOfTheUsersEntries)
{
    DataSource source ("data://twice", 1, 3);
    source.addEntry (entryOf ({ { "default", "given0" } }));
    source.addEntry (entryOf ({ { "default", "given1" } }));
    source.addEntry (entryOf ({ { "default", "mine" }, { "userEditableEntryType", "1" } }));
    source.setAvailable (1, false);
    source.setSelected (2, true, false);
    const auto state = source.writeXml (true, true);
    // Taken in full form, as the stored form would not show a change to the given entries.
    const auto whole = source.writeXml (false, true);

    EXPECT_TRUE (source.readXml (state));
    EXPECT_TRUE (source.readXml (state));
    EXPECT_EQ (source.writeXml (false, true), whole);
    // The written text does not tell which entries are unavailable, so comparing it cannot cover
    // this.
    EXPECT_FALSE (source.isAvailable (1)) << "a given entry keeps its availability";
}

struct BadTextCase
{
    const char* name;
    juce::String text;
};

void PrintTo (const BadTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class DataSourceBadXml : public ::testing::TestWithParam<BadTextCase>
{
};

// A refusal must be complete: the source has entries and a selection to lose, so a text applied
// halfway before the error was found would change the second writeXml.
TEST_P (DataSourceBadXml, IsRefusedAndChangesNothing)
{
    auto source = makeGoldenSource();
    const auto before = source->writeXml (false, true);
    EXPECT_FALSE (source->readXml (GetParam().text));
    EXPECT_EQ (source->writeXml (false, true), before);
}

// Well-formed at any depth, so it can be refused for its nesting alone; a parser that recurses per
// element would need a stack frame for each of the 100000 levels.
juce::String deeplyNested (int depth)
{
    juce::String text ("<dataSource>");
    text << juce::String::repeatedString ("<a>", depth) << juce::String::repeatedString ("</a>", depth) << "</dataSource>";
    return text;
}

// Truncated drops 20 of the 21 characters that close items and dataSource, leaving a lone < after
// two complete entries. AnotherDocument is well-formed but has the wrong root, and 1 << 20 opening
// brackets make a long run of text that holds no element.
INSTANTIATE_TEST_SUITE_P (
    DataSourceXml, DataSourceBadXml,
    ::testing::Values (BadTextCase { "Empty", {} },
                       BadTextCase { "NotXml", "selection 0, 2" },
                       BadTextCase { "AnotherDocument", "<sorvaneInternalSettings><selection selectionBehaviour=\"0\"/></sorvaneInternalSettings>" },
                       BadTextCase { "Truncated", stateText (1, { "a", "b" }, { 1 }).dropLastCharacters (20) },
                       BadTextCase { "EntityExpansion", "<!DOCTYPE d [<!ENTITY x \"xxxxxxxx\">]><dataSource><items><item>&x;</item></items></dataSource>" },
                       BadTextCase { "TooDeep", deeplyNested (100000) },
                       BadTextCase { "OneMegabyteOfText", juce::String::repeatedString ("<", 1 << 20) },
                       BadTextCase { "InvalidUtf8", juce::String (juce::CharPointer_UTF8 ("<dataSource>\xff\xfe</data")) }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace sorvane_data_source_xml_test
