/*
 * Checks the autopilot preferences page on its own and inside a started program. The page tests
 * fill a settings manager from the program's provider, open the page over it and read labels and
 * combos back from the child components. Values pass both ways: a stored index decides the text a
 * combo shows, and a choice in a combo is written back to the manager. The last test runs the
 * program with and without video and compares the registered groups.
 */
#include "engine/session/Autopilot.h"
#include "engine/session/Session.h"
#include "framework/settings/PropertyEditors.h"
#include "framework/settings/PropertyPage.h"
#include "framework/settings/SettingsManager.h"
#include "shell/AutopilotSettings.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "shell/tests/ProgramTestSupport.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using quelbrane_engine::AutopilotChoices;
using quelbrane_engine::AutopilotSettingsComponent;
using settings::PropertyValue;
namespace keys = quelbrane_engine::engine_settings;

namespace autopilot_settings_test
{

program::FeatureSwitches buildWith (bool video)
{
    auto switches = program::FeatureSwitches::standalone();
    switches.Stelloview = video;
    return switches;
}

/** The autopilot's own step table, with three pattern names. */
AutopilotChoices someChoices()
{
    const auto& steps = quelbrane_engine::Autopilot::advanceChoices;
    return { { "Lines", "Bounce Lines", "Random" }, juce::Array<int> (steps.data(), (int) steps.size()) };
}

// Holds the manager that the page reads and writes. Declare the fixture before the page made from
// it, as the tests here do: locals are destroyed in reverse order, so the page goes first.
struct AutopilotPage
{
    explicit AutopilotPage (bool video = true)
    {
        const juce::File userFolder ("/home/musician/Music/Quelbrane");
        quelbrane_engine::QuelbraneSettingsProvider provider (0, buildWith (video), userFolder);
        manager.addProvider (provider);
    }

    // The video flag is separate from the one given to the constructor, which goes to the
    // provider; a test that changes one passes the same value to both.
    std::unique_ptr<AutopilotSettingsComponent> make (bool video = true, int width = 501)
    {
        auto page = std::make_unique<AutopilotSettingsComponent> (manager, someChoices(), video);
        page->setSize (width, 300);
        return page;
    }

    settings::SettingsManager manager;
};

/** The combo added right after the label of that name. */
juce::ComboBox* comboOf (const juce::Component& page, const juce::String& labelName)
{
    // Stops one child early because a match is followed by a look at child i + 1. The result is
    // null when no label of that name has a list editor straight after it, so callers assert on
    // it.
    for (int i = 0; i + 1 < page.getNumChildComponents(); ++i)
        if (dynamic_cast<settings::SettingsLabel*> (page.getChildComponent (i)) != nullptr
            && page.getChildComponent (i)->getName() == labelName)
            if (auto* list = dynamic_cast<settings::ListPropertyEditorComponent*> (page.getChildComponent (i + 1)))
                return &list->getComboBox();
    return nullptr;
}

juce::StringArray itemsOf (const juce::ComboBox& combo)
{
    juce::StringArray items;
    for (int i = 0; i < combo.getNumItems(); ++i)
        items.add (combo.getItemText (i));
    return items;
}

juce::StringArray numbersUpTo (int most)
{
    juce::StringArray numbers;
    for (int i = 1; i <= most; ++i)
        numbers.add (juce::String (i));
    return numbers;
}

TEST (AutopilotSettingsPage, MakesAdvanceMaxPadsThenPatternButShowsPatternFirst)
{
    AutopilotPage fixture;
    auto page = fixture.make (true, 501);
    EXPECT_TRUE (page->isOpaque());

    // Records the children in child order, which differs from the order on screen: the pattern
    // comes last here but stands in the top row.
    juce::StringArray made;
    for (int i = 0; i < page->getNumChildComponents(); ++i)
    {
        auto* child = page->getChildComponent (i);
        EXPECT_TRUE (child->isVisible());
        if (dynamic_cast<settings::SettingsLabel*> (child) != nullptr)
            made.add ("label " + child->getName());
        else if (dynamic_cast<settings::ListPropertyEditorComponent*> (child) != nullptr)
            made.add ("combo");
    }
    EXPECT_EQ (made, (juce::StringArray { "label Autopilot advance speed", "combo", "label Autopilot max playing pads",
                                          "combo", "label Autopilot pattern", "combo" }));

    const char* screenOrder[] = { "Autopilot pattern", "Autopilot advance speed", "Autopilot max playing pads" };
    for (int row = 0; row < 3; ++row)
    {
        juce::Component* label = nullptr;
        for (int i = 0; i < page->getNumChildComponents(); ++i)
            if (page->getChildComponent (i)->getName() == screenOrder[row])
                label = page->getChildComponent (i);
        ASSERT_NE (label, nullptr) << screenOrder[row];
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (10, 10 + 50 * row, 240, 40)) << screenOrder[row];
        EXPECT_EQ (dynamic_cast<juce::Label*> (label)->getText(), juce::String (screenOrder[row]) + ":");
        auto* combo = comboOf (*page, screenOrder[row]);
        ASSERT_NE (combo, nullptr);
        // The page is 501 wide, so a 110 wide editor with a margin of 10 starts at 501 - 10 - 110
        // = 381. Being 30 high, it begins 5 below the top of the 40 high label, which centres the
        // two on each other.
        EXPECT_EQ (combo->getParentComponent()->getBounds(), juce::Rectangle<int> (381, 15 + 50 * row, 110, 30))
            << screenOrder[row];
    }
}

struct AdvanceCase
{
    // Empty means that nothing is stored before the page opens, so the case shows the default.
    std::optional<int> stored;
    const char* shown;
};

TEST (AutopilotSettingsPage, TheAdvanceSpeedShowsTheStoredIndexInBeats)
{
    const AdvanceCase cases[] = { { std::nullopt, "8 beats" }, { 0, "4 beats" }, { 5, "128 beats" } };
    for (const auto& c : cases)
    {
        AutopilotPage fixture;
        // Stored before the page is made, so this tests what the page reads on opening; following
        // a later change is tested further down. The index counts from 0: 5 is the sixth step,
        // "128 beats".
        if (c.stored.has_value())
            fixture.manager.setValue (keys::autopilotAdvanceSpeed, PropertyValue (*c.stored));
        auto page = fixture.make();
        auto* combo = comboOf (*page, "Autopilot advance speed");
        ASSERT_NE (combo, nullptr);
        EXPECT_EQ (combo->getText(), c.shown) << c.stored.value_or (-1);
        EXPECT_EQ (itemsOf (*combo),
                   (juce::StringArray { "4 beats", "8 beats", "16 beats", "32 beats", "64 beats", "128 beats" }));
    }
}

TEST (AutopilotSettingsPage, OffersUpToEightPadsInTheVideoEditionAndTenOtherwise)
{
    for (const bool video : { true, false })
    {
        AutopilotPage fixture (video);
        auto page = fixture.make (video);
        auto* combo = comboOf (*page, "Autopilot max playing pads");
        ASSERT_NE (combo, nullptr);
        EXPECT_EQ (itemsOf (*combo), numbersUpTo (video ? 8 : 10)) << video;
        EXPECT_EQ (combo->getText(), "2") << "the default is two pads";
    }
}

TEST (AutopilotSettingsPage, ThePatternsAreTheAutopilotsInItsOrder)
{
    AutopilotPage fixture;
    fixture.manager.setValue (keys::autopilotPattern, PropertyValue (2));
    auto page = fixture.make();
    auto* combo = comboOf (*page, "Autopilot pattern");
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (itemsOf (*combo), someChoices().patternNames);
    EXPECT_EQ (combo->getText(), "Random");
}

// Keeps the keys in the order they arrive, repeats included, so comparing the whole list also
// shows that a change was announced once.
struct HeardKeys final : settings::SettingsListener
{
    void settingChanged (settings::SettingsManager*, int key) override { heard.push_back (key); }
    std::vector<int> heard;
};

TEST (AutopilotSettingsPage, CombosWriteThroughTheManagerAndFollowItsChanges)
{
    AutopilotPage fixture;
    auto page = fixture.make();
    HeardKeys listener;
    // Added after the page is made, so nothing announced while it opens gets into the list.
    fixture.manager.addListener (&listener);

    auto* pads = comboOf (*page, "Autopilot max playing pads");
    ASSERT_NE (pads, nullptr);
    // The synchronous notification runs the combo's handlers before this call returns, so the
    // checks can follow at once. Item 5 reads "6", yet the manager is expected to hold 5: the
    // index is stored, not the number of pads.
    pads->setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_EQ (listener.heard, std::vector<int> { keys::autopilotMaxPlayingPads });
    EXPECT_EQ (fixture.manager.getValue (keys::autopilotMaxPlayingPads).getInt(), 5);

    auto* speed = comboOf (*page, "Autopilot advance speed");
    ASSERT_NE (speed, nullptr);
    // The other way round: the open page has to take up a value set directly in the manager. Index
    // 3 is the fourth step, 32 beats.
    fixture.manager.setValue (keys::autopilotAdvanceSpeed, PropertyValue (3));
    EXPECT_EQ (speed->getText(), "32 beats");
    // The listener is destroyed before the fixture's manager, so it is taken off first.
    fixture.manager.removeListener (&listener);
}

TEST (AutopilotSettingsPage, IsPaintedLightGrey)
{
    AutopilotPage fixture;
    auto page = fixture.make (true, 500);
    const auto image = page->createComponentSnapshot (page->getLocalBounds(), false);
    // The points avoid the controls: the top left margin, the space below the last row, which ends
    // at 150, and the gap right of the first label, which ends at 250.
    for (const auto& point : { juce::Point<int> (3, 3), juce::Point<int> (250, 250), juce::Point<int> (300, 20) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y), juce::Colour (237, 237, 237)) << point.toString();
}

TEST (AutopilotChoices, WithoutASessionThereIsNothingToChoose)
{
    const auto choices = AutopilotChoices::of (nullptr);
    EXPECT_TRUE (choices.patternNames.isEmpty());
    EXPECT_TRUE (choices.advanceBeats.isEmpty());
}

//==============================================================================
// The preferences pages follow the order the groups were added in.
TEST (AutopilotSettingsGroup, OnlyTheVideoEditionRegistersItBetweenTheAudioAndTheRecordingGroups)
{
    for (const bool video : { true, false })
    {
        // Each edition gets its own folder and program, and the first is stopped before the second
        // starts. The switches are set before start(), as the groups are checked right after it.
        quelbrane_testing::TempFolder temp;
        shell_testing::TestedProgram program (temp.folder);
        program.setFeatureSwitches (buildWith (video));
        program_testing::InProcessApplication application (program);
        ASSERT_TRUE (application.start());

        auto* settings = program.getSettings();
        ASSERT_NE (settings, nullptr);
        EXPECT_TRUE (settings->hasGroup ("General"));
        EXPECT_EQ (settings->hasGroup ("Autopilot"), video);
        if (video)
            EXPECT_EQ (settings->getAddedGroupNames(),
                       (juce::StringArray { "General", "Audio", "Autopilot", "Recording", "Keyboard", "Video" }));
        else
            EXPECT_EQ (settings->getAddedGroupNames(), (juce::StringArray { "General", "Audio", "Recording", "Keyboard" }));

        if (video)
        {
            // The page asks the running session's autopilot for its lists.
            auto* session = quelbrane_engine::Session::getInstance();
            ASSERT_NE (session, nullptr);
            // Without this, two empty lists would pass the comparison of the patterns below.
            ASSERT_FALSE (session->getAutopilotModelNames().isEmpty());
            // The test owns the component that createGroupComponent() returns. It is destroyed at
            // the end of this block, before the program is stopped.
            std::unique_ptr<juce::Component> page (settings->createGroupComponent ("Autopilot"));
            ASSERT_NE (dynamic_cast<AutopilotSettingsComponent*> (page.get()), nullptr);
            page->setSize (500, 300);
            auto* patterns = comboOf (*page, "Autopilot pattern");
            auto* speeds = comboOf (*page, "Autopilot advance speed");
            auto* pads = comboOf (*page, "Autopilot max playing pads");
            ASSERT_TRUE (patterns != nullptr && speeds != nullptr && pads != nullptr);
            EXPECT_EQ (itemsOf (*patterns), session->getAutopilotModelNames());
            EXPECT_EQ (itemsOf (*speeds),
                       (juce::StringArray { "4 beats", "8 beats", "16 beats", "32 beats", "64 beats", "128 beats" }));
            EXPECT_EQ (itemsOf (*pads), numbersUpTo (8));
        }
        EXPECT_EQ (application.stop(), 0);
    }
}
} // namespace autopilot_settings_test
