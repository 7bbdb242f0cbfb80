/*
 * Checks the General settings page by building it for several sets of feature switches and reading
 * back its child components, then checks the group that offers this page to the settings manager.
 * BuildSettings holds the manager and makes pages on it; helpers find a control through its
 * label's component name and unwrap the JUCE widget inside. Values are followed both ways: from
 * the manager to the widget, and from the widget to the manager and its listeners. The lookups
 * rely on the page adding each label directly before its control.
 */
#include "framework/settings/PropertyEditors.h"
#include "framework/settings/PropertyPage.h"
#include "framework/settings/SettingsManager.h"
#include "shell/GeneralSettings.h"
#include "shell/QuelbraneSettingsProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using quelbrane_engine::GeneralSettingsComponent;
using settings::PropertyValue;
namespace keys = quelbrane_engine::engine_settings;

namespace general_settings_test
{

// The third switch here is drumming. All three arguments are plain bools, so swapping two still
// compiles and quietly tests another build.
program::FeatureSwitches buildWith (bool plugin, bool video, bool drumming)
{
    auto switches = program::FeatureSwitches::standalone();
    switches.AudioPluginSpec = plugin;
    switches.Stelloview = video;
    switches.Drumming = drumming;
    return switches;
}

/** The engine settings of one build, declared as the program declares them. */
struct BuildSettings
{
    explicit BuildSettings (const program::FeatureSwitches& buildSwitches) : switches (buildSwitches)
    {
        // The provider is gone once this constructor returns, so the manager has to work from what
        // addProvider took over, without calling back into it.
        quelbrane_engine::QuelbraneSettingsProvider provider (0, switches, juce::File ("/home/musician/Music/Q"));
        manager.addProvider (provider);
    }

    // The page goes on following the manager, so it must be destroyed before its BuildSettings;
    // the tests get this by declaring the page second. The default width is odd, which makes the
    // halving for the label width round down.
    std::unique_ptr<GeneralSettingsComponent> makePage (int width = 601, int height = 500)
    {
        auto page = std::make_unique<GeneralSettingsComponent> (manager, switches);
        page->setSize (width, height);
        return page;
    }

    // The provider and the page get the same switches, so the rows a page makes match the keys
    // declared for that build.
    program::FeatureSwitches switches;
    settings::SettingsManager manager;
};

enum class RowKind
{
    combo,
    toggle
};

/** A row as the page shows it: its label's component name, the label's top and the kind of
    control beside it. */
struct ShownRow
{
    juce::String name;
    int y;
    RowKind control;

    // Lets whole vectors of rows be compared, so a wrong name, top or kind of control in one row
    // fails the case.
    bool operator== (const ShownRow& other) const
    {
        return name == other.name && y == other.y && control == other.control;
    }
};

// Makes a failed comparison readable, for example "{Show tooltips, 10, toggle}".
void PrintTo (const ShownRow& row, std::ostream* out)
{
    *out << "{" << row.name << ", " << row.y << ", " << (row.control == RowKind::combo ? "combo" : "toggle") << "}";
}

/** The page's children, taken as the pairs they were added in (label, then its control). */
struct RowChildren
{
    // Null when the child at this place is not a label, which is the sign that the pairs have
    // slipped. Both pointers belong to the page and are valid only while it lives.
    settings::SettingsLabel* label;
    juce::Component* control;
};

std::vector<RowChildren> rowChildren (const juce::Component& page)
{
    std::vector<RowChildren> rows;
    // Takes two children at a time and ignores an odd one at the end: five children give two
    // pairs. The row test therefore also compares the total number of children.
    for (int i = 0; i + 1 < page.getNumChildComponents(); i += 2)
        rows.push_back ({ dynamic_cast<settings::SettingsLabel*> (page.getChildComponent (i)),
                          page.getChildComponent (i + 1) });
    return rows;
}

// Searches by component name and not by the text shown, which ends in a colon and can differ in
// case: the row named "Sync with host" reads "Sync with Host:". Gives null when no row has the
// name.
juce::Component* controlOf (const juce::Component& page, const juce::String& labelName)
{
    for (const auto& row : rowChildren (page))
        if (row.label != nullptr && row.label->getName() == labelName)
            return row.control;
    return nullptr;
}

// A dynamic_cast of null is null again, so a missing row and a row with another kind of editor
// both end as null here. Callers assert on the result before using it.
juce::ComboBox* comboOf (const juce::Component& page, const juce::String& labelName)
{
    auto* list = dynamic_cast<settings::ListPropertyEditorComponent*> (controlOf (page, labelName));
    return list != nullptr ? &list->getComboBox() : nullptr;
}

// Works like comboOf, for the toggle rows; asking for a combo row gives null.
juce::Button* toggleOf (const juce::Component& page, const juce::String& labelName)
{
    auto* toggle = dynamic_cast<settings::BoolPropertyEditorComponent*> (controlOf (page, labelName));
    return toggle != nullptr ? &toggle->getButton() : nullptr;
}

// Keeps the combo's order, so a position in the result is also the index that the setting stores.
juce::StringArray itemsOf (const juce::ComboBox& combo)
{
    juce::StringArray items;
    for (int i = 0; i < combo.getNumItems(); ++i)
        items.add (combo.getItemText (i));
    return items;
}

//==============================================================================
struct BuildCase
{
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores; hence no spaces or hyphens.
    const char* name;
    program::FeatureSwitches switches;
    // Listed from top to bottom, which differs from the order in which the page adds the rows.
    std::vector<ShownRow> rowsOnScreen;
};

void PrintTo (const BuildCase& buildCase, std::ostream* out) { *out << buildCase.name; }

// The order in which the page makes its rows, whichever of them the build has.
const juce::StringArray constructionOrder { "Exclusive play",
                                            "One shot retrigger",
                                            "Show tooltips",
                                            "Sync with host",
                                            "Display Ableton Link button",
                                            "Master clock beat count",
                                            "ADSR grid snap",
                                            "Finger drumming record mode",
                                            "Metronome sound",
                                            "Focus pad on play" };

// Tops start at 10 and grow by 50 a row. A row that a build lacks leaves no gap: VideoEdition has
// no "ADSR grid snap" at 210, so the Ableton row moves up from 260 to 210 and the rest follow. In
// Plugin, "Sync with host" stands at 260 in place of the Ableton row.
const BuildCase buildCases[] = {
    { "Standalone",
      buildWith (false, false, true),
      { { "Show tooltips", 10, RowKind::toggle },
        { "Exclusive play", 60, RowKind::combo },
        { "One shot retrigger", 110, RowKind::toggle },
        { "Master clock beat count", 160, RowKind::combo },
        { "ADSR grid snap", 210, RowKind::combo },
        { "Display Ableton Link button", 260, RowKind::toggle },
        { "Finger drumming record mode", 310, RowKind::combo },
        { "Metronome sound", 360, RowKind::combo },
        { "Focus pad on play", 410, RowKind::toggle } } },
    { "Plugin",
      buildWith (true, false, true),
      { { "Show tooltips", 10, RowKind::toggle },
        { "Exclusive play", 60, RowKind::combo },
        { "One shot retrigger", 110, RowKind::toggle },
        { "Master clock beat count", 160, RowKind::combo },
        { "ADSR grid snap", 210, RowKind::combo },
        { "Sync with host", 260, RowKind::toggle },
        { "Finger drumming record mode", 310, RowKind::combo },
        { "Metronome sound", 360, RowKind::combo },
        { "Focus pad on play", 410, RowKind::toggle } } },
    { "VideoEdition",
      buildWith (false, true, true),
      { { "Show tooltips", 10, RowKind::toggle },
        { "Exclusive play", 60, RowKind::combo },
        { "One shot retrigger", 110, RowKind::toggle },
        { "Master clock beat count", 160, RowKind::combo },
        { "Display Ableton Link button", 210, RowKind::toggle },
        { "Finger drumming record mode", 260, RowKind::combo },
        { "Metronome sound", 310, RowKind::combo },
        { "Focus pad on play", 360, RowKind::toggle } } },
    { "WithoutDrumming",
      buildWith (false, false, false),
      { { "Show tooltips", 10, RowKind::toggle },
        { "Exclusive play", 60, RowKind::combo },
        { "One shot retrigger", 110, RowKind::toggle },
        { "Master clock beat count", 160, RowKind::combo },
        { "ADSR grid snap", 210, RowKind::combo },
        { "Display Ableton Link button", 260, RowKind::toggle },
        { "Metronome sound", 310, RowKind::combo },
        { "Focus pad on play", 360, RowKind::toggle } } },
};

// Carries only the parameter type. The plain tests further down use the same suite name without
// this class; they don't clash, because the parameterised ones are registered under
// Builds/GeneralSettingsPage.
class GeneralSettingsPage : public ::testing::TestWithParam<BuildCase>
{
};

TEST_P (GeneralSettingsPage, ShowsTheRowsOfItsBuildFiftyPixelsApartInScreenOrder)
{
    BuildSettings build (GetParam().switches);
    const int width = 601;
    auto page = build.makePage (width);
    const int labelWidth = 290; // (601 - 20) / 2, rounded down

    std::vector<ShownRow> shown;
    juce::StringArray made;
    // One pass fills two lists: "made" keeps the order of adding, while "shown" is sorted by
    // position later. The two differ, as "Exclusive play" is added first but stands second on
    // screen.
    for (const auto& row : rowChildren (*page))
    {
        ASSERT_NE (row.label, nullptr) << "each row adds its label first";
        const auto name = row.label->getName();
        made.add (name);
        EXPECT_TRUE (row.label->isVisible() && row.control->isVisible()) << name;
        const int y = row.label->getY();
        // The top comes from the label itself, so this checks only the left edge, width and
        // height; the tops are compared with the table after the loop.
        EXPECT_EQ (row.label->getBounds(), juce::Rectangle<int> (10, y, labelWidth, 40)) << name;

        if (dynamic_cast<settings::BoolPropertyEditorComponent*> (row.control) != nullptr)
        {
            // At width 601 the toggle runs from 561 to 591, 10 short of the right edge. The offset
            // of 5 centres its 30 pixels in the label's 40.
            EXPECT_EQ (row.control->getBounds(), juce::Rectangle<int> (width - 40, y + 5, 30, 30)) << name;
            shown.push_back ({ name, y, RowKind::toggle });
        }
        else
        {
            ASSERT_NE (dynamic_cast<settings::ListPropertyEditorComponent*> (row.control), nullptr) << name;
            // The wider combo starts at 481 and also ends at 591, so both kinds of control line up
            // on the right.
            EXPECT_EQ (row.control->getBounds(), juce::Rectangle<int> (width - 120, y + 5, 110, 30)) << name;
            shown.push_back ({ name, y, RowKind::combo });
        }
    }
    // Nine rows need 18 children; an extra child that the pairing skipped would show up here.
    EXPECT_EQ (page->getNumChildComponents(), 2 * (int) GetParam().rowsOnScreen.size());

    // Puts the rows into screen order, so that the table can be written as the page looks.
    std::stable_sort (shown.begin(), shown.end(), [] (const auto& a, const auto& b) { return a.y < b.y; });
    EXPECT_EQ (shown, GetParam().rowsOnScreen);

    // Cuts the full list down to the rows of this build without changing their order: for Plugin
    // only the Ableton row drops out, which leaves nine names.
    juce::StringArray expectedMade;
    for (const auto& name : constructionOrder)
        if (std::any_of (GetParam().rowsOnScreen.begin(), GetParam().rowsOnScreen.end(),
                         [&] (const ShownRow& row) { return row.name == name; }))
            expectedMade.add (name);
    EXPECT_EQ (made, expectedMade);
}

// The lambda ends each test's name with its build, such as "/Plugin", where GoogleTest would
// otherwise put a number.
INSTANTIATE_TEST_SUITE_P (Builds, GeneralSettingsPage, ::testing::ValuesIn (buildCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GeneralSettingsPage, RowsFollowThePageWidth)
{
    BuildSettings build (buildWith (false, false, true));
    auto page = build.makePage (400);
    // The first child is the label of "Exclusive play", which is added first but stands second on
    // screen, hence the top of 60 below.
    auto* label = dynamic_cast<settings::SettingsLabel*> (page->getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // The label takes (400 - 20) / 2 = 190, and its combo starts at 400 - 120 = 280, 5 below the
    // label's top.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (10, 60, 190, 40));
    EXPECT_EQ (page->getChildComponent (1)->getBounds(), juce::Rectangle<int> (280, 65, 110, 30));

    // Resizing alone has to lay the rows out again: the label grows to (700 - 20) / 2 = 340 and
    // the combo moves to 700 - 120 = 580, while the tops stay.
    page->setSize (700, 500);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (10, 60, 340, 40));
    EXPECT_EQ (page->getChildComponent (1)->getBounds(), juce::Rectangle<int> (580, 65, 110, 30));
}

TEST (GeneralSettingsPage, LabelsShowTheirRowTextAndTheSyncRowIsNamedApart)
{
    // Needs the plug-in build, the one among the cases above that has the sync row.
    BuildSettings build (buildWith (true, false, true));
    auto page = build.makePage();
    juce::StringArray texts;
    for (const auto& row : rowChildren (*page))
        texts.add (row.label->getName() + "=" + row.label->getText());
    // The rows come in the order of adding. Apart from the colon, name and text differ only in the
    // sync row, with its capital H.
    EXPECT_EQ (texts, (juce::StringArray { "Exclusive play=Exclusive play:", "One shot retrigger=One shot retrigger:",
                                           "Show tooltips=Show tooltips:", "Sync with host=Sync with Host:",
                                           "Master clock beat count=Master clock beat count:",
                                           "ADSR grid snap=ADSR grid snap:",
                                           "Finger drumming record mode=Finger drumming record mode:",
                                           "Metronome sound=Metronome sound:",
                                           "Focus pad on play=Focus pad on play:" }));
}

TEST (GeneralSettingsPage, CombosOfferTheirChoicesInIndexOrder)
{
    BuildSettings build (buildWith (false, false, true));
    auto page = build.makePage();
    // A choice's position is what the setting stores, so reordering these would change the meaning
    // of saved values: 1 for the master clock stands for "16", not for one beat.
    const std::pair<const char*, juce::StringArray> expected[] = {
        { "Exclusive play", { "Grid", "Column", "Line", "None" } },
        { "Master clock beat count", { "4", "16" } },
        { "ADSR grid snap", { "disabled", "1/16 of a beat", "1/8 of a beat", "1/4 of a beat", "1/2 of a beat" } },
        { "Finger drumming record mode", { "MIDI", "Audio" } },
        { "Metronome sound", { "Beep", "Ping Hi", "Rim Shot", "Zen Wood" } },
    };
    for (const auto& [label, choices] : expected)
    {
        auto* combo = comboOf (*page, label);
        ASSERT_NE (combo, nullptr) << label;
        EXPECT_EQ (itemsOf (*combo), choices) << label;
    }
}

TEST (GeneralSettingsPage, TheVideoEditionPlaysOnlyGridsOrColumnsExclusively)
{
    BuildSettings build (buildWith (false, true, true));
    // Stored before the page exists, so the combo has to pick the value up while it is being
    // built.
    build.manager.setValue (keys::exclusiveColumnMode, PropertyValue (1));
    auto page = build.makePage();
    auto* combo = comboOf (*page, "Exclusive play");
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (itemsOf (*combo), (juce::StringArray { "Grid", "Column" }));
    EXPECT_EQ (combo->getText(), "Column");

    // "Line" and "None" have no entry here: the combo shows no choice for them.
    for (const int stored : { 2, 3 })
    {
        // The page is open and shows "Column" when 2 arrives, so the combo must drop a selection
        // it already has. With two entries the last index is 1, and JUCE reports -1 when nothing
        // is selected.
        build.manager.setValue (keys::exclusiveColumnMode, PropertyValue (stored));
        EXPECT_EQ (combo->getSelectedItemIndex(), -1) << stored;
        EXPECT_EQ (combo->getText(), "") << stored;
    }
}

TEST (GeneralSettingsPage, ControlsShowTheStoredValues)
{
    BuildSettings build (buildWith (false, false, true));
    auto& manager = build.manager;
    // None of these five values is 0, so a combo that merely fell back to its first entry would
    // fail below.
    manager.setValue (keys::exclusiveColumnMode, PropertyValue (3));
    manager.setValue (keys::masterClockNumBeats, PropertyValue (1));
    manager.setValue (keys::adsrEditSnap, PropertyValue (4));
    manager.setValue (keys::drumPadRecordingMode, PropertyValue (1));
    manager.setValue (keys::metronomeSound, PropertyValue (2));
    // Each toggle's key away from its default, so a toggle showing the default fails.
    const std::pair<const char*, int> toggles[] = { { "One shot retrigger", keys::oneShotRetriggerMode },
                                                    { "Show tooltips", keys::showTooltips },
                                                    { "Display Ableton Link button", keys::displayAbletonLinkButton },
                                                    { "Focus pad on play", keys::focusPadOnPlay } };
    // Inverting whatever the manager reports as default keeps this valid for keys that start on as
    // well as for keys that start off.
    for (const auto& [label, key] : toggles)
        manager.setValue (key, PropertyValue (! manager.getDefaultValue (key).getBool()));

    auto page = build.makePage();
    const std::pair<const char*, const char*> combos[] = { { "Exclusive play", "None" },
                                                           { "Master clock beat count", "16" },
                                                           { "ADSR grid snap", "1/2 of a beat" },
                                                           { "Finger drumming record mode", "Audio" },
                                                           { "Metronome sound", "Rim Shot" } };
    for (const auto& [label, text] : combos)
    {
        auto* combo = comboOf (*page, label);
        ASSERT_NE (combo, nullptr) << label;
        EXPECT_EQ (combo->getText(), text) << label;
    }
    for (const auto& [label, key] : toggles)
    {
        auto* toggle = toggleOf (*page, label);
        ASSERT_NE (toggle, nullptr) << label;
        EXPECT_EQ (toggle->getToggleState(), ! manager.getDefaultValue (key).getBool()) << label;
    }
}

TEST (GeneralSettingsPage, AValueSetElsewhereShowsAtOnce)
{
    BuildSettings build (buildWith (true, false, true));
    auto page = build.makePage();
    auto* metronome = comboOf (*page, "Metronome sound");
    auto* sync = toggleOf (*page, "Sync with host");
    ASSERT_NE (metronome, nullptr);
    ASSERT_NE (sync, nullptr);
    // Without this the last check would prove nothing: a toggle that was off from the start would
    // pass it too.
    ASSERT_TRUE (sync->getToggleState()) << "host sync is on by default";

    // The widgets were fetched before the change and no messages are pumped in between, so the
    // same widget has to be updated before setValue returns.
    build.manager.setValue (keys::metronomeSound, PropertyValue (3));
    EXPECT_EQ (metronome->getText(), "Zen Wood");
    build.manager.setValue (keys::syncWithHost, PropertyValue (false));
    EXPECT_FALSE (sync->getToggleState());
}

// Records the changed keys in order and reads the value back from the manager inside the callback;
// a manager that called its listeners before storing would leave the old value here.
struct HeardKeys final : settings::SettingsListener
{
    void settingChanged (settings::SettingsManager* manager, int key) override
    {
        heard.push_back (key);
        lastValue = manager->getValue (key);
    }
    std::vector<int> heard;
    PropertyValue lastValue;
};

TEST (GeneralSettingsPage, TheControlsWriteThroughTheSettingsManager)
{
    BuildSettings build (buildWith (false, false, true));
    auto page = build.makePage();
    HeardKeys listener;
    // Registered after the page is built, so the list holds only what the widgets write from here
    // on.
    build.manager.addListener (&listener);

    auto* beats = comboOf (*page, "Master clock beat count");
    ASSERT_NE (beats, nullptr);
    // The start value matters: choosing an entry that is already selected is no change, and the
    // combo would send nothing.
    ASSERT_EQ (beats->getText(), "4");
    // The synchronous notification runs the whole chain before this call returns, so the checks
    // need no message loop.
    beats->setSelectedItemIndex (1, juce::sendNotificationSync);
    // Exactly one entry is expected: when the page hears of the new value, it must not write it a
    // second time.
    EXPECT_EQ (listener.heard, std::vector<int> { keys::masterClockNumBeats });
    // The index of the entry is stored, not the 16 beats it stands for.
    EXPECT_EQ (listener.lastValue.getInt(), 1);
    EXPECT_EQ (build.manager.getValue (keys::masterClockNumBeats).getInt(), 1);

    auto* focus = toggleOf (*page, "Focus pad on play");
    ASSERT_NE (focus, nullptr);
    ASSERT_FALSE (focus->getToggleState());
    focus->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (listener.heard, (std::vector<int> { keys::masterClockNumBeats, keys::focusPadOnPlay }));
    EXPECT_TRUE (build.manager.getValue (keys::focusPadOnPlay).getBool());
    // The listener is declared after the manager and so destroyed before it; it has to be taken
    // off first, or the manager would keep a dangling pointer.
    build.manager.removeListener (&listener);
}

TEST (GeneralSettingsPage, IsOpaqueAndPaintedLightGrey)
{
    BuildSettings build (buildWith (false, false, true));
    auto page = build.makePage (600, 500);
    EXPECT_TRUE (page->isOpaque());
    // At the default scale one image pixel is one point of the page. With a width of 600 the
    // labels span 10 to 300, the top row's toggle starts at 560 and the last row ends at 450, so
    // the three points below meet nothing but background.
    const auto image = page->createComponentSnapshot (page->getLocalBounds(), false);
    // Left of every label, below every row, and between a label and its control.
    for (const auto& point : { juce::Point<int> (3, 3), juce::Point<int> (300, 480), juce::Point<int> (400, 20) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y), juce::Colour (237, 237, 237)) << point.toString();
}

TEST (GeneralSettingsGroup, IsTheGeneralGroupBesideTheGenericGeneralPage)
{
    BuildSettings build (buildWith (false, false, true));
    auto& manager = build.manager;
    juce::StringArray namesBefore;
    manager.getGroupNames (namesBefore);
    // Builds a fresh generic page on each call, so the count shows the manager's state at that
    // moment and can be compared before and after the group is added.
    const auto genericRows = [&] {
        std::unique_ptr<settings::PropertyPage> generic (manager.createGroupPage ("General", nullptr, {}));
        return generic->getRowCount();
    };
    const int rowsBefore = genericRows();
    // With no generic rows to begin with, the equal counts at the end would say nothing.
    ASSERT_GT (rowsBefore, 0);

    manager.addGroup (new quelbrane_engine::GeneralSettings (manager, build.switches));
    EXPECT_TRUE (manager.hasGroup ("General"));
    EXPECT_TRUE (manager.isGroupShown ("General"));
    // The type of the component tells the two pages apart: this call has to reach the added group,
    // while createGroupPage goes on giving the generic rows.
    std::unique_ptr<juce::Component> page (manager.createGroupComponent ("General"));
    EXPECT_NE (dynamic_cast<GeneralSettingsComponent*> (page.get()), nullptr);

    // The group's page and the rows of the keys declared on the "General" page live apart.
    juce::StringArray namesAfter;
    manager.getGroupNames (namesAfter);
    // "General" was already listed because of the keys declared on that page, so the added group
    // has to share the entry and leave both the names and their order as they were.
    EXPECT_EQ (namesAfter, namesBefore);
    EXPECT_EQ (std::count (namesAfter.begin(), namesAfter.end(), juce::String ("General")), 1);
    EXPECT_EQ (genericRows(), rowsBefore);
}
} // namespace general_settings_test
