/*
 * Checks the settings page on which the user picks a keyboard layout, first alone and then inside
 * a running program. The fixture builds the keyboard startup over a control centre and a settings
 * file of its own, and the page finds the mapping to edit through that centre. A click on a layout
 * row therefore travels from the page's list to the startup's mapping and on to the stored
 * setting. The controller list and its factory are shared by the process, so the fixture clears
 * them around each test.
 */
#include "control/centre/ControlCenter.h"
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/KeyboardControllerList.h"
#include "control/controllers/XmlControllerDocument.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "framework/settings/CustomValues.h"
#include "framework/settings/SettingsFile.h"
#include "mapping/circuits/KeyboardControllerMapping.h"
#include "mapping/editors/ControllerMappingEditor.h"
#include "resources/Resources.h"
#include "shell/KeyboardSettings.h"
#include "shell/KeyboardStartup.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "shell/tests/ProgramTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using quelbrane_engine::KeyboardSettings;
using quelbrane_engine::KeyboardSettingsComponent;

namespace
{
// Reads the id out of the layout's own document, so the expected values follow the resource when a
// layout is edited.
uint32_t idOfBuiltinLayout (const char* resourceName)
{
    const auto text = resources::get (resourceName);
    const control::XmlControllerDocument document (text.data, text.size, true);
    return document.getId();
}

/** The keyboard path of an engine start, over settings of the test's own and an English interface. */
class KeyboardPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A list left by an earlier test would still hold controllers read from that test's
        // folder, so it goes before the new root folder is set.
        control::KeyboardControllerList::deleteInstance();
        ASSERT_TRUE (control::ControllerFactory::getInstance().setRootFolder (temp.folder));
        quelbrane_engine::QuelbraneSettingsProvider keys (0, program::FeatureSwitches::standalone(), temp.folder);
        settingsFile.addProvider (keys);
    }

    void TearDown() override
    {
        // The page edits the mapping that the startup holds, so the page goes first, then the
        // startup, and last the list and factory that both work with.
        page.reset();
        startup.reset();
        control::KeyboardControllerList::deleteInstance();
        control::ControllerFactory::deleteInstance();
    }

    void startKeyboard()
    {
        startup = std::make_unique<quelbrane_shell::KeyboardStartup> (centre, nullptr, &settingsFile,
                                                                      temp.folder.getChildFile ("program"), "en");
    }

    KeyboardSettingsComponent& openPage()
    {
        // The group lives only for this call, while the page it creates is kept in the fixture
        // until TearDown.
        KeyboardSettings group (centre);
        page.reset (dynamic_cast<KeyboardSettingsComponent*> (group.createComponent()));
        EXPECT_NE (page, nullptr);
        page->setSize (900, 600);
        return *page;
    }

    juce::String storedText() const
    {
        return settingsFile.getValue (quelbrane_shell::KeyboardStartup::keyboardControllerMappingKey).toText();
    }

    /** Presses and releases the mouse on a row of the page's controller list. */
    static void clickControllerRow (control::ControllerListBox& listBox, int row)
    {
        // The mouse handlers are called directly on the parent of the row's content, which stands
        // for the row itself, so no real pointer has to move. Rows count from 0.
        auto* content = listBox.getComponentForRowNumber (row);
        ASSERT_NE (content, nullptr);
        auto* holder = content->getParentComponent();
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at { 5.0f, 5.0f };
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                      1.0f, 0.0f, 0.0f, 0.0f, 0.0f, holder, holder, now, at, now, 1, false);
        holder->mouseDown (event);
        holder->mouseUp (event);
    }

    quelbrane_testing::TempFolder temp;
    control::ControlCenter centre;
    settings::SettingsFile settingsFile;
    std::unique_ptr<quelbrane_shell::KeyboardStartup> startup;
    std::unique_ptr<KeyboardSettingsComponent> page;
};
} // namespace

TEST_F (KeyboardPageTest, ThePageIsOneEditorOfTheCentresKeyboardMappingFillingIt)
{
    startKeyboard();
    KeyboardSettings group (centre);
    EXPECT_EQ (group.getName(), "Keyboard");

    auto& shown = openPage();
    ASSERT_EQ (shown.getNumChildComponents(), 1);
    auto& editor = shown.getEditor();
    EXPECT_EQ (shown.getChildComponent (0), &editor);
    EXPECT_EQ (editor.getBounds(), shown.getLocalBounds());
    shown.setSize (700, 480);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 700, 480));

    EXPECT_EQ (editor.getControllerMapping().get(), &startup->getMapping());
    auto& model = editor.getControllersEditor().getModel();
    EXPECT_EQ (&model.getList(), &control::KeyboardControllerList::getInstance());
    EXPECT_EQ (model.getNumRows(), 2);
    EXPECT_EQ (editor.getControllersEditor().getListBox().getSelectedRow(), 0) << "the start chose the first layout";
}

TEST_F (KeyboardPageTest, ChangingTheControllerOnThePageStoresItsIdWithEmptyNamesAndNoFlags)
{
    startKeyboard();
    // Taken after the start and compared after the messages have run, so a choice stored late by
    // opening the page would show up too.
    const auto before = storedText();
    auto& editor = openPage().getEditor();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (4));
    EXPECT_EQ (storedText(), before) << "opening the page chooses nothing";

    clickControllerRow (editor.getControllersEditor().getListBox(), 1);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages (4));
    const auto azertyId = idOfBuiltinLayout ("keyboard/layouts/pc-azerty.mappings");
    // If both sides of the next comparison were 0, they would match without telling which layout
    // was chosen.
    ASSERT_NE (azertyId, 0u);
    EXPECT_EQ (startup->getMapping().getController()->getDocument().getId(), azertyId);
    // The id is unsigned but is stored as a signed int, so the expected text needs the same cast:
    // 4294967295 would be written as -1.
    EXPECT_EQ (storedText(), "in: out: useIn:0 useOut:0 forced:0 controllerId:" + juce::String ((int) azertyId));
    EXPECT_EQ (startup->getMapping().getMode(), 1) << "the user chose it";
}

TEST_F (KeyboardPageTest, WithoutAKeyboardMappingThePageEditsNone)
{
    // The keyboard was not started, so the centre has no mapping to offer, and the page must still
    // open with an empty editor.
    auto& editor = openPage().getEditor();
    EXPECT_EQ (editor.getControllerMapping(), nullptr);
    EXPECT_EQ (editor.getTreeEditor().getControllerMapping(), nullptr);
}

TEST (QuelbraneProgramKeyboardPage, TheProgramsKeyboardGroupIsTheControllerPage)
{
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    auto* settings = program.getSettings();
    ASSERT_NE (settings, nullptr);
    ASSERT_TRUE (settings->hasGroup ("Keyboard"));
    std::unique_ptr<juce::Component> shown (settings->createGroupComponent ("Keyboard"));
    auto* keyboardPage = dynamic_cast<KeyboardSettingsComponent*> (shown.get());
    ASSERT_NE (keyboardPage, nullptr) << "the first group named \"Keyboard\" is the program's own";
    EXPECT_EQ (keyboardPage->getEditor().getControllerMapping().get(), &program.getKeyboard()->getMapping());
    // The page edits the running program's mapping, so it is destroyed before the stop takes that
    // mapping down.
    shown.reset();

    EXPECT_EQ (application.stop(), 0);
}
