// The preferences' page panel without a window: which pages each build shows, their
// buttons, the page components it keeps, and the screen views it reports; and the
// program's editor opening and forgetting its preferences window.

#include "shell/SettingsPanel.h"

#include "shell/PreferencesWindow.h"
#include "shell/tests/ProgramTestSupport.h"

#include "framework/localisation/Localisation.h"
#include "framework/program/FeatureSwitches.h"
#include "framework/services/Tracker.h"
#include "framework/settings/SettingsManager.h"
#include "testing/LocalHttpServer.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
using quelbrane_engine::SettingsPanel;

/** A page group that may hide itself and says how often it made its component. */
class TestGroup final : public settings::SettingsGroup
{
public:
    // The name doubles as the key a panel looks the group up by, and the second argument is fixed
    // for the group's whole life.
    TestGroup (const juce::String& name, bool shownInPreferences) : settings::SettingsGroup (name), shown (shownInPreferences) {}
    // Returns a new component and keeps no pointer to it, so ownership passes to the caller. The
    // component carries the group's name, which lets a test tell from getName() which page is up.
    juce::Component* createComponent() override
    {
        ++made;
        return new juce::Component (getName());
    }
    bool isShown() const override { return shown; }

    const bool shown;
    // Shows whether a page was built once and kept, or built again: it must still be 1 after four
    // page changes, and 0 for a group whose page is refused.
    int made = 0;
};

// Gives each test its own settings manager and at most one panel. The localisation is global to
// the process instead, so it is thrown away before and after each test; a language set by one test
// would otherwise title the buttons of the next.
class SettingsPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { forgetLocalisation(); }
    void TearDown() override
    {
        // The panel goes first, because its buttons follow the language of the localisation that
        // the next call deletes.
        panel.reset();
        forgetLocalisation();
    }

    static void forgetLocalisation()
    {
        // Deleting null does nothing, so this also serves the tests that never made a
        // localisation.
        delete pelmora::Localisation::getInstanceWithoutCreating();
        // JUCE owns the installed table and frees it here. With null installed, translating a text
        // hands back the original.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    // Creates a group, notes it by name and registers it. Call it before make(), as the tests here
    // do. The order of the calls is the order of registration, which the panel's page order must
    // not depend on.
    TestGroup& addGroup (const juce::String& name, bool shown = true)
    {
        auto* group = new TestGroup (name, shown);
        // A plain pointer for finding the group again; the map frees nothing. A second group of
        // the same name would replace this entry.
        groups[name] = group;
        manager.addGroup (group);
        return *group;
    }

    // Builds the panel over the groups registered so far. A second call in one test destroys the
    // earlier panel, so a reference returned before it would dangle.
    SettingsPanel& make (const program::FeatureSwitches& switches = program::FeatureSwitches::standalone())
    {
        panel = std::make_unique<SettingsPanel> (manager, switches);
        // Fixed so that the layout test can state whole rectangles.
        panel->setSize (682, 640);
        return *panel;
    }

    // Declared ahead of the panel and so destroyed after it, since members go in reverse order.
    settings::SettingsManager manager;
    std::map<juce::String, TestGroup*> groups;
    std::unique_ptr<SettingsPanel> panel;
};

//==============================================================================
struct SettingsPagesCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Replaces the Stelloview value of whichever base set of switches the plugin flag selects.
    bool videoEdition;
    bool plugin;
    /** Groups registered, in this order; a name starting with '-' is a group not shown. */
    std::vector<const char*> registered;
    // The order counts here, unlike that of the registered groups.
    std::vector<const char*> pages;
};

// GoogleTest finds this function by the argument's type and prints the case's name on a failure;
// without it the struct would appear as raw bytes.
void PrintTo (const SettingsPagesCase& c, std::ostream* out) { *out << c.name; }

class SettingsPanelPages : public SettingsPanelTest, public ::testing::WithParamInterface<SettingsPagesCase>
{
};

TEST_P (SettingsPanelPages, ShowsTheTablePagesOfShownGroupsInTableOrder)
{
    // The name is read twice: "-Video" registers a group called Video with shown false, while
    // "Audio" registers one with shown true. Trimming returns a new string, so the check for the
    // dash still sees it.
    for (juce::String name : GetParam().registered)
        addGroup (name.trimCharactersAtStart ("-"), ! name.startsWith ("-"));
    auto switches = GetParam().plugin ? program::FeatureSwitches::plugin() : program::FeatureSwitches::standalone();
    switches.Stelloview = GetParam().videoEdition;

    juce::StringArray expected;
    for (const auto* page : GetParam().pages)
        expected.add (page);
    // StringArray compares element by element, so the right pages in the wrong order fail too.
    EXPECT_EQ (make (switches).getPageNames(), expected);
}

// The Video rows belong together. With the video switch on, the page appears with no group at all
// and with a hidden one; with it off, it appears only for a shown group. The first row registers
// General fourth and still expects it first, and the last shows that a visible group such as
// Colours gets no page unless the table lists it.
const SettingsPagesCase settingsPagesCases[] = {
    { "Standalone", false, false, { "Keyboard", "Recording", "Audio", "General", "Midi" }, { "General", "Audio", "Recording", "Keyboard", "Midi" } },
    { "PluginWithoutAudio", false, true, { "General", "Recording", "Keyboard" }, { "General", "Recording", "Keyboard" } },
    { "VideoEditionAlwaysHasVideo", true, false, { "General", "Autopilot", "Recording" }, { "General", "Autopilot", "Recording", "Video" } },
    { "VideoEditionWithAHiddenVideoGroup", true, false, { "General", "-Video" }, { "General", "Video" } },
    { "AudioEditionWithAVideoGroup", false, false, { "Video", "General" }, { "General", "Video" } },
    { "AudioEditionWithAHiddenVideoGroup", false, false, { "General", "-Video" }, { "General" } },
    { "HiddenGroupsAndGroupsOutsideTheTable", false, false, { "General", "-Audio", "Vinyl/CD", "Colours" }, { "General" } },
};

INSTANTIATE_TEST_SUITE_P (Builds, SettingsPanelPages, ::testing::ValuesIn (settingsPagesCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (SettingsPanelTest, PageButtonsAreOneRadioGroupWithTheIconInEveryStateAndThePageColours)
{
    addGroup ("General");
    addGroup ("Midi");
    auto& p = make();
    ASSERT_EQ (p.getNumPages(), 2);
    for (const auto* name : { "General", "Midi" })
    {
        SCOPED_TRACE (name);
        auto* button = p.getPageButton (name);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), name);
        EXPECT_EQ (button->getStyle(), juce::DrawableButton::ImageAboveTextLabel);
        // When a button of a radio group goes on, JUCE turns off its siblings with the same id.
        // With toggling on click, this keeps the mark on a single page.
        EXPECT_EQ (button->getRadioGroupId(), 1);
        EXPECT_TRUE (button->getClickingTogglesState());
        EXPECT_FALSE (button->getWantsKeyboardFocus());
        EXPECT_NE (button->getNormalImage(), nullptr);
        EXPECT_NE (button->getOverImage(), nullptr);
        EXPECT_NE (button->getDownImage(), nullptr);
        // The background alone marks the chosen page: grey while a button is off, transparent
        // while it is on. The text colour is the same in both states.
        EXPECT_EQ (button->findColour (juce::DrawableButton::backgroundColourId), juce::Colour (0xff515151));
        EXPECT_EQ (button->findColour (juce::DrawableButton::backgroundOnColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (button->findColour (juce::DrawableButton::textColourId), juce::Colour (0xffd3d3d3));
        EXPECT_EQ (button->findColour (juce::DrawableButton::textColourOnId), juce::Colour (0xffd3d3d3));
    }
    // The icons are the pages' own drawings, not an empty stand-in.
    EXPECT_FALSE (p.getPageButton ("General")->getNormalImage()->getDrawableBounds().isEmpty());
    EXPECT_FALSE (p.getPageButton ("Midi")->getNormalImage()->getDrawableBounds().isEmpty());

    EXPECT_TRUE (p.getPageButton ("General")->getToggleState());
    // No click is involved, so the panel itself has to move the toggle along with the page.
    p.setCurrentPage ("Midi");
    EXPECT_TRUE (p.getPageButton ("Midi")->getToggleState());
    EXPECT_FALSE (p.getPageButton ("General")->getToggleState());
}

TEST_F (SettingsPanelTest, OpensOnGeneralBelowTheButtonRow)
{
    addGroup ("General");
    addGroup ("Audio");
    auto& p = make();
    EXPECT_EQ (p.getCurrentPageName(), "General");
    ASSERT_NE (p.getCurrentPageComponent(), nullptr);
    EXPECT_EQ (p.getCurrentPageComponent()->getName(), "General");
    EXPECT_TRUE (p.getCurrentPageComponent()->isVisible());
    // The buttons end at y = 70 and the page starts at 75, which leaves 640 - 75 = 565 pixels for
    // its height.
    EXPECT_EQ (p.getCurrentPageComponent()->getBounds(), juce::Rectangle<int> (0, 75, 682, 565));
    // Buttons are 70 pixels square and stand side by side, so the second one starts at x = 70.
    EXPECT_EQ (p.getPageButton ("Audio")->getBounds(), juce::Rectangle<int> (70, 0, 70, 70));
}

TEST_F (SettingsPanelTest, WithoutAGeneralGroupItOpensOnGeneralShowingNothing)
{
    addGroup ("Audio");
    addGroup ("Keyboard");
    auto& p = make();
    // The current name is set even when no such page exists, so a caller has to test the component
    // for null separately.
    EXPECT_EQ (p.getCurrentPageName(), "General");
    EXPECT_EQ (p.getCurrentPageComponent(), nullptr);
    EXPECT_FALSE (p.getPageButton ("Audio")->getToggleState());
    // The first page was made as its button came; it is hidden, and kept.
    EXPECT_EQ (groups["Audio"]->made, 1);
    p.setCurrentPage ("Audio");
    EXPECT_EQ (groups["Audio"]->made, 1);
    EXPECT_TRUE (p.getCurrentPageComponent()->isVisible());
}

TEST_F (SettingsPanelTest, APageComponentIsMadeOnceAndShownAgainWhenItsPageReturns)
{
    auto& general = addGroup ("General");
    auto& audio = addGroup ("Audio");
    auto& p = make();
    // Kept to compare addresses later; a page built anew would carry the same name.
    auto* generalPage = p.getCurrentPageComponent();

    p.setCurrentPage ("Audio");
    auto* audioPage = p.getCurrentPageComponent();
    ASSERT_NE (audioPage, nullptr);
    EXPECT_FALSE (generalPage->isVisible());
    p.setCurrentPage ("General");
    p.setCurrentPage ("Audio");
    p.setCurrentPage ("General");

    EXPECT_EQ (general.made, 1);
    EXPECT_EQ (audio.made, 1);
    EXPECT_EQ (p.getCurrentPageComponent(), generalPage);
    EXPECT_TRUE (generalPage->isVisible());
    EXPECT_FALSE (audioPage->isVisible());
    // A page that is not current is only hidden. It stays a child of the panel, which is why it
    // can return without being made again.
    EXPECT_EQ (audioPage->getParentComponent(), &p);
}

TEST_F (SettingsPanelTest, NamesOutsideThePageTableGetNoComponent)
{
    addGroup ("General");
    auto& colours = addGroup ("Colours");
    auto& p = make();
    // The group is registered and shown, yet the page table decides: the name is accepted as
    // current, but createComponent() is never called.
    p.setCurrentPage ("Colours");
    EXPECT_EQ (p.getCurrentPageName(), "Colours");
    EXPECT_EQ (p.getCurrentPageComponent(), nullptr);
    EXPECT_EQ (colours.made, 0);
}

TEST_F (SettingsPanelTest, AClickOnAPageButtonShowsItsPage)
{
    addGroup ("General");
    addGroup ("Keyboard");
    auto& p = make();
    // triggerClick() only posts a message, so the page changes once the message loop has run.
    p.getPageButton ("Keyboard")->triggerClick();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&p] { return p.getCurrentPageName() == "Keyboard"; }));
    EXPECT_EQ (p.getCurrentPageComponent()->getName(), "Keyboard");
    EXPECT_FALSE (p.getPageButton ("General")->getToggleState());
}

TEST_F (SettingsPanelTest, ALanguageChangeRetitlesEveryPageButton)
{
    // The escapes spell é in UTF-8. A hex escape runs on over following hex digits, so the letters
    // after it matter: n, r and o end it, while a letter from a to f would be swallowed.
    static const char frenchTable[] = "language: French\n\n\"General\" = \"G\xc3\xa9n\xc3\xa9ral\"\n\"Keyboard\" = \"Clavier\"\n"
                                      "\"Video\" = \"Vid\xc3\xa9o\"\n";
    auto* localisation = pelmora::Localisation::getInstance();
    localisation->addLanguage (pelmora::english);
    // The length leaves out the terminating zero that sizeof counts.
    localisation->addLanguage (pelmora::french, frenchTable, (int) sizeof (frenchTable) - 1);
    addGroup ("General");
    addGroup ("Keyboard");
    addGroup ("Midi");
    auto switches = program::FeatureSwitches::standalone();
    // Brings in the Video page without a registered group, so that its button is seen to be
    // retitled too.
    switches.Stelloview = true;
    auto& p = make (switches);

    localisation->setLanguage (pelmora::french);
    EXPECT_EQ (p.getPageButton ("General")->getButtonText(), juce::String (juce::CharPointer_UTF8 ("G\xc3\xa9n\xc3\xa9ral")));
    EXPECT_EQ (p.getPageButton ("Keyboard")->getButtonText(), "Clavier");
    // The French table has no entry for Midi, so the button keeps the original text.
    EXPECT_EQ (p.getPageButton ("Midi")->getButtonText(), "Midi");
    EXPECT_EQ (p.getPageButton ("Video")->getButtonText(), juce::String (juce::CharPointer_UTF8 ("Vid\xc3\xa9o")));
    // The page names stay what the panel looks pages up by.
    EXPECT_EQ (p.getPageNames(), (juce::StringArray { "General", "Keyboard", "Midi", "Video" }));

    localisation->setLanguage (pelmora::english);
    EXPECT_EQ (p.getPageButton ("Keyboard")->getButtonText(), "Keyboard");
}

//==============================================================================
TEST_F (SettingsPanelTest, EveryPageShownIsReportedAsAScreenView)
{
    quelbrane_testing::LocalHttpServer server;
    google_analytics::TrackerSettings trackerSettings;
    trackerSettings.trackingId = "UA-1-1";
    trackerSettings.dispatchIntervalMs = 0;
    trackerSettings.endpoint = server.getAddress();
    // Must come before make(), because opening on General is already the first view to be
    // reported.
    google_analytics::startTracking (trackerSettings);

    addGroup ("General");
    addGroup ("Audio");
    auto& p = make();
    p.setCurrentPage ("Audio");
    p.setCurrentPage ("Audio"); // no change, no report
    p.setCurrentPage ("General");

    auto* tracker = google_analytics::getTracker();
    ASSERT_NE (tracker, nullptr);
    tracker->dispatch();
    // Three are due: General on opening, then Audio, then General again. The repeated Audio adds
    // none.
    const auto requests = server.waitForRequests (3);
    // Done ahead of the checks on the requests, since a failing ASSERT leaves the test at once and
    // would leave tracking on.
    google_analytics::stopTracking();

    ASSERT_EQ (requests.size(), 3u);
    const char* expected[] = { "Preferences://General", "Preferences://Audio", "Preferences://General" };
    for (size_t i = 0; i < 3; ++i)
    {
        const auto form = requests[i].form();
        EXPECT_EQ (form["t"], "screenview");
        EXPECT_EQ (form["cd"], expected[i]);
        EXPECT_FALSE (form.containsKey ("an"));
        EXPECT_FALSE (form.containsKey ("av"));
    }
}
//==============================================================================
quelbrane_program::PreferencesWindow* findPreferencesWindow()
{
    // Searches the desktop's top-level components and returns the first match, or null. A deleted
    // window drops off that list, so null is the proof that it is gone.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = dynamic_cast<quelbrane_program::PreferencesWindow*> (desktop.getComponent (i)))
            return found;
    return nullptr;
}

TEST (ProgramPreferences, TheProgramsEditorOpensAPreferencesWindowAndForgetsItWhenItCloses)
{
    // The window needs a real desktop; on a machine without a display the test is skipped, not
    // failed.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";
    // This state is shared by the whole process, so it is reset here and again at the end to keep
    // tests independent.
    quelbrane_program::PreferencesWindow::remembered() = {};
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    ASSERT_NE (program.getEditor(), nullptr);
    ASSERT_EQ (findPreferencesWindow(), nullptr);

    program.togglePreferences (true);
    auto* preferences = findPreferencesWindow();
    ASSERT_NE (preferences, nullptr);
    EXPECT_TRUE (preferences->isVisible());
    EXPECT_TRUE (program.isPreferencesVisible());
    EXPECT_EQ (preferences->getName(), program.getName() + " Preferences");

    preferences->closeButtonPressed();
    EXPECT_EQ (findPreferencesWindow(), nullptr);
    EXPECT_FALSE (program.isPreferencesVisible());

    // Left open on purpose, so that stopping the application has a window to remove.
    program.togglePreferences (true);
    EXPECT_NE (findPreferencesWindow(), nullptr);
    EXPECT_EQ (application.stop(), 0);
    EXPECT_EQ (findPreferencesWindow(), nullptr) << "the editor deletes its window as it goes";
    quelbrane_program::PreferencesWindow::remembered() = {};
}
} // namespace
