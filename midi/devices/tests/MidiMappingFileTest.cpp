/*
 * Checks how a mapping set reads an input-mappings element, what it keeps aside, and what it
 * writes back. Small string builders make the XML, the fixture parses it into the set it shares
 * with the tests, and the set is then serialised to one line, so many expectations are plain text
 * comparisons. A mapping that is read is either taken into the set, or held back and written out
 * again, perhaps to be taken later when its control or preset becomes known. The last group also
 * passes through files on disk and the document loader before the set sees anything. Modifier
 * channel types and the preset registry live outside the fixture, so their state matters to the
 * order of steps.
 */
#include "midi/devices/tests/MidiMappingTestSupport.h"

#include "control/controllers/XmlControllerDocument.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "testing/TempFolder.h"

namespace midi_mapping_testing
{
namespace mapping_file_tests
{
// Default for mappingXml. It is spelled just as the set writes it, because the round-trip cases
// that use it compare the output text with the input.
const juce::String faderParameters = R"(<parameters><parameter object="action-0" key="action" value="SetNormal"/></parameters>)";

// Numbers go out as lower-case hex without padding: parameter 36 on channel 10 gives
// parameter="0x24" and channel="0xa". The order of the attributes counts too, since results are
// compared as text.
juce::String midiXml (const juce::String& type, int parameter, int channel, const juce::String& modifiers = {})
{
    return "<midi type=\"" + type + "\" parameter=\"0x" + juce::String::toHexString (parameter) + "\""
           + (modifiers.isEmpty() ? juce::String() : " modifiers=\"" + modifiers + "\"") + " channel=\"0x"
           + juce::String::toHexString (channel) + "\" value=\"%\"/>";
}

/** One "mapping" element as documents hold it. */
juce::String mappingXml (const juce::String& events, const juce::StringArray& aliases, const juce::String& preset = "Test Fader",
                         const juce::String& parameters = faderParameters, const juce::String& name = {})
{
    juce::String controls;
    for (const auto& alias : aliases)
        controls << "<control alias=\"" << alias << "\"/>";
    // An empty name or modifier list leaves its attribute out altogether. Writing name="" instead
    // would make an unnamed mapping differ from the text the set produces.
    return "<mapping" + (name.isEmpty() ? juce::String() : " name=\"" + name + "\"") + "><events>" + events + "</events><controls>"
           + controls + "</controls><preset name=\"" + preset + "\">" + parameters + "</preset></mapping>";
}

// XML needs a single root, so this lets callers pass several sibling tables and mappings, or
// nothing at all, as content.
juce::String document (const juce::String& content)
{
    return "<input-mappings>" + content + "</input-mappings>";
}

// Expected text is parsed and sent through here as well, so both sides of a comparison share one
// layout and one form for empty elements. Attribute order and values still have to match exactly.
juce::String text (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Adds modifier channels and XML reading and writing to the base fixture. Reading and writing use
// the same alias table, so a control registered there is known to both directions.
class MidiMappingFileTest : public MidiMappingTest
{
protected:
    void SetUp() override
    {
        // These types are set through a free function and outlive a single fixture object, so all
        // ten are put back to None before two are chosen. Channel 1 as Logic and channel 2 as
        // Selector are what the modifier texts "ML1" and "MS2=3" in the cases refer to. This
        // happens before the base SetUp, so whatever that builds finds the types in place.
        for (int n = 1; n <= 10; ++n)
            control::setModifierChannelType (n, control::ModifierChannelType::None);
        control::setModifierChannelType (1, control::ModifierChannelType::Logic);
        control::setModifierChannelType (2, control::ModifierChannelType::Selector);
        MidiMappingTest::SetUp();
    }

    void TearDown() override
    {
        // Reverse order of SetUp: the base is torn down while the channel types still hold, and
        // then they are reset so that later tests start without modifiers.
        MidiMappingTest::TearDown();
        for (int n = 1; n <= 10; ++n)
            control::setModifierChannelType (n, control::ModifierChannelType::None);
    }

    // Takes content without its root element, and fills the fixture's set unless another is given.
    // False means either that the text did not parse or that the set refused the element.
    bool read (const juce::String& content, midi::MidiEventMappingSet* into = nullptr)
    {
        const auto element = juce::parseXML (document (content));
        return element != nullptr && (into != nullptr ? into : set.get())->readXml (*element, aliases);
    }

    juce::String written (midi::MidiEventMappingSet* from = nullptr)
    {
        const auto element = (from != nullptr ? from : set.get())->createXml (aliases);
        // The placeholder turns a missing element into an ordinary text mismatch in the test
        // report instead of a null dereference.
        return element != nullptr ? text (*element) : juce::String ("<none>");
    }
};

//==============================================================================
struct RoundTripCase
{
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // characters that googletest accepts there.
    const char* name;
    juce::String content;
    // Counts mapping elements taken, not their events or controls: a mapping with two events and
    // two controls is 1, and pair tables add nothing.
    int mappings;
};

class RoundTrip : public MidiMappingFileTest, public ::testing::WithParamInterface<RoundTripCase>
{
};

// Reads a case, compares the output with the input, then reads that output into a second set and
// compares again. Case content must therefore already be in the written form, with hex numbers for
// pairs and events, and reverseOrder given as 0 or 1.
TEST_P (RoundTrip, WhatIsWrittenReadsBackEqual)
{
    ASSERT_TRUE (read (GetParam().content));
    EXPECT_EQ (set->getNumMappings(), GetParam().mappings);
    EXPECT_EQ (set->getNumWaitingMappings(), 0);
    const auto first = written();
    EXPECT_EQ (first, text (*juce::parseXML (document (GetParam().content)))) << "the canonical form is written as it was read";

    core::Ref<midi::MidiEventMappingSet> other (new midi::MidiEventMappingSet (*centre));
    // The root is stripped because read() puts one around its content; leaving it would nest two
    // roots and hide the mappings one level too deep.
    ASSERT_TRUE (read (first.fromFirstOccurrenceOf ("<input-mappings>", false, false).upToLastOccurrenceOf ("</input-mappings>", false, false),
                       other.get()));
    EXPECT_EQ (written (other.get()), first);
    // Compares the state behind the text too, so a difference that the writer does not show would
    // still be noticed.
    EXPECT_EQ (other->getPairsToApply(), set->getPairsToApply());
    EXPECT_EQ (other->getNumMappings(), set->getNumMappings());
}

// Table channels are written in decimal (channel="16") while event channels are hex, and the cases
// hold both forms. The last case mixes one table with two mappings and so expects 2.
INSTANTIATE_TEST_SUITE_P (
    Documents, RoundTrip,
    ::testing::Values (
        RoundTripCase { "PairsPerChannel",
                        R"(<fourteenBitsMidiTable channel="2"><pair msb="0x1" lsb="0x21" reverseOrder="0"/></fourteenBitsMidiTable>)"
                        R"(<fourteenBitsMidiTable channel="16"><pair msb="0x7" lsb="0x27" reverseOrder="1"/>)"
                        R"(<pair msb="0x1f" lsb="0x3f" reverseOrder="0"/></fourteenBitsMidiTable>)",
                        0 },
        RoundTripCase { "OneTableForAllChannels",
                        R"(<fourteenBitsMidiTable><pair msb="0x0" lsb="0x20" reverseOrder="1"/><pair msb="0x10" lsb="0x30" reverseOrder="0"/></fourteenBitsMidiTable>)",
                        0 },
        RoundTripCase { "AMappingWithNameModifiersAndParameters",
                        mappingXml (midiXml ("CC", 7, 1, "ML1"), { "fam(Mixer)[0x1].A" }, "Test Fader",
                                    R"(<parameters><parameter object="action-0" key="action" value="SetNormal"/>)"
                                    R"(<parameter object="dispatch" key="useCenteredCCandPW" value="on"/></parameters>)",
                                    "Volume"),
                        1 },
        RoundTripCase { "SeveralEventsAndControlsAndASelectorModifier",
                        mappingXml (midiXml ("Note", 60, 3, "ML1, MS2=3") + midiXml ("CC", 1, 3),
                                    { "fam(Mixer)[0x1].A", "fam(Mixer)[0x1].B" }),
                        1 },
        RoundTripCase { "AModifierTargetAndTablesAndMappingsTogether",
                        R"(<fourteenBitsMidiTable channel="1"><pair msb="0x2" lsb="0x22" reverseOrder="0"/></fourteenBitsMidiTable>)"
                            + mappingXml (midiXml ("Note", 36, 10), { "mod(Shift)" }, "Direct Modifier Button")
                            + mappingXml (midiXml ("PG", 5, 1), { "fam(Pads)[0x1].Pad" }, "Test Button", "<parameters/>"),
                        2 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct PairReadCase
{
    const char* name;
    juce::String tables;
    /** What is written back; empty for nothing. */
    juce::String writtenTables;
};

class PairReading : public MidiMappingFileTest, public ::testing::WithParamInterface<PairReadCase>
{
};

// Reading succeeds even when pairs or whole tables are skipped, so the written text is what shows
// which of them were kept. A case with empty writtenTables expects a bare root element.
TEST_P (PairReading, ReadsOnlyValidPairsAndWritesThemInCanonicalForm)
{
    ASSERT_TRUE (read (GetParam().tables));
    EXPECT_EQ (written(), text (*juce::parseXML (document (GetParam().writtenTables))));
}

// The huge numbers are picked to look valid if they wrapped: 0x10000000b is 2^32 + 11 and
// 18446744073709551627 is 2^64 + 11, both 11 after truncation, and channel 0x100000000002 would
// become 2. They must be skipped instead. Ordinary values are normalised: "0x0B" and "43" come
// back as 0xb and 0x2b, " true" and "Yes" as 1, and a missing reverseOrder as 0. For tables
// without a channel, the first one stands and a second one stops the reading, so the channel 1
// table behind it is lost as well.
INSTANTIATE_TEST_SUITE_P (
    Tables, PairReading,
    ::testing::Values (
        PairReadCase { "CapitalHexAndDecimal", R"(<fourteenBitsMidiTable channel="3"><pair msb="0x0B" lsb="43"/></fourteenBitsMidiTable>)",
                       R"(<fourteenBitsMidiTable channel="3"><pair msb="0xb" lsb="0x2b" reverseOrder="0"/></fourteenBitsMidiTable>)" },
        PairReadCase { "ReverseOrderTexts",
                       R"(<fourteenBitsMidiTable><pair msb="1" lsb="2" reverseOrder=" true"/><pair msb="3" lsb="4" reverseOrder="Yes"/>)"
                       R"(<pair msb="5" lsb="6" reverseOrder="no"/><pair msb="0X7" lsb="8" reverseOrder="0"/></fourteenBitsMidiTable>)",
                       R"(<fourteenBitsMidiTable><pair msb="0x1" lsb="0x2" reverseOrder="1"/><pair msb="0x3" lsb="0x4" reverseOrder="1"/>)"
                       R"(<pair msb="0x5" lsb="0x6" reverseOrder="0"/><pair msb="0x7" lsb="0x8" reverseOrder="0"/></fourteenBitsMidiTable>)" },
        PairReadCase { "EqualOutOfRangeNegativeEmptyAndHugeNumbersAreSkipped",
                       R"(<fourteenBitsMidiTable channel="1"><pair msb="5" lsb="5"/><pair msb="6" lsb="128"/><pair msb="-1" lsb="7"/>)"
                       R"(<pair msb="" lsb="9"/><pair lsb="9"/><pair msb="0x10000000b" lsb="1"/><pair msb="2" lsb="18446744073709551627"/>)"
                       R"(<pair msb="0x8" lsb="0x28"/></fourteenBitsMidiTable>)",
                       R"(<fourteenBitsMidiTable channel="1"><pair msb="0x8" lsb="0x28" reverseOrder="0"/></fourteenBitsMidiTable>)" },
        PairReadCase { "ALaterPairOfTheSameMsbWins", R"(<fourteenBitsMidiTable channel="4"><pair msb="1" lsb="2"/><pair msb="1" lsb="3"/></fourteenBitsMidiTable>)",
                       R"(<fourteenBitsMidiTable channel="4"><pair msb="0x1" lsb="0x3" reverseOrder="0"/></fourteenBitsMidiTable>)" },
        PairReadCase { "ASecondTableWithoutChannelEndsTheReading",
                       R"(<fourteenBitsMidiTable><pair msb="1" lsb="2"/></fourteenBitsMidiTable><fourteenBitsMidiTable><pair msb="3" lsb="4"/></fourteenBitsMidiTable>)"
                       R"(<fourteenBitsMidiTable channel="1"><pair msb="5" lsb="6"/></fourteenBitsMidiTable>)",
                       R"(<fourteenBitsMidiTable><pair msb="0x1" lsb="0x2" reverseOrder="0"/></fourteenBitsMidiTable>)" },
        PairReadCase { "AChannelTableAfterTheSharedOneIsNotWritten",
                       R"(<fourteenBitsMidiTable><pair msb="1" lsb="2"/></fourteenBitsMidiTable><fourteenBitsMidiTable channel="5"><pair msb="5" lsb="6"/></fourteenBitsMidiTable>)",
                       R"(<fourteenBitsMidiTable><pair msb="0x1" lsb="0x2" reverseOrder="0"/></fourteenBitsMidiTable>)" },
        PairReadCase { "ChannelsOutsideTheSixteenAreSkipped",
                       R"(<fourteenBitsMidiTable channel="0"><pair msb="1" lsb="2"/></fourteenBitsMidiTable><fourteenBitsMidiTable channel="17"><pair msb="1" lsb="2"/></fourteenBitsMidiTable>)"
                       R"(<fourteenBitsMidiTable channel="0x100000000002"><pair msb="1" lsb="2"/></fourteenBitsMidiTable>)",
                       "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiMappingFileTest, TablesThatNameOnlyBadChannelsLeaveTheStandardPairing)
{
    ASSERT_TRUE (read (R"(<fourteenBitsMidiTable channel="99"><pair msb="1" lsb="2"/></fourteenBitsMidiTable>)"));
    // With the sole table skipped, the set applies 32 pairs on each of 16 channels, 512 in all,
    // just as if the document had held no table.
    EXPECT_EQ (set->getPairsToApply().size(), 16u * 32u);
}

//==============================================================================
TEST_F (MidiMappingFileTest, OlderModifierMappingsWithIntegerPresetsAreReadAsModifierPresets)
{
    const auto integerParameters = R"(<parameters><parameter object="action-0" key="integer" value="1"/>)"
                                   R"(<parameter object="action-0" key="action" value="SetModifier"/></parameters>)";
    // Both mappings carry the same preset name and parameters and differ in their target. The
    // target alone decides the outcome: the one on mod(Shift) is converted, the one on the pad is
    // not.
    ASSERT_TRUE (read (mappingXml (midiXml ("Note", 36, 1), { "mod(Shift)" }, "Direct Integer Button", integerParameters)
                       + mappingXml (midiXml ("Note", 37, 1), { "fam(Pads)[0x1].Pad" }, "Direct Integer Button", integerParameters)));

    ASSERT_EQ (set->getNumMappings(), 1) << "only the modifier mapping is converted; no \"Direct Integer Button\" is registered";
    mapping::PresetInstance instance;
    ASSERT_TRUE (set->getPreset (mappingOf (shift), 0, instance));
    EXPECT_EQ (instance.getPresetName(), "Direct Modifier Button");
    // The conversion renames the key "integer" to "modifier" and keeps its value "1"; the action
    // "SetModifier" stays as it was.
    EXPECT_EQ (instance.getParameters().getObjectParameters ("action-0"),
               (mapping::PresetParameters::ObjectParameters { { "action", "SetModifier" }, { "modifier", "1" } }));
    EXPECT_EQ (set->getNumWaitingMappings(), 1) << "the pad mapping waits for its preset";
}

TEST_F (MidiMappingFileTest, ControlsThatAreUnknownToTheCentreOrTakeNoInputAreDropped)
{
    // The first mapping names three controls of which one is usable, so it survives with that one.
    // The second names nothing but the lamp, is left without a control, and so does not count as
    // taken.
    ASSERT_TRUE (read (mappingXml (midiXml ("CC", 1, 1), { "fam(Pads)[0x1].Lamp", "fam(Mixer)[0x1].A", "@ctl[0x50][0x1][][0x1]" })
                       + mappingXml (midiXml ("CC", 2, 1), { "fam(Pads)[0x1].Lamp" })));
    ASSERT_EQ (set->getNumMappings(), 1);
    control::EventMapping mapping;
    ASSERT_TRUE (set->getEventMapping (mappingOf (faderA), 0, mapping));
    EXPECT_EQ (mapping.getNumCommands(), 1);
    EXPECT_TRUE (written().contains ("fam(Pads)[0x1].Lamp")) << "the mapping left without control is kept to be written back";
}

//==============================================================================
TEST_F (MidiMappingFileTest, AMappingOfAControlRegisteredLaterWaitsAndIsTakenOnceWhenResolved)
{
    const auto waiting = mappingXml (midiXml ("CC", 3, 1), { "fam(Late)[0x1].Knob" }, "Test Fader", faderParameters, "Late");
    {
        // The set keeps copies: the element it read from is gone before it resolves.
        auto element = juce::parseXML (document (mappingXml (midiXml ("CC", 1, 1), { "fam(Mixer)[0x1].A" }) + waiting));
        ASSERT_TRUE (set->readXml (*element, aliases));
    }
    ASSERT_EQ (set->getNumMappings(), 1);
    ASSERT_EQ (set->getNumWaitingMappings(), 1);

    // An edit, then a store: the waiting mapping is written back as it was read.
    add (faderB, { controller (1, 9, 0) });
    // The waiting text is parsed and printed again before the search, so that its layout matches
    // the layout of the output it is looked for in.
    EXPECT_TRUE (written().contains (text (*juce::parseXML (waiting))));

    set->resolveMappings (1, aliases);
    // The two are the fader read from the document and the one added above; resolving without a
    // matching alias changes nothing.
    EXPECT_EQ (set->getNumMappings(), 2) << "the control is still unknown";

    // The alias has to be in the table before the next resolve, because that call looks the
    // control up again.
    aliases.addAlias ("fam(Late)[0x1].Knob", late);
    set->resolveMappings (2, aliases);
    ASSERT_EQ (set->getNumMappings(), 3);
    EXPECT_EQ (set->getNumWaitingMappings(), 0);
    EXPECT_EQ (set->getEventName (mappingOf (late), 0), "Late");
    set->resolveMappings (3, aliases);
    EXPECT_EQ (set->getNumMappings(), 3) << "taken once";
    // Equal first and last positions mean there is no second occurrence, so the kept copy is no
    // longer written beside the resolved mapping.
    EXPECT_EQ (written().indexOf ("fam(Late)[0x1].Knob"), written().lastIndexOf ("fam(Late)[0x1].Knob")) << "written once";

    // Shows that the mapping works and is not merely counted: controller 3 on channel 1, as in its
    // XML, now sends a command to the late control.
    set->getInputPin()->setEvent (controller (1, 3, 127));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (late, 127)));
}

TEST_F (MidiMappingFileTest, AMappingOfAPresetRegisteredLaterWaitsAndIsTakenWhenThePresetRegisters)
{
    // The control is known here and the preset is not. "Later Fader" must be absent from the
    // registry at this point, otherwise the mapping would be taken at once and the counts below
    // would fail.
    const auto waiting = mappingXml (midiXml ("CC", 4, 2), { "fam(Mixer)[0x1].B" }, "Later Fader");
    ASSERT_TRUE (read (waiting));
    EXPECT_EQ (set->getNumMappings(), 0);
    EXPECT_EQ (set->getNumWaitingMappings(), 1);
    EXPECT_EQ (written(), text (*juce::parseXML (document (waiting)))) << "written back as read";
    // Taken after the read, so that the comparison further down covers the two registrations
    // alone: together they may announce one change.
    const auto before = changes.count;

    midi::MidiPresetRegistry::getInstance().registerPreset (faderPreset ("Unrelated", 50));
    EXPECT_EQ (set->getNumMappings(), 0);
    // No resolve call follows. Registering the preset is itself what makes the set take the
    // mapping, unlike a late control, which needs resolveMappings.
    midi::MidiPresetRegistry::getInstance().registerPreset (faderPreset ("Later Fader", 51));

    ASSERT_EQ (set->getNumMappings(), 1);
    EXPECT_EQ (set->getNumWaitingMappings(), 0);
    EXPECT_EQ (changes.count, before + 1);
    EXPECT_EQ (written(), text (*juce::parseXML (document (waiting)))) << "now written as a mapping of the set";
    set->getInputPin()->setEvent (controller (2, 4, 0));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderB, 0)));
}

TEST_F (MidiMappingFileTest, WaitingMappingsBelongToTheDocumentLastRead)
{
    // One mapping waits for its preset and the other for its control, so the next read has to drop
    // both kinds.
    ASSERT_TRUE (read (mappingXml (midiXml ("CC", 4, 2), { "fam(Mixer)[0x1].B" }, "Later Fader")
                       + mappingXml (midiXml ("CC", 5, 2), { "fam(Late)[0x1].Knob" })));
    ASSERT_EQ (set->getNumWaitingMappings(), 2);
    ASSERT_TRUE (read (mappingXml (midiXml ("CC", 1, 1), { "fam(Mixer)[0x1].A" })));
    EXPECT_EQ (set->getNumWaitingMappings(), 0);

    midi::MidiPresetRegistry::getInstance().registerPreset (faderPreset ("Later Fader", 51));
    // The one mapping is that of the second document. Had the waiting list survived the second
    // read, registering the preset would have made this 2.
    EXPECT_EQ (set->getNumMappings(), 1) << "the earlier document's mapping does not come back";
    set->clear();
    EXPECT_EQ (written(), "<input-mappings/>");
}

TEST_F (MidiMappingFileTest, MappingsThatCannotBeTakenAreKeptAndWrittenBackUnchanged)
{
    // In order: no events, an unknown event type, no controls, no preset, and a preset without
    // parameters. The numbers are decimal on purpose of the comparison below, where parameter="1"
    // has to come back as it stands.
    const juce::String refused[] = {
        R"(<mapping name="no events"><controls><control alias="fam(Mixer)[0x1].A"/></controls><preset name="Test Fader"><parameters/></preset></mapping>)",
        R"(<mapping><events><midi type="Bogus" parameter="1" channel="1" value="%"/></events><controls><control alias="fam(Mixer)[0x1].A"/></controls><preset name="Test Fader"><parameters/></preset></mapping>)",
        R"(<mapping><events><midi type="CC" parameter="1" channel="1" value="%"/></events><preset name="Test Fader"><parameters/></preset></mapping>)",
        R"(<mapping><events><midi type="CC" parameter="1" channel="1" value="%"/></events><controls><control alias="fam(Mixer)[0x1].A"/></controls></mapping>)",
        R"(<mapping><events><midi type="CC" parameter="1" channel="1" value="%"/></events><controls><control alias="fam(Mixer)[0x1].A"/></controls><preset name="Test Fader"/></mapping>)",
    };
    juce::String content;
    for (const auto& mapping : refused)
        content << mapping;
    ASSERT_TRUE (read (content));
    EXPECT_EQ (set->getNumMappings(), 0);
    EXPECT_EQ (written(), text (*juce::parseXML (document (content))));
}

//==============================================================================
class MalformedFileTest : public MidiMappingFileTest
{
protected:
    // The flags ask JUCE for UTF-8 without a byte order mark, and the null line ending leaves the
    // text as given, so the file holds exactly the content passed in.
    juce::File write (const juce::String& name, const juce::String& content)
    {
        const auto file = temp.file (name);
        file.replaceWithText (content, false, false, nullptr);
        return file;
    }

    // Wraps the input mappings in a complete controller document. Its kind must agree with the
    // ControllerKind::midi that the tests hand to the loader.
    static juce::String midiDocument (const juce::String& inputMappings)
    {
        control::documenttexts::DocumentParts parts;
        parts.kind = " kind=\"midi\"";
        parts.inputMappings = inputMappings;
        return parts.text();
    }

    // googletest builds a new fixture object for each test, so files written by one test do not
    // add to the file count of another.
    quelbrane_testing::TempFolder temp;
};

TEST_F (MalformedFileTest, CutAndOversizedDocumentsAreRefusedAndLeftOnDisk)
{
    const auto whole = midiDocument (document (mappingXml (midiXml ("CC", 1, 1), { "fam(Mixer)[0x1].A" })));
    const auto one = mappingXml (midiXml ("CC", 1, 1), { "fam(Mixer)[0x1].A" });
    // The division rounds down and the added 1 makes up for it, so the repeated mappings alone
    // reach at least 10 MiB.
    const auto big = midiDocument (document (juce::String::repeatedString (one, 10 * 1024 * 1024 / one.length() + 1)));

    // The first cut ends inside a tag, at "<con", and the second loses the end of the closing tag.
    // The last entry is complete XML followed by 7 MiB of spaces, which are legal there, so its
    // size is what gets it refused; the next test loads a document of a little over 10 MiB.
    for (const auto& [name, content] : { std::pair (juce::String ("cutInAMapping"), whole.substring (0, whole.indexOf ("<controls>") + 4)),
                                         std::pair (juce::String ("cutBeforeTheEnd"), whole.dropLastCharacters (3)),
                                         std::pair (juce::String ("tenMegabytesCut"), big.substring (0, big.length() - 40)),
                                         std::pair (juce::String ("seventeenMegabytes"), big + juce::String::repeatedString (" ", 7 * 1024 * 1024)) })
    {
        const auto file = write (name + ".mappings", content);
        const auto bytesBefore = control::documenttexts::readBytes (file);
        control::XmlControllerDocument loaded (control::ControllerKind::midi);
        // The error text is the same for all four, while getRefusal() holds the reason. The bytes
        // are compared afterwards because a refused file must stay as the user left it.
        EXPECT_EQ (loaded.loadDocument (file).getErrorMessage(), "Loading Failed") << name;
        EXPECT_TRUE (loaded.getRefusal().isNotEmpty()) << name;
        EXPECT_EQ (control::documenttexts::readBytes (file), bytesBefore) << name;
    }
    // One file per case: a backup or temporary file left behind by the loader would raise the
    // count.
    EXPECT_EQ (control::documenttexts::fileNamesIn (temp.folder).size(), 4);
}

TEST_F (MalformedFileTest, ATenMegabyteDocumentIsReadWhole)
{
    juce::StringArray mappings;
    size_t bytes = 0;
    int count = 0;
    while (bytes < (size_t) 10 * 1024 * 1024)
    {
        // Runs through the controllers first and the channels second: count 127 is controller 127
        // on channel 1, 128 is controller 0 on channel 2, and 2048 starts again at controller 0 on
        // channel 1. The name "m" plus count stays unique.
        mappings.add (mappingXml (midiXml ("CC", count % 128, 1 + (count / 128) % 16), { "fam(Mixer)[0x1].A" }, "Test Fader",
                                  faderParameters, "m" + juce::String (count)));
        bytes += (size_t) mappings.strings.getLast().length();
        ++count;
    }
    const auto content = mappings.joinIntoString ({});
    const auto file = write ("big.mappings", midiDocument (document (content)));
    control::XmlControllerDocument loaded (control::ControllerKind::midi);
    ASSERT_TRUE (loaded.loadDocument (file).wasOk()) << loaded.getRefusal();
    ASSERT_NE (loaded.getInputMappings(), nullptr);
    ASSERT_TRUE (set->readXml (*loaded.getInputMappings(), aliases));
    // Events repeat after 2048 mappings, yet the full count is expected here and on the fader, so
    // equal events must not be merged or replace one another.
    EXPECT_EQ (set->getNumMappings(), count);
    EXPECT_EQ (set->getNumEvents (mappingOf (faderA)), count);
}

TEST_F (MalformedFileTest, WrongTypesInsideAReadableDocumentAreSkippedOneByOne)
{
    // Three parts with different faults: a table with an unreadable channel, a mapping with
    // unreadable event numbers and an empty alias, and a mapping whose parameter element has no
    // attributes. The last is still taken. The valid pair 0x1/0x21 is lost along with its table.
    const auto content = R"(<fourteenBitsMidiTable channel="two"><pair msb="one" lsb="0x"/><pair msb="0x1" lsb="0x21" reverseOrder="maybe"/></fourteenBitsMidiTable>)"
                         + mappingXml (R"(<midi type="CC" parameter="seven" channel="x" value="%"/>)", { "" })
                         + mappingXml (midiXml ("CC", 2, 1), { "fam(Mixer)[0x1].B" }, "Test Fader", R"(<parameters><parameter/></parameters>)");
    ASSERT_TRUE (read (content));
    EXPECT_EQ (set->getPairsToApply().size(), 16u * 32u) << "channel \"two\" reads as 0, no channel of the table";
    EXPECT_EQ (set->getNumMappings(), 1);
    EXPECT_EQ (set->getNumWaitingMappings(), 1) << "the empty alias waits";
}
} // namespace mapping_file_tests
} // namespace midi_mapping_testing
