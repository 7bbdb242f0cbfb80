/*
 * Checks the built-in keyboard layout resources against tables of expected mappings that are built
 * in code. The keys of a layout go into layoutRows, which pairs them with controls, presets and
 * parameters, and the parameterised fixture loads the matching resource and reads its input
 * mappings into a mapping set. The tests then go both ways: the expected rows are looked up in the
 * set, and the set is written back to XML and to disk and compared with the resource. The document
 * has to be loaded before the set can read from it, which the fixture's SetUp takes care of.
 */
#include "control/controllers/Controller.h"
#include "control/controllers/XmlControllerDocument.h"
#include "mapping/circuits/KeyboardEventMappingSet.h"
#include "mapping/circuits/tests/KeyboardMappingTestSupport.h"
#include "resources/Resources.h"
#include "testing/TempFolder.h"

#include <limits>

namespace keyboard_mapping_testing
{
namespace layout_tests
{
using namespace control;

/** One mapping of a built-in layout as the layout table gives it. */
struct LayoutRow
{
    // Key description in the form the keys() helper parses, for example "shift + Q" or "numpad 2".
    juce::String keys;
    // Address text that addressOf() turns into a control address, for example
    // "fam(PadColumn1)[0x1].State".
    juce::String control;
    juce::String preset;
    // Compared as a whole with the stored parameters, so a row has to list what the layout stores
    // and nothing more.
    mapping::PresetParameters parameters;
};

mapping::PresetParameters notInverted()
{
    mapping::PresetParameters parameters;
    parameters.setValue ("invert", "on", "off");
    return parameters;
}

/** No auto-repeat; with an integer step for the Inc.-Dec. Button. */
mapping::PresetParameters noRepeat (const juce::String& step = {})
{
    mapping::PresetParameters parameters;
    // With no step the action is left out altogether, which is what the Trigger Button row for the
    // preferences expects; the grid view and cursor rows pass "1" or "-1".
    if (step.isNotEmpty())
        parameters.setValue ("action", "integer", step);
    parameters.setValue ("metronom", "Start Time", "500");
    parameters.setValue ("metronom", "Repeat Time", "0");
    parameters.setValue ("metronom", "Repeat Acceleration", "0.1");
    return parameters;
}

/** The keys of one layout: four pad rows of eight (what the keys give unshifted),
    the first row's and the last two keys' shifted characters, the eight column
    mute keys and the grid view key. */
struct LayoutKeys
{
    // Each row needs eight entries. StringArray returns an empty string for an index past its end,
    // so a missing key shows up as a row without a key and not as a crash.
    juce::StringArray padRows[4];
    juce::StringArray shiftedFirstRow;
    juce::String shiftedSeventh, shiftedEighth;
    juce::StringArray mutes;
    juce::String gridView;
};

std::vector<LayoutRow> layoutRows (const LayoutKeys& keys)
{
    // The rows add up to 85: 4 x 8 pads give 64 with their plain and shifted keys, then come 8
    // mutes (72), start/stop (73), grid view (74), four cursor keys (78), six numpad rolls (84)
    // and the preferences (85). MapsEveryKeyOfTheLayoutTableAndNothingElse relies on this total,
    // so adding a row means changing the number there.
    std::vector<LayoutRow> rows;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 8; ++column)
        {
            // The number is written in decimal after "0x", which works because rows stop at 4 and
            // columns at 8; from 10 on the two notations would differ.
            const auto instance = "[0x" + juce::String (row + 1) + "].State";
            const auto key = keys.padRows[row][column];
            // Letter keys keep their name under shift, so only the first row and the last two pads
            // of the fourth row need another character. On QWERTY the pad on "," becomes "shift +
            // <", while the pad on "Q" becomes "shift + Q".
            auto shifted = row == 0 ? keys.shiftedFirstRow[column] : key;
            if (row == 3 && column == 6)
                shifted = keys.shiftedSeventh;
            if (row == 3 && column == 7)
                shifted = keys.shiftedEighth;
            rows.push_back ({ key, "fam(PadColumn" + juce::String (column + 1) + ")" + instance, "Holder Button", notInverted() });
            rows.push_back ({ "shift + " + shifted, "fam(DrummingPadColumn" + juce::String (column + 1) + ")" + instance, "Holder Button",
                              notInverted() });
        }
    for (int column = 0; column < 8; ++column)
        rows.push_back ({ keys.mutes[column], "fam(Column)[0x" + juce::String (column + 1) + "].ColumnMute", "Toggler Button", notInverted() });
    rows.push_back ({ "spacebar", "fam(BeatClock)[0x1].StartStop", "Toggler Button", notInverted() });
    rows.push_back ({ keys.gridView, "fam(Session)[0x1].GridViewIndex", "Inc.-Dec. Button", noRepeat ("1") });
    rows.push_back ({ "cursor left", "fam(FocusedPad)[@].FocusColumn", "Inc.-Dec. Button", noRepeat ("-1") });
    rows.push_back ({ "cursor right", "fam(FocusedPad)[@].FocusColumn", "Inc.-Dec. Button", noRepeat ("1") });
    rows.push_back ({ "cursor up", "fam(FocusedPad)[@].FocusRow", "Inc.-Dec. Button", noRepeat ("-1") });
    rows.push_back ({ "cursor down", "fam(FocusedPad)[@].FocusRow", "Inc.-Dec. Button", noRepeat ("1") });
    // The two arrays are paired by index, so numpad 2 toggles Onequarter and numpad 9 toggles Two.
    // A new entry has to go into both at the same place, and the loop's bound of 6 has to follow.
    const char* rolls[] = { "Onequarter", "Onehalf", "Oneeighth", "One", "Onesixteenth", "Two" };
    const char* numpad[] = { "2", "3", "5", "6", "8", "9" };
    for (int i = 0; i < 6; ++i)
        rows.push_back ({ "numpad " + juce::String (numpad[i]), "fam(FocusedFx)[0x1].ToggleRoll" + juce::String (rolls[i]), "Holder Button",
                          notInverted() });
    rows.push_back ({ "ctrl + ,", "app(Preferences)", "Trigger Button", noRepeat() });
    return rows;
}

juce::StringArray tokens (const char* text)
{
    // Splits at every single space, so two spaces in a row would give an empty token and move the
    // keys after it one column on.
    return juce::StringArray::fromTokens (text, " ", {});
}

/** The US layout as X delivers it: shift + 1 gives "!", shift + , gives "<". */
std::vector<LayoutRow> qwertyRows()
{
    return layoutRows ({ { tokens ("1 2 3 4 5 6 7 8"), tokens ("Q W E R T Y U I"), tokens ("A S D F G H J K"), tokens ("Z X C V B N M ,") },
                         tokens ("! @ # $ % ^ & *"),
                         "M",
                         "<",
                         tokens ("9 O L . 0 P ; /"),
                         "`" });
}

/** The Belgian AZERTY layout as X delivers it: the top row gives its symbols
    unshifted and its digits with shift; shift + , gives "?" and shift + ; gives ".". */
std::vector<LayoutRow> azertyRows()
{
    // JUCE describes key codes beyond its range of plain characters as "#" and a hex number, hence
    // "#e9" and "#e8". The code 0xa7 is still described by its character, so that entry is built
    // from the code.
    juce::StringArray first { "&", "#e9", "\"", "'", "(", juce::String::charToString (0xa7), "#e8", "!" };
    return layoutRows ({ { first, tokens ("A Z E R T Y U I"), tokens ("Q S D F G H J K"), tokens ("W X C V B N , ;") },
                         tokens ("1 2 3 4 5 6 7 8"),
                         "?",
                         ".",
                         tokens ("#e7 O L : #e0 P M ="),
                         "#b2" });
}

struct Layout
{
    const char* resource;
    const char* model;
    uint32_t id;
    // A function and not a finished vector, so the rows are built when a test asks for them and
    // not during static initialisation of the table.
    std::vector<LayoutRow> (*rows)();
};

const Layout layouts[] = { { "keyboard/layouts/pc-qwerty.mappings", "PC QWERTY", 2449570333u, &qwertyRows },
                           { "keyboard/layouts/pc-azerty.mappings", "PC AZERTY", 2379104921u, &azertyRows } };

// Each test below runs once per entry of layouts, with GetParam() giving the entry.
class BuiltInLayoutTest : public KeyboardMappingTest,
                          public ::testing::WithParamInterface<Layout>
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // document and the set without checking them again.
        KeyboardMappingTest::SetUp();
        const auto text = resources::get (GetParam().resource);
        ASSERT_TRUE (text.exists());
        controller = new BuiltinController (text.data, text.size);
        ASSERT_NE (document().getInputMappings(), nullptr);
        ASSERT_TRUE (set->readXml (*document().getInputMappings(), aliases));
    }

    // Lets go of the set before the controller whose document filled it. document() must not be
    // called afterwards, because it dereferences the controller.
    void releaseSets() override
    {
        set = nullptr;
        controller = nullptr;
    }

    // The cast is unchecked and relies on SetUp having made a BuiltinController, whose document is
    // an XmlControllerDocument.
    XmlControllerDocument& document() const { return static_cast<XmlControllerDocument&> (controller->getDocument()); }

    core::Ref<Controller> controller;
    // Initialised while the fixture is constructed, before SetUp runs, so the base class must
    // already have a centre by the end of its own constructor.
    core::Ref<KeyboardEventMappingSet> set { new KeyboardEventMappingSet (*centre) };
};

TEST_P (BuiltInLayoutTest, IsABuiltInKeyboardControllerWithItsIdentityAndIcon)
{
    EXPECT_EQ (document().getKind(), ControllerKind::keyboard);
    EXPECT_EQ (document().getId(), GetParam().id);
    const auto& info = document().getInfo();
    EXPECT_EQ (info.getProperty (ControllerInfo::model), GetParam().model);
    EXPECT_EQ (info.getProperty (ControllerInfo::manufacturer), "Generic");
    EXPECT_EQ (info.getProperty (ControllerInfo::version), "1.0");
    EXPECT_EQ (info.getProperty (ControllerInfo::publisher), "Tarnweld");
    ASSERT_TRUE (info.hasIcon());
    EXPECT_EQ (info.getIcon().getBounds(), juce::Rectangle<int> (0, 0, 64, 64));
}

TEST_P (BuiltInLayoutTest, MapsEveryKeyOfTheLayoutTableAndNothingElse)
{
    const auto rows = GetParam().rows();
    // The keys in the table are distinct, so 85 mappings in the set and 85 rows found below leave
    // no room for an extra mapping.
    ASSERT_EQ (rows.size(), 85u);
    EXPECT_EQ (set->getNumMappings(), 85);
    EXPECT_EQ (set->getNumWaitingMappings(), 0);

    for (const auto& row : rows)
    {
        const auto event = keys (row.keys);
        ASSERT_FALSE (event.isEmpty()) << row.keys;
        std::vector<EventMapping> found;
        std::vector<int32_t> positions;
        // A match consists of a mapping and the position of the event within it. getPreset needs
        // both, so found[0] and positions[0] belong together.
        ASSERT_TRUE (set->findMappings (event, found, positions)) << row.keys;
        EXPECT_EQ (found[0].getFirstCommand().getAddress(), addressOf (row.control)) << row.keys;

        mapping::PresetInstance preset;
        ASSERT_TRUE (set->getPreset (found[0], positions[0], preset)) << row.keys;
        EXPECT_EQ (preset.getPresetName(), row.preset) << row.keys;
        EXPECT_EQ (preset.getParameters(), row.parameters) << row.keys;
    }
}

TEST_P (BuiltInLayoutTest, WritingTheMappingsGivesTheDocumentsOwnElementInAscendingKeyOrder)
{
    const auto written = set->createXml (aliases);
    ASSERT_NE (written, nullptr);
    // Passing false makes the order of attributes count too, so the writer has to emit them in the
    // document's order.
    EXPECT_TRUE (written->isEquivalentTo (document().getInputMappings(), false));

    // Starts at the lowest value so that the first key passes whatever its number is, even a
    // negative one.
    int32_t previous = std::numeric_limits<int32_t>::min();
    for (auto* mapping : written->getChildWithTagNameIterator ("mapping"))
    {
        const auto key = keys (mapping->getChildByName ("keyboard")->getStringAttribute ("keys")).getKey();
        // The comparison is strict: a repeated key fails, and a key and its shifted form, such as
        // "Q" and "shift + Q", must have different numbers.
        EXPECT_GT (key, previous);
        previous = key;
    }
}

TEST_P (BuiltInLayoutTest, ADocumentSavedFromTheReadMappingsHasTheSameBytes)
{
    const auto resource = resources::get (GetParam().resource);
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("layout.mappings");

    XmlControllerDocument copy (resource.data, resource.size, false);
    copy.setFile (file);
    // Replaces the element the copy was loaded with by the set's own output, so the comparison
    // below tests what the set writes and not just text that was passed through.
    copy.setInputMappings (*set->createXml (aliases), true);
    ASSERT_TRUE (copy.saveDocument (file).wasOk());

    EXPECT_EQ (file.loadFileAsString(), juce::String::fromUTF8 (resource.data, (int) resource.size));

    XmlControllerDocument reread (file, ControllerKind::keyboard, false);
    // A fresh set holds nothing from SetUp, so whatever it writes must have come from the saved
    // file.
    core::Ref<KeyboardEventMappingSet> again (new KeyboardEventMappingSet (*centre));
    ASSERT_TRUE (again->readXml (*reread.getInputMappings(), aliases));
    EXPECT_TRUE (again->createXml (aliases)->isEquivalentTo (document().getInputMappings(), false));
}

INSTANTIATE_TEST_SUITE_P (Layouts, BuiltInLayoutTest, ::testing::ValuesIn (layouts),
                          [] (const ::testing::TestParamInfo<Layout>& info) {
                              // GoogleTest accepts only letters, digits and underscores in these
                              // names, so the space has to go: "PC QWERTY" becomes "PCQWERTY".
                              return juce::String (info.param.model).removeCharacters (" ").toStdString();
                          });
} // namespace layout_tests
} // namespace keyboard_mapping_testing
