// The plug-in's four controller documents for its "VST MIDI" device, read by the MIDI
// layer: identity, one note on channel 1 per pad by each document's rule, the holder
// preset, and the states sent back.

#include "control/controllers/ControllerFactory.h"
#include "control/controllers/ControllerKind.h"
#include "control/controllers/XmlControllerDocument.h"
#include "midi/devices/MidiEvent.h"
#include "plugin/tests/PluginTestSupport.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
// One row of expectations per mapping document, which the tests below share. The functions take a
// pad's column and row, both counted from 1 up to columns and rows, so a new document needs a new
// entry in documents() rather than a new test.
struct Document
{
    const char* resource;
    const char* model;
    const char* manufacturer;
    const char* controllerId;
    // The velocity every input note must carry: 96 in the Kestrune documents, 127 in the others.
    int inputValue;
    // pad (column, row) → its note, and the input's and outputs' aliases
    std::function<int (int, int)> note;
    std::function<juce::String (int, int)> inputAlias;
    std::function<juce::String (int, int)> outputAlias;
    int columns, rows;
    bool bothStates; // the outputs send true (127) and false (0); else false only
    // True when the outputs must also hold the empty Startup and Shutdown events; false demands
    // that there are none.
    bool deviceEvents;
};

// Builds the alias text exactly as the documents spell it: the column is decimal and part of the
// family name, the row is lower-case hexadecimal. Column 3, row 10 of PadColumn with Play gives
// fam(PadColumn3)[0xa].Play.
juce::String pad (const char* family, int column, int row, const char* control)
{
    return "fam(" + juce::String (family) + juce::String (column) + ")[0x" + juce::String::toHexString (row) + "]." + control;
}

// The eight columns form two 4 by 4 blocks, the right one 16 notes above the left, and notes rise
// from row 4 up to row 1. With base 12, column 1 row 4 is 12, while column 6 row 3 is 12 + 16 + 4
// + 1 = 33. Four rows and eight columns fill base to base + 31 without a gap.
int kestrune (int base, int column, int row)
{
    return base + 16 * ((column - 1) / 4) + 4 * (4 - row) + ((column - 1) % 4);
}

// The order is a rule: the test parameters index this list, and the last test expects the plug-in
// to list its documents in the same sequence. The two 10 by 10 documents count in opposite
// directions. Column 3, row 2 is 12 + 10 + 2 = 24 in the mirror one, which runs along a row first,
// and 20 + 2 = 22 in the last one, which runs along a column first.
const std::vector<Document>& documents()
{
    // Built at the first call and kept until exit, so the references the fixtures take stay valid
    // and the test-name function can use it too.
    static const std::vector<Document> list {
        { "midi/vst/kestrune-ableton.mappings", "VST Kestrune", "Ableton MIDI", "324743210", 96,
          [] (int c, int r) { return kestrune (12, c, r); }, [] (int c, int r) { return pad ("DrummingPadColumn", c, r, "State"); },
          [] (int c, int r) { return pad ("DrummingPadColumn", c, r, "Play"); }, 8, 4, false, true },
        { "midi/vst/kestrune.mappings", "VST Kestrune", "MIDI", "324743210", 96, [] (int c, int r) { return kestrune (24, c, r); },
          [] (int c, int r) { return pad ("DrummingPadColumn", c, r, "State"); },
          [] (int c, int r) { return pad ("DrummingPadColumn", c, r, "Play"); }, 8, 4, false, true },
        { "midi/vst/drumming-mirror.mappings", "VST Drumming (Mirror MIDI)", "MIDI", "324743210", 127,
          [] (int c, int r) { return 12 + 10 * (r - 1) + (c - 1); }, [] (int c, int r) { return pad ("PadColumn", c, r, "Play"); },
          [] (int c, int r) { return pad ("PadColumn", c, r, "Play"); }, 10, 10, true, false },
        { "midi/vst/vst.mappings", "VST", "MIDI", "1234084399", 127, [] (int c, int r) { return 10 * (c - 1) + r; },
          [] (int c, int r) { return pad ("PadColumn", c, r, "DirectPlayState"); },
          [] (int c, int r) { return pad ("PadColumn", c, r, "DirectPlayState"); }, 10, 10, true, false },
    };
    return list;
}

// The parameter is an index into documents(), not the document itself, so each test runs once per
// entry.
class VstMidiDocuments : public ::testing::TestWithParam<size_t>
{
protected:
    const Document& d = documents()[GetParam()];
};

TEST_P (VstMidiDocuments, TheMidiLayerReadsTheDocumentWithItsIdentity)
{
    const auto resource = resources::get (d.resource);
    ASSERT_TRUE (resource.exists());
    const auto controller = control::ControllerFactory::getInstance().createBuiltinController (resource.data, resource.size);
    ASSERT_TRUE (controller);
    auto& document = controller->getDocument();
    EXPECT_TRUE (document.getRefusal().isEmpty()) << document.getRefusal();
    EXPECT_EQ (document.getKind(), control::ControllerKind::midi);
    EXPECT_EQ (document.getInfo().getProperty (0), d.model);
    EXPECT_EQ (document.getInfo().getProperty (1), d.manufacturer);
    EXPECT_EQ (document.getInfo().getProperty (4), "VST MIDI");

    // The same bytes are parsed a second time as plain XML, to check the version, id and property
    // attributes as written in the document. The size is passed along, so the text need not end in
    // a zero.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (resource.data), (int) resource.size));
    ASSERT_NE (xml, nullptr);
    const auto* version = xml->getChildByName ("version");
    ASSERT_NE (version, nullptr);
    EXPECT_EQ (version->getIntAttribute ("major"), 1);
    EXPECT_EQ (version->getIntAttribute ("minor"), 0);
    const auto* element = xml->getChildByName ("controller");
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getChildByName ("id")->getStringAttribute ("ID"), d.controllerId);
    const auto* properties = element->getChildByName ("properties");
    for (const auto& [key, value] : std::map<juce::String, juce::String> {
             { "Version", "1.2" }, { "Publisher", "Tarnweld" }, { "PCDevice", "VST MIDI" }, { "MacDevice", "VST MIDI" }, { "HiRes", "off" } })
        EXPECT_EQ (properties->getStringAttribute (key), value) << key;
}

TEST_P (VstMidiDocuments, EachPadHasItsNoteOnChannelOneWithTheHolderPreset)
{
    const auto resource = resources::get (d.resource);
    const auto controller = control::ControllerFactory::getInstance().createBuiltinController (resource.data, resource.size);
    ASSERT_TRUE (controller);

    // The expectation is computed from the rule for the whole grid: 32 pads for the Kestrune
    // documents, 100 for the others.
    std::map<juce::String, int> expected;
    for (int c = 1; c <= d.columns; ++c)
        for (int r = 1; r <= d.rows; ++r)
            expected[d.inputAlias (c, r)] = d.note (c, r);

    std::map<juce::String, int> read;
    for (const auto* mapping : controller->getDocument().getInputMappings()->getChildIterator())
    {
        const auto* events = mapping->getChildByName ("events");
        ASSERT_NE (events, nullptr);
        ASSERT_EQ (events->getNumChildElements(), 1);
        // A starting value for readXml to replace: note 0 with velocity 0 on channel 1. If it were
        // left unchanged, the velocity check below would fail, as no document expects 0.
        midi::MidiEvent event (juce::MidiMessage (0x90, 0, 0));
        ASSERT_TRUE (event.readXml (events->getFirstChildElement()));
        const auto& message = event.getMessage();
        // Passing true lets a note-on with velocity 0 count as one, so a wrong velocity shows up
        // in its own check below.
        EXPECT_TRUE (message.isNoteOn (true));
        EXPECT_EQ (message.getChannel(), 1);
        EXPECT_EQ (message.getVelocity(), d.inputValue);
        const auto alias = mapping->getChildByName ("controls")->getFirstChildElement()->getStringAttribute ("alias");
        read[alias] = message.getNoteNumber();

        const auto* preset = mapping->getChildByName ("preset");
        ASSERT_NE (preset, nullptr);
        EXPECT_EQ (preset->getStringAttribute ("name"), "Holder Button");
        const auto* parameter = preset->getChildByName ("parameters")->getChildByName ("parameter");
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getStringAttribute ("object"), "invert");
        EXPECT_EQ (parameter->getStringAttribute ("key"), "on");
        EXPECT_EQ (parameter->getStringAttribute ("value"), "off");
    }
    // Comparing whole maps reports a missing pad, an extra alias and a wrong note alike, whatever
    // order the mappings have in the document.
    EXPECT_EQ (read, expected);
}

TEST_P (VstMidiDocuments, TheOutputsSendEachPadsStateBackOnItsNote)
{
    const auto resource = resources::get (d.resource);
    const auto controller = control::ControllerFactory::getInstance().createBuiltinController (resource.data, resource.size);
    ASSERT_TRUE (controller);

    // Keyed by alias and state text, since a pad can have one output per state; the value is the
    // note and its velocity. That makes 32 entries for a Kestrune document and 200 for a 10 by 10
    // one.
    std::map<std::pair<juce::String, juce::String>, std::pair<int, int>> expected;
    for (int c = 1; c <= d.columns; ++c)
        for (int r = 1; r <= d.rows; ++r)
        {
            expected[{ d.outputAlias (c, r), "false" }] = { d.note (c, r), 0 };
            if (d.bothStates)
                expected[{ d.outputAlias (c, r), "true" }] = { d.note (c, r), 127 };
        }

    std::map<std::pair<juce::String, juce::String>, std::pair<int, int>> read;
    juce::StringArray deviceEvents;
    for (const auto* mapping : controller->getDocument().getOutputMappings()->getChildIterator())
    {
        // Device events have neither a control nor a midi child, so they must be set aside before
        // those are read.
        if (mapping->hasTagName ("device-event"))
        {
            deviceEvents.add (mapping->getStringAttribute ("name"));
            EXPECT_EQ (mapping->getNumChildElements(), 0) << "an empty device event";
            continue;
        }
        const auto* control = mapping->getChildByName ("control");
        midi::MidiEvent event (juce::MidiMessage (0x90, 0, 0));
        ASSERT_TRUE (event.readXml (mapping->getChildByName ("midi")));
        EXPECT_EQ (event.getMessage().getChannel(), 1);
        read[{ control->getStringAttribute ("alias"), control->getStringAttribute ("value") }] = { event.getMessage().getNoteNumber(),
                                                                                               event.getMessage().getVelocity() };
    }
    EXPECT_EQ (read, expected);
    // The array comparison is ordered: Startup has to come before Shutdown.
    EXPECT_EQ (deviceEvents, d.deviceEvents ? juce::StringArray ({ "Startup", "Shutdown" }) : juce::StringArray());
}

// The range excludes its end, giving 0 to 3, and has to grow with documents(). GoogleTest accepts
// just letters, digits and underscores in a name, hence the removed hyphen:
// midi/vst/kestrune-ableton.mappings becomes kestruneableton. The leading slash makes the resource
// name an absolute path, as juce::File expects.
INSTANTIATE_TEST_SUITE_P (Plugin, VstMidiDocuments, ::testing::Range<size_t> (0, 4),
                          [] (const auto& info) {
                              return juce::File::createFileWithoutCheckingPath ("/" + juce::String (documents()[info.param].resource))
                                  .getFileNameWithoutExtension()
                                  .removeCharacters ("-")
                                  .toStdString();
                          });

TEST (VstMidiDocumentsInTheProgram, OnlyThePluginBuildListsThemAmongTheBuiltInControllers)
{
    quelbrane_testing::TempFolder temp;
    size_t standaloneCount = 0;
    {
        // The inner scope destroys the standalone program before the plug-in's is created, so the
        // two never exist together; the count is all that is kept.
        quelbrane_program::QuelbraneDemoProgram standalone;
        std::vector<quelbrane_program::BuiltInControllerDocument> list;
        standalone.getBuiltInControllerMappings (list);
        standaloneCount = list.size();
    }
    plugin_testing::TestedPluginProgram plugin (temp.folder);
    std::vector<quelbrane_program::BuiltInControllerDocument> list;
    plugin.getBuiltInControllerMappings (list);
    // The plug-in's list must be the standalone one with these four added at its end, which is why
    // the loop starts reading at standaloneCount.
    ASSERT_EQ (list.size(), standaloneCount + 4);
    for (size_t i = 0; i < 4; ++i)
    {
        const auto resource = resources::get (documents()[i].resource);
        // This compares addresses, not contents: the list has to point at the embedded resource
        // itself.
        EXPECT_EQ (list[standaloneCount + i].data, resource.data);
        EXPECT_EQ (list[standaloneCount + i].size, resource.size);
    }
}
} // namespace
