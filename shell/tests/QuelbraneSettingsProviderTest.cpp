/*
 * Pins down the engine's block of 55 settings keys: the stored name, kind, default text and editor
 * of each, and how these shift between build variants. Tables of expected declarations are
 * compared with what the provider writes into a fresh registrar, with the editor judged by the
 * component it really creates. The later tests register the provider with a settings file and
 * check saving, loading and the sharing of one file between builds. Stored names and defaults are
 * also held against a golden file, so changing either means changing both the table and that file.
 */
#include "engine/graph/device/VantorAudioIO.h"
#include "engine/pads/PadTimeline.h"
#include "framework/program/Program.h"
#include "framework/settings/CustomValues.h"
#include "framework/settings/PlaneTransformEditor.h"
#include "framework/settings/PropertyEditors.h"
#include "framework/settings/SettingsFile.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <set>

using quelbrane_engine::QuelbraneSettingsProvider;
using settings::PropertyValue;
using settings::SettingsRegistrar;
namespace keys = quelbrane_engine::engine_settings;

// The engine and the skin name some of these numbers themselves; they must be the same keys.
static_assert (keys::soundcardConfiguration == quelbrane_engine::VantorAudioIO::deviceStateKey);
static_assert (keys::adsrEditSnap == quelbrane_engine::PadTimeline::adsrEditSnapKey);

namespace
{
// Handed to the provider explicitly, so the default of recBasePath is the same on whatever machine
// runs the tests: this path plus "Recordings", as the table spells it out.
const juce::File userFolder ("/home/musician/Music/Quelbrane");
// Derived from the path the compiler saw, so the source tree must still be there when the tests
// run. A golden update writes into that tree too.
const juce::File goldenFolder = juce::File (__FILE__).getSiblingFile ("data");

/** What one declared key is: the editor column says "hidden", "bool", "list:" with the
    choices joined by "|", "double:" minimum..maximum/step ("0.0001f": the widened float) or "plane"; a shown key also
    has its description, page, section and row height. */
struct Declared
{
    // Unsigned because 0xFF020000 does not fit a signed 32-bit int and would be rejected as
    // narrowing in the braces of the table. The provider takes int, so the key arrives there as a
    // negative number, -16646144 for the first one.
    juce::uint32 key;
    const char* name;
    PropertyValue::Kind kind;
    // Compared with toText(), where false and the integer 0 both read "0". The text alone
    // therefore cannot tell the kinds apart, which is why kind is a column of its own.
    const char* defaultText;
    const char* editor;
    // The defaults from here on let a hidden row end after its editor column. expectDeclared does
    // not look at these four for an internal key.
    const char* description = "";
    const char* page = "";
    const char* section = "";
    int rowHeight = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Declared. Without it a failing parameter would be printed as raw bytes.
void PrintTo (const Declared& declared, std::ostream* out)
{
    *out << declared.name;
}

constexpr auto boolKind = PropertyValue::boolKind;
constexpr auto intKind = PropertyValue::intKind;
constexpr auto doubleKind = PropertyValue::doubleKind;
constexpr auto stringKind = PropertyValue::stringKind;
constexpr auto customKind = PropertyValue::customKind;

// The text of a controller mapping that nobody has set. It is the default of the keyboard key and
// the eight MIDI keys, and also what a build must see when the file holds a mapping under the
// other build's name.
const char* const emptyMapping = "in: out: useIn:0 useOut:0 forced:0 controllerId:0";
// The order matters as much as the wording, because describeEditor joins the choices in the order
// of the combo box.
const char* const resolutions = "list:Very Low-quality (240p)|Low quality (360p)|Medium quality (480p)|Good quality (720p)|"
                                "High quality (1080p)|Very High quality (1440p)|Ultra High quality (2160p)";

/** Every key of a build with none of the plug-in, video-edition and screen-sharing switches. */
const Declared plainBuild[] = {
    { 0xFF020000, "Language", intKind, "0", "list:English", "Language", "General", "", 20 },
    { 0xFF020001, "masterVolume", doubleKind, "1", "hidden" },
    { 0xFF020002, "Security Mode", boolKind, "0", "bool", "Security Mode", "General", "", 20 },
    { 0xFF020003, "Always Ask Before Quitting", boolKind, "1", "bool", "Always Ask Before Quitting", "General", "", 20 },
    { 0xFF020004, "Last Installed Pack Version", intKind, "0", "hidden" },
    { 0xFF020005, "soundcardConfiguration", stringKind, "", "hidden" },
    { 0xFF020006, "keyboardControllerMapping", customKind, emptyMapping, "hidden" },
    { 0xFF020007, "midiControllerMapping0", customKind, emptyMapping, "hidden" },
    { 0xFF020008, "midiControllerMapping1", customKind, emptyMapping, "hidden" },
    { 0xFF020009, "midiControllerMapping2", customKind, emptyMapping, "hidden" },
    { 0xFF02000A, "midiControllerMapping3", customKind, emptyMapping, "hidden" },
    { 0xFF02000B, "midiControllerMapping4", customKind, emptyMapping, "hidden" },
    { 0xFF02000C, "midiControllerMapping5", customKind, emptyMapping, "hidden" },
    { 0xFF02000D, "midiControllerMapping6", customKind, emptyMapping, "hidden" },
    { 0xFF02000E, "midiControllerMapping7", customKind, emptyMapping, "hidden" },
    { 0xFF02000F, "Show Tooltips", boolKind, "0", "bool", "Show Tooltips", "Display", "", 20 },
    { 0xFF020010, "PreferencesWindowLastBounds", stringKind, "", "hidden" },
    { 0xFF020011, "preferencesAreOpened", boolKind, "0", "hidden" },
    { 0xFF020012, "Sorvane Internal Settings", stringKind, "", "hidden" },
    { 0xFF020013, "Sorvane DataSources Settings", stringKind, "", "hidden" },
    { 0xFF020014, "Exclusive Column Mode", intKind, "1", "list:", "Exclusive Mode", "General", "", 20 },
    { 0xFF020015, "One Shot Retrigger Mode", boolKind, "0", "bool", "One Shot Retrigger Mode", "General", "", 20 },
    { 0xFF020016, "MIDI Velocity Enabled", boolKind, "1", "bool", "MIDI Velocity Enabled", "General", "", 20 },
    { 0xFF020017, "Master Clock Num Beats", intKind, "0", "list:", "Master Clock Num Beats", "General", "", 20 },
    { 0xFF020018, "recBasePath", stringKind, "/home/musician/Music/Quelbrane/Recordings", "hidden" },
    { 0xFF020019, "recAudioFormatIsEnabledToUser", boolKind, "1", "hidden" },
    { 0xFF02001A, "recAudioFormatIsForcedTo", intKind, "-1", "hidden" },
    { 0xFF02001B, "recAudioFormat", intKind, "0", "hidden" },
    { 0xFF02001C, "recQuality", intKind, "3", "hidden" },
    { 0xFF02001D, "recAutoStart", boolKind, "0", "hidden" },
    { 0xFF02001E, "Drum Pad Recording Mode", intKind, "0", "list:", "Drum Pad Recording Mode", "General", "", 20 },
    { 0xFF02001F, "recLengthInBeats", intKind, "16", "hidden" },
    { 0xFF020020, "recOverdub", boolKind, "1", "hidden" },
    { 0xFF020021, "Video output ratio mode", intKind, "1", "list:Preserve|Crop|Stretch", "Select video output ratio mode",
      "Video", "General", 20 },
    { 0xFF020022, "Record video output", intKind, "4", "hidden" },
    { 0xFF020023, "Generator resolution", intKind, "3", resolutions, "Select generator resolution", "Video", "General", 20 },
    { 0xFF020024, "videoOutputIsFullscreen", boolKind, "0", "hidden" },
    { 0xFF020025, "Spout output", boolKind, "0", "hidden" },
    { 0xFF020026, "---Video Perspective--- ", boolKind, "1", "hidden" },
    { 0xFF020027, "Video output hue", doubleKind, "0.5", "hidden" },
    { 0xFF020028, "Video output contrast", doubleKind, "0.5", "hidden" },
    { 0xFF020029, "Video output Brightness", doubleKind, "0.5", "hidden" },
    { 0xFF02002A, "Video output saturation", doubleKind, "0.5", "hidden" },
    { 0xFF02002B, "Sync with Host", boolKind, "1", "hidden" },
    { 0xFF02002C, "ADSR edit snap", intKind, "1", "list:", "ADSR edit snap", "General", "", 20 },
    { 0xFF02002D, "Autopilot Pattern", intKind, "0", "list:", "Autopilot Pattern", "General", "", 20 },
    { 0xFF02002E, "Autopilot Advance Speed", intKind, "1", "list:", "Autopilot Advance Speed", "General", "", 20 },
    { 0xFF02002F, "Autopilot Max Number of Playing Pads", intKind, "1", "list:", "Autopilot Max Number of Playing Pads",
      "General", "", 20 },
    { 0xFF020030, "Generators React to Audio Input Features", boolKind, "0", "hidden" },
    { 0xFF020031, "Display Ableton Link button", boolKind, "0", "bool", "Display Ableton Link button", "General", "", 20 },
    { 0xFF020032, "Metronome Sound", intKind, "0", "list:", "Metronome Sound", "General", "", 20 },
    { 0xFF020033, "Focus Pad On Play", boolKind, "0", "bool", "Focus Pad On Play", "General", "", 20 },
    { 0xFF020034, "lastStandaloneBinary", stringKind, "", "hidden" },
    { 0xFF020035, "Send anonymous data", boolKind, "0", "bool", "Help improve app by sending anonymous usage data.", "Privacy",
      "", 20 },
    { 0xFF020036, "Render Threads", intKind, "0", "hidden" },
};

// Turns the three switches off by hand, so the plain table does not depend on what standalone()
// chooses for them. The other builds start from here.
program::FeatureSwitches plainSwitches()
{
    auto switches = program::FeatureSwitches::standalone();
    switches.AudioPluginSpec = false;
    switches.Stelloview = false;
    switches.VideoScreenSharing = false;
    return switches;
}

// Differs from the plain build in a single switch, as do the two functions below, so any
// difference from the plain table can be traced to that switch.
program::FeatureSwitches pluginSwitches()
{
    auto switches = plainSwitches();
    switches.AudioPluginSpec = true;
    return switches;
}

program::FeatureSwitches videoSwitches()
{
    auto switches = plainSwitches();
    switches.Stelloview = true;
    return switches;
}

program::FeatureSwitches screenSharingSwitches()
{
    auto switches = plainSwitches();
    switches.VideoScreenSharing = true;
    return switches;
}

/** The editor as the table writes it, read from the component it makes: what a page shows. */
std::string describeEditor (const SettingsRegistrar& entry)
{
    // An internal key is reported as hidden before its editor is asked for, so an editor attached
    // to such a key would not show up here.
    if (entry.isInternal())
        return "hidden";
    // No row of the tables says "none", so a key that is shown but has no editor fails its test
    // instead of crashing it.
    auto* editor = entry.getEditor();
    if (editor == nullptr)
        return "none";

    // Declared before the component on purpose: locals are destroyed in reverse order, so the
    // value the component was made with outlives it.
    PropertyValue scratch (entry.getDefaultValue());
    std::unique_ptr<juce::Component> component (editor->createComponent (scratch));
    // Recognised by the type of the editor, whereas the cases below go by the type of the
    // component. The component has been created by now, so that step is exercised for the plane as
    // well.
    if (dynamic_cast<const settings::PlaneTransformPropertyEditor*> (editor) != nullptr)
        return "plane";
    if (auto* toggle = dynamic_cast<settings::BoolPropertyEditorComponent*> (component.get()))
    {
        // A bool row expects a bare toggle, since the label is held by the entry itself. Any other
        // button, or one with text, gives a string that no row contains and so fails.
        const bool plainToggle = dynamic_cast<juce::ToggleButton*> (&toggle->getButton()) != nullptr
                                 && toggle->getButton().getButtonText().isEmpty();
        return plainToggle ? "bool" : "bool with text or push button";
    }
    if (auto* list = dynamic_cast<settings::ListPropertyEditorComponent*> (component.get()))
    {
        // The items are read back from the box itself. An empty box gives just "list:", which is
        // what rows such as "Metronome Sound" expect, while the language key gives "list:English".
        juce::StringArray items;
        auto& box = list->getComboBox();
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i));
        return ("list:" + items.joinIntoString ("|")).toStdString();
    }
    if (auto* slider = dynamic_cast<settings::DoublePropertyEditorComponent*> (component.get()))
    {
        // A slider of another style, or one with a text box, gets " styled" appended below and so
        // matches no row.
        const bool plainSlider = slider->getSliderStyle() == juce::Slider::LinearHorizontal
                                 && slider->getTextBoxPosition() == juce::Slider::NoTextBox;
        // The step is stored as the single-precision 0.0001, widened.
        const auto step = slider->getInterval() == (double) 0.0001f ? juce::String ("0.0001f") : juce::String (slider->getInterval());
        // A range of 0 to 1 with the widened step gives "double:0..1/0.0001f", the text held in
        // pictureControl.
        return ("double:" + juce::String (slider->getMinimum()) + ".." + juce::String (slider->getMaximum()) + "/" + step
                + (plainSlider ? "" : " styled"))
            .toStdString();
    }
    // Reached by a component of none of the known types. As no row says "other", a new editor type
    // has to be taught to this function before the tables can describe it.
    return "other";
}

// Starts from a new registrar for each call, so nothing set for one key can leak into the next.
// The unsigned keys of the tables turn into the provider's int in this call.
SettingsRegistrar declare (const QuelbraneSettingsProvider& provider, int key)
{
    SettingsRegistrar entry (key);
    provider.declareKey (key, entry);
    return entry;
}

// Uses EXPECT rather than ASSERT, so one run lists all the columns that differ for a key.
void expectDeclared (const SettingsRegistrar& entry, const Declared& expected)
{
    EXPECT_EQ (entry.getName(), expected.name);
    EXPECT_EQ (entry.getDefaultValue().getKind(), expected.kind);
    EXPECT_EQ (entry.getDefaultValue().toText(), expected.defaultText);
    EXPECT_EQ (describeEditor (entry), expected.editor);
    EXPECT_TRUE (entry.isStored());
    // Label, page, section and row height describe a place on a settings page, so the comparison
    // ends here for a key that is not shown.
    if (entry.isInternal())
        return;
    EXPECT_EQ (entry.getLabel(), expected.description);
    EXPECT_EQ (entry.getGroup(), expected.page);
    EXPECT_EQ (entry.getSection(), expected.section);
    EXPECT_EQ (entry.getRowHeight(), expected.rowHeight);
}

// Has no state of its own; it gives GoogleTest the parameter type and the suite name.
class EngineKeysOfAPlainBuild : public ::testing::TestWithParam<Declared>
{
};

/** A key whose declaration a build switch changes, as that build declares it. */
struct VariantCase
{
    const char* build;
    // A function rather than a ready set of switches, so the switches are built inside the running
    // test and not while the static table is being initialised.
    program::FeatureSwitches (*switches)();
    Declared declared;
};

// The build is printed first because the key name alone is ambiguous: "Spout output" has a row for
// the plug-in, the screen sharing build and the video edition.
void PrintTo (const VariantCase& variant, std::ostream* out)
{
    *out << variant.build << ": " << variant.declared.name;
}

class EngineKeysOfAVariant : public ::testing::TestWithParam<VariantCase>
{
};

// Shared by hue, contrast, brightness and saturation, which the video edition shows and the plain
// build hides.
const char* const pictureControl = "double:0..1/0.0001f";

// Besides the changed keys, this lists some that must stay as in the plain build, such as "Spout
// output" in the plug-in, to catch a switch that reaches too far. Two differences are easy to
// miss: 0xFF020026 changes its kind from bool to string, and 0xFF020029 is stored as "Video output
// brightness" here but with a capital B in the plain build.
const VariantCase variants[] = {
    { "plug-in", pluginSwitches, { 0xFF020007, "vst_midiControllerMapping0", customKind, emptyMapping, "hidden" } },
    { "plug-in", pluginSwitches, { 0xFF02000A, "vst_midiControllerMapping3", customKind, emptyMapping, "hidden" } },
    { "plug-in", pluginSwitches, { 0xFF02000E, "vst_midiControllerMapping7", customKind, emptyMapping, "hidden" } },
    { "plug-in", pluginSwitches,
      { 0xFF02002B, "Sync with Host", boolKind, "1", "bool", "Sync with Host", "General", "", 20 } },
    { "plug-in", pluginSwitches, { 0xFF020025, "Spout output", boolKind, "0", "hidden" } },
    { "plug-in", pluginSwitches, { 0xFF020026, "---Video Perspective--- ", boolKind, "1", "hidden" } },
    { "screen sharing", screenSharingSwitches,
      { 0xFF020025, "Spout output", boolKind, "0", "bool", "Spout output", "Video", "General", 20 } },
    { "screen sharing", screenSharingSwitches, { 0xFF02002B, "Sync with Host", boolKind, "1", "hidden" } },
    { "video edition", videoSwitches,
      { 0xFF020026, "---Video Perspective--- ", stringKind, "0,0;1,0;1,1;0,1", "plane", "Perspective editor", "Video",
        "Picture control", 200 } },
    { "video edition", videoSwitches,
      { 0xFF020027, "Video output hue", doubleKind, "0.5", pictureControl, "Video output hue", "Video", "Picture control", 20 } },
    { "video edition", videoSwitches,
      { 0xFF020028, "Video output contrast", doubleKind, "0.5", pictureControl, "Video output contrast", "Video",
        "Picture control", 20 } },
    { "video edition", videoSwitches,
      { 0xFF020029, "Video output brightness", doubleKind, "0.5", pictureControl, "Video output brightness", "Video",
        "Picture control", 20 } },
    { "video edition", videoSwitches,
      { 0xFF02002A, "Video output saturation", doubleKind, "0.5", pictureControl, "Video output saturation", "Video",
        "Picture control", 20 } },
    { "video edition", videoSwitches, { 0xFF020007, "midiControllerMapping0", customKind, emptyMapping, "hidden" } },
    { "video edition", videoSwitches, { 0xFF020025, "Spout output", boolKind, "0", "hidden" } },
};

/** Settings with only the engine keys registered, kept in `file` (none: memory only). */
struct EngineSettings
{
    // An empty file, the default, selects the settings object that has no file behind it.
    explicit EngineSettings (const program::FeatureSwitches& switches, const juce::File& file = {})
        : settingsFile (file == juce::File() ? std::make_unique<settings::SettingsFile>()
                                             : std::make_unique<settings::SettingsFile> (file, settings::CmdLineOptions()))
    {
        // The provider is a local and is gone once the constructor returns, while the tests go on
        // using the settings. It is added before either load, so the keys are already declared
        // when the stored values come in.
        QuelbraneSettingsProvider provider (0, switches, userFolder);
        settingsFile->addProvider (provider);
        settingsFile->load (false, false);
        settingsFile->load (true, true);
    }

    settings::SettingsFile& operator*() const { return *settingsFile; }
    // A const EngineSettings still hands out settings that can be changed, because constness stops
    // at the pointer. The tests rely on this when they call setValue and save on const objects.
    settings::SettingsFile* operator->() const { return settingsFile.get(); }

    std::unique_ptr<settings::SettingsFile> settingsFile;
};

/** A value of the same kind that differs from `value`. */
PropertyValue changed (const PropertyValue& value)
{
    // The results are picked to strain the file format. An int moves by 2, so 3 becomes 5 and -1
    // becomes 1. A double moves by 0.125, which binary holds exactly, so 0.5 becomes 0.625 without
    // rounding. A string gains quotes, a non-ASCII letter and the XML characters <, & and >, which
    // must survive escaping and encoding. A mapping is replaced by a fixed one that differs from
    // the empty default.
    switch (value.getKind())
    {
        case PropertyValue::boolKind: return PropertyValue (! value.getBool());
        case PropertyValue::intKind: return PropertyValue (value.getInt() + 2);
        case PropertyValue::doubleKind: return PropertyValue (value.getDouble() + 0.125);
        case PropertyValue::stringKind: return PropertyValue (value.getString() + juce::String::fromUTF8 ("x \"\xc3\xa9\" <&>"));
        case PropertyValue::customKind:
            return PropertyValue (settings::ControllerMappingPropertyValue ("Pad In", "Pad Out", 7, true, true, false));
        case PropertyValue::none: break;
    }
    // An undefined value stays undefined, the one case where the result does not differ.
    return {};
}

/** The VALUE names of a settings document, in the order they are stored. */
juce::StringArray storedNames (const juce::File& file)
{
    // Only direct children of the root are read. A missing or malformed file parses to null and
    // gives an empty list, so a comparison with the table fails plainly.
    juce::StringArray names;
    if (auto root = juce::parseXML (file))
        for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
            names.add (value->getStringAttribute ("name"));
    return names;
}

/** A program object with a user folder of its own choosing. */
struct FolderProgram : program::Program
{
    FolderProgram (const juce::File& folder, const program::FeatureSwitches& switches)
        : Program ("Tester", "Tester Works", "tester", {}, program::Version (1, 2, 3, "Release"), {}, {}), userFolder (folder)
    {
        // Set while the program is being constructed, so a provider created afterwards without
        // switches of its own finds them in place.
        setFeatureSwitches (switches);
    }
    int runWithOptions (trelm::Properties&, trelm::Values&) override { return 0; }
    juce::File getUserFolder() override { return userFolder; }
    juce::File userFolder;
};
} // namespace

TEST_P (EngineKeysOfAPlainBuild, DeclaresTheKeyAsTheTableSays)
{
    // Switches and folder are passed in, so this test needs no running program.
    const QuelbraneSettingsProvider provider (0, plainSwitches(), userFolder);
    expectDeclared (declare (provider, GetParam().key), GetParam());
}

// Makes one test per row, so a failure points to a single key.
INSTANTIATE_TEST_SUITE_P (QuelbraneSettingsProvider, EngineKeysOfAPlainBuild, ::testing::ValuesIn (plainBuild));

TEST_P (EngineKeysOfAVariant, DeclaresTheKeyAsThatBuildDoes)
{
    const QuelbraneSettingsProvider provider (0, GetParam().switches(), userFolder);
    expectDeclared (declare (provider, GetParam().declared.key), GetParam().declared);
}

INSTANTIATE_TEST_SUITE_P (QuelbraneSettingsProvider, EngineKeysOfAVariant, ::testing::ValuesIn (variants));

// The table tests above start from the rows, so they would not notice a key that has no row. This
// one starts from the provider's own list.
TEST (QuelbraneSettingsProvider, TheTableCoversEveryKeyOnceInNumberOrder)
{
    const QuelbraneSettingsProvider provider (0, plainSwitches(), userFolder);
    ASSERT_EQ (provider.getNumKeys(), 55);
    // Has to be an ASSERT: the loop below indexes the table by the provider's count and would run
    // past its end if the table were shorter.
    ASSERT_EQ (std::size (plainBuild), 55u);

    juce::Array<int> declared;
    provider.getKeys (declared);
    ASSERT_EQ (declared.size(), 55);
    for (int i = 0; i < declared.size(); ++i)
    {
        // The keys must run without gaps: index 0 is 0xFF020000 and index 54 is 0xFF020036,
        // "Render Threads".
        EXPECT_EQ (declared[i], static_cast<int> (0xFF020000u) + i);
        EXPECT_EQ ((int) plainBuild[i].key, declared[i]);
    }
}

TEST (QuelbraneSettingsProvider, NoTwoKeysShareAStoredNameInAnyBuild)
{
    // Checked per build because a switch can rename a key, as with the "vst_" prefix, so a clash
    // might exist in one build alone. Values are stored by name, so two keys with one name would
    // be indistinguishable in the file.
    for (auto* switches : { plainSwitches, pluginSwitches, videoSwitches, screenSharingSwitches })
    {
        const QuelbraneSettingsProvider provider (0, switches(), userFolder);
        std::set<juce::String> names;
        for (int key = keys::firstKey; key <= keys::lastKey; ++key)
            EXPECT_TRUE (names.insert (declare (provider, key).getName()).second) << declare (provider, key).getName();
        EXPECT_EQ (names.size(), 55u);
    }
}

TEST (QuelbraneSettingsProvider, ANumberOutsideTheBlockDeclaresNothingButIsStored)
{
    const QuelbraneSettingsProvider provider (0, pluginSwitches(), userFolder);
    // The first two numbers lie directly outside the block: one below 0xFF020000 and one above
    // 0xFF020036. They catch a range check that is off by one.
    for (int key : { static_cast<int> (0xFF01FFFFu), static_cast<int> (0xFF020037u), 0, 5, -1 })
    {
        SettingsRegistrar entry (key);
        // Cleared first, so that finding it true afterwards proves declareKey set it, and not
        // merely that a new registrar starts out that way.
        entry.setStored (false);
        provider.declareKey (key, entry);
        EXPECT_TRUE (entry.getName().isEmpty()) << key;
        EXPECT_FALSE (entry.getDefaultValue().isDefined()) << key;
        EXPECT_EQ (entry.getEditor(), nullptr) << key;
        EXPECT_TRUE (entry.isStored()) << key;
    }
}

TEST (QuelbraneSettingsProvider, AnEntryMarkedUnstoredBeforeItsDeclarationIsStoredAfterIt)
{
    const QuelbraneSettingsProvider provider (0, plainSwitches(), userFolder);
    // The same rule for the keys inside the block: declareKey overrides whatever the caller had
    // set.
    for (int key = keys::firstKey; key <= keys::lastKey; ++key)
    {
        SettingsRegistrar entry (key);
        entry.setStored (false);
        provider.declareKey (key, entry);
        EXPECT_TRUE (entry.isStored()) << entry.getName();
    }
}

TEST (QuelbraneSettingsProvider, RegisteringTwiceStillOffersOneLanguage)
{
    settings::SettingsManager first, second;
    // One provider serves both managers, so the language is declared twice. If the choices were
    // added to a list that the provider keeps, the second entry would read "list:English|English".
    QuelbraneSettingsProvider provider (0, plainSwitches(), userFolder);
    first.addProvider (provider);
    second.addProvider (provider);
    EXPECT_EQ (describeEditor (*second.getEntry (keys::language)), "list:English");
}

TEST (QuelbraneSettingsProvider, AFreshFileHoldsTheDefaults)
{
    const EngineSettings fresh (plainSwitches());
    EXPECT_EQ (fresh->getValue (keys::recordBasePath).getString(),
               userFolder.getChildFile ("Recordings").getFullPathName());
    EXPECT_EQ (fresh->getValue (keys::recordQuality).getInt(), 3);
    EXPECT_EQ (fresh->getValue (keys::recordLengthInBeats).getInt(), 16);
    EXPECT_EQ (fresh->getValue (keys::masterVolume).getDouble(), 1.0);
    // Usage data leaves the machine only once the musician has said yes.
    EXPECT_TRUE (fresh->getValue (keys::sendAnonymousData).isBool());
    EXPECT_FALSE (fresh->getValue (keys::sendAnonymousData).getBool());
    // Looks the value up by its stored name instead of its number, so both ways of reaching a key
    // are covered.
    EXPECT_EQ (fresh->getValueByName ("Master Clock Num Beats").getInt(), 0);
}

TEST (QuelbraneSettingsProvider, WithoutAProgramTheRecordingsLieInTheMusicFolder)
{
    // A program left alive by another test would supply its own folder and make the check below
    // meaningless, so the test stops here in that case.
    ASSERT_EQ (program::Program::getInstance(), nullptr);
    const QuelbraneSettingsProvider provider (0);
    EXPECT_EQ (provider.getProductVariant(), 0);
    EXPECT_EQ (declare (provider, keys::recordBasePath).getDefaultValue().getString(),
               juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("Recordings").getFullPathName());
}

TEST (QuelbraneSettingsProvider, TheRunningProgramGivesTheUserFolderAndTheBuild)
{
    quelbrane_testing::TempFolder temp;
    {
        // The program must exist before the provider, which is given nothing but a variant number
        // and takes the rest from the running program. The inner scope ends this program before
        // the next one is made.
        const FolderProgram program (temp.folder, pluginSwitches());
        const QuelbraneSettingsProvider provider (3);
        EXPECT_EQ (provider.getProductVariant(), 3);
        EXPECT_EQ (declare (provider, keys::recordBasePath).getDefaultValue().getString(),
                   temp.folder.getChildFile ("Recordings").getFullPathName());
        // The prefix shows that the switches came from the program too, and not just the folder.
        EXPECT_EQ (declare (provider, keys::midiControllerMapping (0)).getName(), "vst_midiControllerMapping0");
    }
    {
        // A program that names no user folder has its company's folder in the music folder.
        const FolderProgram program ({}, plainSwitches());
        const QuelbraneSettingsProvider provider (0);
        EXPECT_EQ (declare (provider, keys::recordBasePath).getDefaultValue().getString(),
                   juce::File::getSpecialLocation (juce::File::userMusicDirectory)
                       .getChildFile ("Tester Works")
                       .getChildFile ("Recordings")
                       .getFullPathName());
        // With the second program in place the prefix is gone, so nothing of the first program's
        // build has been kept.
        EXPECT_EQ (declare (provider, keys::midiControllerMapping (0)).getName(), "midiControllerMapping0");
    }
}

TEST (QuelbraneSettingsProvider, PluginAndStandaloneNeverReadEachOthersMidiSetUps)
{
    // Both builds work on one file and are kept apart by the stored name alone: key 0xFF020009 is
    // "midiControllerMapping2" in the standalone and "vst_midiControllerMapping2" in the plug-in.
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("Shared.settings");
    const settings::ControllerMappingPropertyValue standaloneSetUp ("Standalone In", "", 11, true, false, false);
    const settings::ControllerMappingPropertyValue pluginSetUp ("Host In", "", 22, true, false, false);
    {
        // The scope closes these settings before the plug-in opens the same file, as two separate
        // runs would.
        const EngineSettings standalone (plainSwitches(), file);
        standalone->setValue (keys::midiControllerMapping (2), PropertyValue (standaloneSetUp));
        ASSERT_TRUE (standalone->save());
    }
    {
        const EngineSettings plugin (pluginSwitches(), file);
        // The file already holds the standalone's mapping for this key number, yet the plug-in
        // must see the empty default, because it looks for another name.
        EXPECT_EQ (plugin->getValue (keys::midiControllerMapping (2)).toText(), emptyMapping);
        plugin->setValue (keys::midiControllerMapping (2), PropertyValue (pluginSetUp));
        // This save must also carry over the standalone's entry, a name the plug-in does not
        // declare. The reads below fail if it gets dropped.
        ASSERT_TRUE (plugin->save());
    }
    const EngineSettings standalone (plainSwitches(), file);
    EXPECT_EQ (standalone->getValue (keys::midiControllerMapping (2)).toText(), standaloneSetUp.toText());
    const EngineSettings plugin (pluginSwitches(), file);
    EXPECT_EQ (plugin->getValue (keys::midiControllerMapping (2)).toText(), pluginSetUp.toText());
    // Looks into the file itself, to show that both entries lie side by side and not just that
    // both builds read something plausible.
    const auto names = storedNames (file);
    EXPECT_TRUE (names.contains ("midiControllerMapping2"));
    EXPECT_TRUE (names.contains ("vst_midiControllerMapping2"));
}

TEST (QuelbraneSettingsProvider, WritesTheGoldenDefaultsAndReadsThemBackUnderTheirStoredNames)
{
    quelbrane_testing::TempFolder temp;
    const auto target = temp.file ("Quelbrane.settings");
    {
        const EngineSettings written (plainSwitches(), target);
        ASSERT_TRUE (written->save());
    }
    const auto golden = goldenFolder.getChildFile ("engine-defaults.settings");
    // After a deliberate change of a name or default, regenerate with
    // QUELBRANE_UPDATE_GOLDEN=1 and check the difference before committing it.
    if (juce::SystemStats::getEnvironmentVariable ("QUELBRANE_UPDATE_GOLDEN", {}).isNotEmpty())
        target.copyFileTo (golden);
    // Compares the whole text, so layout and order count as well as values. During an update this
    // matches the copy just made, but the checks against the table below still apply.
    EXPECT_EQ (target.loadFileAsString(), golden.loadFileAsString());

    juce::StringArray tableNames;
    for (auto& declared : plainBuild)
        tableNames.add (declared.name);
    // The list comparison is ordered, so the file must store the names in the order of the table,
    // which is also the order of the key numbers.
    EXPECT_EQ (storedNames (golden), tableNames);

    // Loads the golden file rather than the fresh one, to show that settings already on disk under
    // these names still reach the right keys with the right kind.
    const EngineSettings read (plainSwitches(), golden);
    for (auto& declared : plainBuild)
    {
        const auto value = read->getValue (declared.key);
        EXPECT_EQ (value.getKind(), declared.kind) << declared.name;
        EXPECT_EQ (value.toText(), declared.defaultText) << declared.name;
    }
}

TEST (QuelbraneSettingsProvider, EveryKeyReadsBackWhatWasSavedWithItsKind)
{
    quelbrane_testing::TempFolder temp;
    const auto target = temp.file ("Quelbrane.settings");
    std::vector<PropertyValue> written;
    {
        // The video edition is used because its perspective key holds a string, so that
        // declaration is put through a save and a load as well.
        const EngineSettings settings (videoSwitches(), target);
        for (int key = keys::firstKey; key <= keys::lastKey; ++key)
        {
            // Starts from the default and changes it, since a value lost on the way would
            // otherwise come back as the default and go unnoticed.
            written.push_back (changed (settings->getDefaultValue (key)));
            settings->setValue (key, written.back());
        }
        ASSERT_TRUE (settings->save());
    }
    const EngineSettings read (videoSwitches(), target);
    for (int key = keys::firstKey; key <= keys::lastKey; ++key)
    {
        // The values were appended in key order without gaps, so the distance from the first key
        // is the index: 0 for the language, 54 for "Render Threads". The subtraction comes before
        // the cast because the keys themselves are negative as int.
        const auto& expected = written[(size_t) (key - keys::firstKey)];
        const auto value = read->getValue (key);
        EXPECT_EQ (value.getKind(), expected.getKind()) << read->getEntry (key)->getName();
        EXPECT_EQ (value.toText(), expected.toText()) << read->getEntry (key)->getName();
    }
}
