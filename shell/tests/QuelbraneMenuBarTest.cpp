/*
 * Tests the program's menu bar model against a control centre filled with the program's commands:
 * which menus and items it offers, and when it asks for them to be built again. The fixture
 * registers the commands and a keyboard mapping, makes the menu bar on request and counts its
 * change notices. Those notices arrive through the message loop, so a test makes a change, pumps
 * messages until the counter moves and then reads the menus again. Localisation and the skin
 * layout are global, so the fixture clears them around each test.
 */
#include "shell/QuelbraneMenuBar.h"

#include "control/centre/ControlCenter.h"
#include "framework/localisation/Localisation.h"
#include "mapping/circuits/KeyboardControllerMapping.h"
#include "mapping/circuits/tests/KeyboardMappingTestSupport.h"
#include "shell/ProgramEditor.h"
#include "skin/core/LayoutManager.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using quelbrane_program::ProgramEditor;
using quelbrane_program::QuelbraneMenuBar;

namespace
{
/** Counts the menu bar's notices that its menus must be built again. */
struct RebuildCounter : juce::MenuBarModel::Listener
{
    // JUCE delivers this notice asynchronously, so the count moves only while messages are being
    // pumped.
    void menuBarItemsChanged (juce::MenuBarModel*) override { ++calls; }
    void menuCommandInvoked (juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    int calls = 0;
};

struct Command
{
    int id;
    const char* name;
};

// Listed by rising command id, which is not the order of the menus. The expected General menu
// begins with About, so a menu that merely followed this order would fail.
const Command programCommands[] = { { ProgramEditor::preferencesCommand, "Preferences" },
                                    { ProgramEditor::aboutCommand, "About" },
                                    { ProgramEditor::faqCommand, "FAQ" },
                                    { ProgramEditor::locateVstCommand, "Locate VST plugin" },
                                    { ProgramEditor::installDefaultPacksCommand, "Install default sample packs" },
                                    { ProgramEditor::importCommand, "Import Pack/Sample" },
                                    { ProgramEditor::watchTutorialsCommand, "Watch tutorials" } };

/** A control centre that knows the program's commands and has a keyboard mapping,
    and no localisation or skin layout before or after. */
class QuelbraneMenuBarTest : public keyboard_mapping_testing::KeyboardMappingTest
{
protected:
    // Localisation is cleared first, so that menu names and items start out untranslated whatever
    // ran before.
    void SetUp() override
    {
        forgetLocalisation();
        for (const auto& command : programCommands)
            engine.addControl (control::centre_testing::describe (control::centre_testing::app (command.id), "Application", command.name,
                                                                  control::In, control::ControlValue::Trigger));
        KeyboardMappingTest::SetUp();
        centre->addControllerMapping (mapping);
    }

    // The menu bar goes first: it was built on the centre, and its component's name leaves the
    // layout manager with it, so both must still exist. The centre then lets go of the mapping
    // before the fixture drops its own reference, and the global objects go last.
    void releaseSets() override
    {
        menuBar.reset();
        centre->clearControllerMappings();
        mapping = nullptr;
        sorvane::LayoutManager::deleteInstance();
        forgetLocalisation();
    }

    static void forgetLocalisation()
    {
        // Looks the instance up without creating one; deleting null does nothing, so this may run
        // any number of times. Clearing JUCE's current mappings as well makes its translation
        // return the texts unchanged.
        delete pelmora::Localisation::getInstanceWithoutCreating();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    QuelbraneMenuBar& makeMenuBar (const program::FeatureSwitches& switches = program::FeatureSwitches::standalone())
    {
        menuBar = std::make_unique<QuelbraneMenuBar> (*centre, switches);
        menuBar->addListener (&rebuilds);
        // The notices of the first build are not the ones a test looks for.
        quelbrane_testing::pumpUntil ([] { return false; }, 20);
        // The condition above never holds, so the pump runs to its limit and lets late notices in
        // before the count returns to zero. Otherwise a test waiting for a count above 0 could be
        // satisfied by the first build.
        rebuilds.calls = 0;
        return *menuBar;
    }

    /** Each item as "text = id", each separator as "-". */
    static juce::StringArray itemsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
        {
            const auto& item = i.getItem();
            // The id is written in hexadecimal, so the preferences item reads "Preferences =
            // 0x20001". Comparing such lists checks text, command and order at once.
            items.add (item.isSeparator ? juce::String ("-") : item.text + " = 0x" + juce::String::toHexString (item.itemID));
        }
        return items;
    }

    juce::Array<juce::KeyPress> keysOf (int commandId)
    {
        return centre->getCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (commandId);
    }

    // Created along with the fixture, so the base class must already have its centre and aliases
    // by then; SetUp only hands it to the centre.
    core::Ref<control::KeyboardControllerMapping> mapping { new control::KeyboardControllerMapping (*centre, aliases) };
    RebuildCounter rebuilds;
    // Declared after the counter that listens to it, so it is destroyed before the counter even if
    // it was not reset earlier.
    std::unique_ptr<QuelbraneMenuBar> menuBar;
};

struct MenuBarBuildCase
{
    const char* build;
    program::FeatureSwitches switches;
    juce::StringArray general;
};

class QuelbraneMenuBarBuilds : public QuelbraneMenuBarTest, public ::testing::WithParamInterface<MenuBarBuildCase>
{
};

// The items that both builds share. The plugin build expects exactly these; the standalone build
// expects one more at the end.
const juce::StringArray generalOfBoth { "About = 0x20004", "FAQ = 0x20005", "Watch tutorials = 0x2000b", "-",
                                        "Preferences = 0x20001", "-", "Install default sample packs = 0x20009" };
} // namespace

TEST_F (QuelbraneMenuBarTest, OffersTheGeneralMenuThenTheFileMenu)
{
    auto& menuBar = makeMenuBar();
    EXPECT_EQ (menuBar.getMenuBarNames(), (juce::StringArray { "General", "File" }));
    EXPECT_EQ (itemsOf (menuBar.getMenuForIndex (QuelbraneMenuBar::fileMenu, "File")), juce::StringArray { "Import Pack/Sample = 0x2000a" });
    // The two menus have the indexes 0 and 1, so 2 is past the end and must give an empty menu.
    EXPECT_TRUE (itemsOf (menuBar.getMenuForIndex (2, {})).isEmpty());
}

TEST_P (QuelbraneMenuBarBuilds, GeneralMenuListsTheProgramCommandsInOrder)
{
    auto& menuBar = makeMenuBar (GetParam().switches);
    EXPECT_EQ (itemsOf (menuBar.getMenuForIndex (QuelbraneMenuBar::generalMenu, "General")), GetParam().general);
}

INSTANTIATE_TEST_SUITE_P (
    Builds, QuelbraneMenuBarBuilds,
    ::testing::Values (MenuBarBuildCase { "standalone", program::FeatureSwitches::standalone(),
                                   [] {
                                       // Works on a copy, so the shared list stays as the plugin
                                       // case needs it.
                                       auto items = generalOfBoth;
                                       items.add ("Locate VST plugin = 0x20007");
                                       return items;
                                   }() },
                       MenuBarBuildCase { "plugin", program::FeatureSwitches::plugin(), generalOfBoth }),
    [] (const auto& info) { return std::string (info.param.build); });

TEST_F (QuelbraneMenuBarTest, ALanguageChangeRebuildsTheMenuNames)
{
    static const char frenchTable[] = "language: French\n\n\"General\" = \"G\xc3\xa9n\xc3\xa9ral\"\n\"File\" = \"Fichier\"\n";
    auto* localisation = pelmora::Localisation::getInstance();
    localisation->addLanguage (pelmora::english);
    // The size is passed without the literal's closing zero, which is not part of the table's
    // text.
    localisation->addLanguage (pelmora::french, frenchTable, (int) sizeof (frenchTable) - 1);
    auto& menuBar = makeMenuBar();

    // The language changes after the menu bar exists and its first notices have been dropped, so
    // the notice awaited next comes from this change.
    localisation->setLanguage (pelmora::french);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return rebuilds.calls > 0; }));
    EXPECT_EQ (menuBar.getMenuBarNames(),
               (juce::StringArray { juce::String (juce::CharPointer_UTF8 ("G\xc3\xa9n\xc3\xa9ral")), "Fichier" }));
}

TEST_F (QuelbraneMenuBarTest, AKeyboardMappingChangeUpdatesTheKeyBesideTheItem)
{
    auto& menuBar = makeMenuBar();
    // The returned menu is dropped: the test builds the menu once before the mapping changes and
    // again after the notice, and reads the command's keys after each build.
    menuBar.getMenuForIndex (QuelbraneMenuBar::generalMenu, "General");
    ASSERT_TRUE (keysOf (ProgramEditor::preferencesCommand).isEmpty());

    const juce::KeyPress comma (',', juce::ModifierKeys::ctrlModifier, 0);
    mapping->getKeyboardMappings().addMappingFor (control::centre_testing::app (ProgramEditor::preferencesCommand),
                                                  control::KeyboardEvent (comma), instanceOf ("Trigger Button"), -1);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return rebuilds.calls > 0; }));

    menuBar.getMenuForIndex (QuelbraneMenuBar::generalMenu, "General");
    EXPECT_EQ (keysOf (ProgramEditor::preferencesCommand), juce::Array<juce::KeyPress> { comma });
}

TEST_F (QuelbraneMenuBarTest, ItsComponentIsNamedForTheSkinUntilTheModelGoes)
{
    auto& menuBar = makeMenuBar();
    auto& layout = sorvane::LayoutManager::getInstance();
    EXPECT_EQ (layout.getNamedComponent ("nonNativeMenu"), &menuBar.getComponent());
    EXPECT_EQ (menuBar.getComponent().getModel(), &menuBar);

    // The local reference hides the fixture's member of the same name, hence the explicit this.
    // After the reset that reference dangles, so only the layout may be used below.
    this->menuBar.reset();
    EXPECT_EQ (layout.getNamedComponent ("nonNativeMenu"), nullptr);
}
