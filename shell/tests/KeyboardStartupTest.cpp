/*
 * Checks how the keyboard path is built at start, which layout it chooses, and how a key then
 * reaches a pad. A startup fills the shared controller list and preset registry and registers one
 * mapping with the control centre, and its destructor takes all of this back. A stored controller
 * id decides the layout, and without a stored choice the interface language does. A layout set on
 * the mapping later is written to the settings at once, and the next start reads it from there.
 * The last tests repeat this in a whole program, started and stopped within the test.
 */
#include "control/centre/ControlCenter.h"
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/KeyboardControllerList.h"
#include "control/events/KeyboardEvent.h"
#include "control/events/tests/StandInKeyboard.h"
#include "engine/pads/Pad.h"
#include "engine/session/Session.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "mapping/circuits/KeyboardControllerMapping.h"
#include "mapping/circuits/KeyboardPresetRegistry.h"
#include "mapping/circuits/KeyboardPresets.h"
#include "mapping/circuits/PresetCircuit.h"
#include "mapping/mapped/PluginHolder.h"
#include "shell/KeyboardStartup.h"
#include "shell/QuelbraneProgram.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "shell/tests/ProgramTestSupport.h"
#include "effects/fx/TweakSheets.h"
#include "framework/settings/CustomValues.h"
#include "framework/settings/SettingsFile.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <set>

using quelbrane_shell::KeyboardStartup;

namespace
{
// A missing controller gives the text "(none)", so a failed comparison prints a readable value
// instead of following a null reference.
juce::String modelOf (const core::Ref<control::Controller>& controller)
{
    return controller ? controller->getDocument().getInfo().getProperty (0) : juce::String ("(none)");
}

/** Records the key of every event that reaches a keyboard pin. */
struct KeyRecorder : mapping::ChipPinListener
{
    void pinChanged (mapping::ChipPin* pin) override
    {
        // The cast is unchecked, so this listener may be added only to pins that carry keyboard
        // events, as the mapping's input pin does.
        keys.push_back (static_cast<control::KeyboardEventPin*> (pin)->getEvent().getKeyPress().getKeyCode());
    }
    std::vector<int> keys;
};

struct LanguageCase
{
    const char* code;
    const char* expectedModel;
};

// Runs one start for each language code, with no stored choice that could override the language.
class KeyboardStartupLanguage : public ::testing::TestWithParam<LanguageCase>
{
protected:
    void SetUp() override
    {
        // A fresh list, read from an empty controller folder: only the built-in layouts.
        control::KeyboardControllerList::deleteInstance();
        ASSERT_TRUE (control::ControllerFactory::getInstance().setRootFolder (temp.folder));
    }

    void TearDown() override
    {
        // The list and the factory outlive a single test, so both are deleted here. Otherwise the
        // next test would begin with this one's folder and controllers.
        control::KeyboardControllerList::deleteInstance();
        control::ControllerFactory::deleteInstance();
    }

    quelbrane_testing::TempFolder temp;
    control::ControlCenter centre;
};
} // namespace

TEST_P (KeyboardStartupLanguage, BuildsTheKeyboardPathAndTakesItDownAgain)
{
    const auto programFolder = temp.folder.getChildFile ("program");
    {
        // The null settings file leaves the language code as the only thing that can decide the
        // layout. The block ends the startup before the last checks, which look at what its
        // destructor leaves behind.
        KeyboardStartup startup (centre, nullptr, nullptr, programFolder, GetParam().code);

        // The presets' graphs come from the plug-in made for the program's folder.
        auto* holder = mapped::PluginHolder::getInstanceWithoutCreating();
        ASSERT_NE (holder, nullptr);
        EXPECT_EQ (mapping::PresetCircuit::getGraphPlugin(), holder->getPlugin (programFolder.getFullPathName()));

        // Eight presets, each with an id of its own.
        auto* registry = control::KeyboardPresetRegistry::getInstanceWithoutCreating();
        ASSERT_NE (registry, nullptr);
        ASSERT_EQ (registry->getNumPresets(), 8);
        // A set drops duplicates, so two presets with the same id would leave 7 entries here and
        // fail the count.
        std::set<uint64_t> ids;
        for (int i = 0; i < 8; ++i)
        {
            const auto id = registry->getIdOf (registry->getPreset (i));
            EXPECT_TRUE (id.isValid()) << i;
            ids.insert (id.getValue());
        }
        EXPECT_EQ (ids.size(), 8u);
        ASSERT_NE (registry->getPresetByName (control::TriggerButtonKeyboardPreset::displayName), nullptr);
        // The position matters as well as the name: this preset has to come first in the registry.
        EXPECT_EQ (registry->getPreset (0), registry->getPresetByName (control::TriggerButtonKeyboardPreset::displayName));

        // Both layouts, built in, in the list and in that order.
        auto& list = control::KeyboardControllerList::getInstance();
        // The order is part of the contract, because the language rule chooses by position: 0 is
        // QWERTY and 1 is AZERTY.
        ASSERT_EQ (list.getCount (true), 2);
        EXPECT_EQ (modelOf (list.getController (0)), "PC QWERTY");
        EXPECT_EQ (modelOf (list.getController (1)), "PC AZERTY");
        EXPECT_TRUE (list.getController (0)->isBuiltin());
        EXPECT_TRUE (list.getController (1)->isBuiltin());

        // The centre holds the mapping, on the controller of the language, with its keys read.
        auto registered = centre.getControllerMapping (control::ControllerMapping::keyboard, 0);
        EXPECT_EQ (registered.get(), &startup.getMapping());
        EXPECT_EQ (modelOf (startup.getMapping().getController()), GetParam().expectedModel);
        auto& set = startup.getMapping().getKeyboardMappings();
        // Mappings in place and mappings still waiting are added up, since the check asks only
        // whether the layout's keys were read, not how far each one has come.
        EXPECT_GT (set.getNumMappings() + set.getNumWaitingMappings(), 0);
    }

    EXPECT_EQ (centre.getControllerMappingCount (control::ControllerMapping::keyboard), 0);
    // getInstance makes a list when there is none, so the check holds for a list that was emptied
    // as well as for a new one.
    EXPECT_EQ (control::KeyboardControllerList::getInstance().getCount (true), 0);
    EXPECT_EQ (control::KeyboardPresetRegistry::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (mapped::PluginHolder::getInstanceWithoutCreating(), nullptr);
}

// The empty code and "de" have no layout of their own and must fall back to the first one, as "en"
// does.
INSTANTIATE_TEST_SUITE_P (Languages, KeyboardStartupLanguage,
                          ::testing::Values (LanguageCase { "en", "PC QWERTY" }, LanguageCase { "", "PC QWERTY" },
                                             LanguageCase { "de", "PC QWERTY" }, LanguageCase { "fr", "PC AZERTY" }));

// The rule gives a position in the controller list, or -1 when the list is empty. French asks for
// position 1 but has to settle for 0 when there is only one controller.
TEST (KeyboardStartup, TheFrenchLayoutIsChosenOnlyWhenThereIsASecondController)
{
    struct Case
    {
        const char* code;
        int count, expected;
    };
    // With "fr", a count of 1 gives 0, and counts of 2 and 5 both give 1, so it is the second
    // controller and not the last. "FR" with 2 controllers gives 0, because the code is compared
    // with its case.
    for (const auto& c : { Case { "fr", 0, -1 }, Case { "en", 0, -1 }, Case { "fr", 1, 0 }, Case { "fr", 2, 1 },
                           Case { "fr", 5, 1 }, Case { "en", 2, 0 }, Case { "FR", 2, 0 } })
        EXPECT_EQ (KeyboardStartup::chooseControllerPosition (c.code, c.count), c.expected) << c.code << " " << c.count;
}

//==============================================================================
// The keyboard controller setting

namespace
{
/** The id of a built-in layout, as its document gives it. */
uint32_t idOfLayout (const char* resourceName)
{
    const auto text = resources::get (resourceName);
    const control::XmlControllerDocument document (text.data, text.size, true);
    return document.getId();
}

const char* const qwerty = "keyboard/layouts/pc-qwerty.mappings";
const char* const azerty = "keyboard/layouts/pc-azerty.mappings";

/** A fresh controller list and settings without a file, with the engine keys registered. */
class KeyboardStartupSetting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control::KeyboardControllerList::deleteInstance();
        ASSERT_TRUE (control::ControllerFactory::getInstance().setRootFolder (temp.folder));
        // The provider has to be added before a test stores or reads the keyboard controller
        // setting, so it is done here for all of them.
        quelbrane_engine::QuelbraneSettingsProvider keys (0, program::FeatureSwitches::standalone(), temp.folder);
        settingsFile.addProvider (keys);
        // The tests tell the layouts apart by these ids, so equal ids would let a wrong choice
        // pass.
        ASSERT_NE (idOfLayout (qwerty), idOfLayout (azerty));
        ASSERT_NE (idOfLayout (azerty), 0u);
    }

    // Puts a choice in the settings as an earlier run would have left it, so it has to be called
    // before start. The names stay empty and the flags off, as they are when the user picks a
    // layout by hand.
    void store (uint32_t controllerId)
    {
        settingsFile.setValue (KeyboardStartup::keyboardControllerMappingKey,
                               settings::PropertyValue (settings::ControllerMappingPropertyValue ({}, {}, (int) controllerId, false, false, false)));
    }

    juce::String storedText() const { return settingsFile.getValue (KeyboardStartup::keyboardControllerMappingKey).toText(); }

    // The test keeps the result in a local variable, so the startup is gone before TearDown
    // deletes the controller list, and before the centre and settings it was given.
    std::unique_ptr<KeyboardStartup> start (const char* languageCode)
    {
        return std::make_unique<KeyboardStartup> (centre, nullptr, &settingsFile, temp.folder.getChildFile ("program"), languageCode);
    }

    void TearDown() override
    {
        control::KeyboardControllerList::deleteInstance();
        control::ControllerFactory::deleteInstance();
    }

    quelbrane_testing::TempFolder temp;
    control::ControlCenter centre;
    settings::SettingsFile settingsFile;
};

// One stored choice set against an interface language. The stored layout is a resource name, from
// which the test reads the id, and the expected model is the name inside that document.
struct StoredCase
{
    const char* what;
    const char* languageCode;
    const char* storedLayout;
    const char* expectedModel;
};

// GoogleTest finds this function through the type's namespace and prints the description in place
// of the raw bytes of the struct.
void PrintTo (const StoredCase& storedCase, std::ostream* out)
{
    *out << storedCase.what;
}

// The fixture brings the settings and the controller list, and the second base adds GetParam,
// which TEST_P needs.
class KeyboardStartupStoredController : public KeyboardStartupSetting,
                                        public ::testing::WithParamInterface<StoredCase>
{
};
} // namespace

TEST_P (KeyboardStartupStoredController, TheStoredControllerIsChosenWhateverTheLanguage)
{
    // The id is stored before the start, because the startup chooses its controller while it is
    // constructed.
    store (idOfLayout (GetParam().storedLayout));
    const auto startup = start (GetParam().languageCode);
    EXPECT_EQ (modelOf (startup->getMapping().getController()), GetParam().expectedModel);
}

INSTANTIATE_TEST_SUITE_P (Choices, KeyboardStartupStoredController,
                          ::testing::Values (StoredCase { "azerty for an English interface", "en", azerty, "PC AZERTY" },
                                             StoredCase { "qwerty for a French interface", "fr", qwerty, "PC QWERTY" },
                                             StoredCase { "azerty for a French interface", "fr", azerty, "PC AZERTY" }),
                          [] (const ::testing::TestParamInfo<StoredCase>& info) {
                              // Test names may hold only letters, digits and underscores, so
                              // "azerty for an English interface" becomes
                              // "azerty_for_an_English_interface". The descriptions must stay free
                              // of other punctuation and differ from each other.
                              return juce::String (info.param.what).replaceCharacter (' ', '_').toStdString();
                          });

TEST_F (KeyboardStartupSetting, AStoredIdThatNoDocumentHasLeavesTheKeyboardWithoutAController)
{
    // Adding both ids and 1 makes a number that belongs to neither layout: ids of 10 and 20 would
    // give 31.
    store (idOfLayout (azerty) + idOfLayout (qwerty) + 1);
    const auto startup = start ("fr");
    EXPECT_EQ (startup->getMapping().getController(), nullptr) << "the language does not guess over the user's choice";
    // The mapping is registered even without a controller, so the user can still choose one for it
    // later.
    EXPECT_EQ (centre.getControllerMappingCount (control::ControllerMapping::keyboard), 1);
}

TEST_F (KeyboardStartupSetting, AControllerChosenByHandIsStoredAtOnceAndChosenAtTheNextStart)
{
    // Read before the first start, so that the comparison after it shows whether the language's
    // choice was written to the settings.
    const auto defaultText = storedText();
    auto startup = start ("fr");
    ASSERT_EQ (modelOf (startup->getMapping().getController()), "PC AZERTY");
    EXPECT_EQ (storedText(), defaultText) << "the start's own choice is not stored";

    auto& list = control::KeyboardControllerList::getInstance();
    // No messages are pumped before the check below, so the mapping has to store the choice within
    // this call.
    startup->getMapping().setController (list.getController (0));
    // Names empty, flags off; the id goes in the value's signed 32-bit field as it is.
    const auto expected = "in: out: useIn:0 useOut:0 forced:0 controllerId:" + juce::String ((int) idOfLayout (qwerty));
    EXPECT_EQ (storedText(), expected);

    // The old startup goes before the next one is made, because both register their mapping with
    // the same centre.
    startup.reset();
    EXPECT_EQ (storedText(), expected) << "taking the keyboard down is no choice";
    // The language is French again, so only the stored id can bring the QWERTY layout back.
    startup = start ("fr");
    EXPECT_EQ (modelOf (startup->getMapping().getController()), "PC QWERTY");
}

namespace
{
/** The instrument with its files in a folder of the test's own and an English interface;
    its main editor's session makes the engine start build the keyboard path. */
using TestedProgram = shell_testing::TestedProgram;
} // namespace

TEST (QuelbraneProgramStartup, KeysPressedOnTheWindowReachTheKeyboardMappingOfTheQwertyLayout)
{
    quelbrane_testing::TempFolder temp;
    TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());

    auto* centre = program.getControlCenter();
    ASSERT_NE (centre, nullptr);
    ASSERT_EQ (centre->getControllerMappingCount (control::ControllerMapping::keyboard), 1);
    auto registered = centre->getControllerMapping (control::ControllerMapping::keyboard, 0);
    auto* keyboard = dynamic_cast<control::KeyboardControllerMapping*> (registered.get());
    ASSERT_NE (keyboard, nullptr);
    ASSERT_NE (program.getKeyboard(), nullptr);
    // The mapping reached through the centre and the one the program holds must be the same
    // object, or keys would go to a mapping that the user does not edit.
    EXPECT_EQ (keyboard, &program.getKeyboard()->getMapping());
    EXPECT_EQ (modelOf (keyboard->getController()), "PC QWERTY");
    EXPECT_TRUE (keyboard->getController()->isBuiltin());

    // The recorder is a local variable, so it is taken off the pin again before the test ends and
    // before the stop destroys the mapping.
    KeyRecorder recorder;
    auto* input = keyboard->getKeyboardMappings().getInputPin();
    input->addListener (&recorder);
    auto* window = application.getWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_NE (window->getPeer(), nullptr);
    // A result of true means that something in the window took the key. The list checked below
    // must hold exactly one entry, so a key delivered twice would fail as well.
    EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress ('q')));
    input->removeListener (&recorder);
    // Letters are filed under upper case.
    EXPECT_EQ (recorder.keys, std::vector<int> { 'Q' });
    // This drops the test's own reference, so that it does not keep the mapping alive through the
    // stop. The plain pointer is cleared with it, since it names the same object.
    registered = nullptr;
    keyboard = nullptr;

    EXPECT_EQ (application.stop(), 0);
    EXPECT_EQ (program.getKeyboard(), nullptr);
    EXPECT_EQ (control::KeyboardPresetRegistry::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (mapped::PluginHolder::getInstanceWithoutCreating(), nullptr);
    // The list may be gone or may remain after the stop, but if it remains it has to be empty.
    // Asking without creating keeps the check from making a new one.
    if (auto* list = control::KeyboardControllerList::getInstanceWithoutCreating())
    {
        EXPECT_EQ (list->getCount (true), 0);
    }
}

namespace
{
// A key under one layout and the pad it must hold, with columns and rows counted from 0. In the
// AZERTY case for 'A', row 1 of column 0 must be held while row 2 stays free.
struct PadKeyCase
{
    const char* layout;
    int controllerPosition;
    int keyCode;
    int column, row;
    /** A pad of the same column that the key leaves alone. */
    int otherRow;
};

// The cast prints the key as a character, so a failure names 'Q' rather than 81.
void PrintTo (const PadKeyCase& padKey, std::ostream* out)
{
    *out << padKey.layout << " '" << (char) padKey.keyCode << "'";
}

class QuelbraneProgramPadKeys : public ::testing::TestWithParam<PadKeyCase>
{
};
} // namespace

// The whole way a key takes in the running program: the window's peer, the keyboard
// mapping's key-event pool, the layout's mapping and its preset, the alias of the control,
// the control centre, and the session's pad, which is held while the key is. The press and
// the release go the whole way before the window's callback returns.
TEST_P (QuelbraneProgramPadKeys, AKeyPressedOnTheWindowHoldsThePadItsLayoutMapsItTo)
{
    const auto& padKey = GetParam();
    quelbrane_testing::TempFolder temp;
    TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    ASSERT_NE (program.getKeyboard(), nullptr);
    auto& mapping = program.getKeyboard()->getMapping();
    // Set by position after the start, which had already chosen QWERTY for the English interface.
    // The model check that follows makes sure that the position still belongs to the layout named
    // in the case.
    mapping.setController (control::KeyboardControllerList::getInstance().getController (padKey.controllerPosition));
    ASSERT_EQ (modelOf (mapping.getController()), padKey.layout);

    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);
    auto* pad = session->getPad (padKey.column, padKey.row);
    auto* other = session->getPad (padKey.column, padKey.otherRow);
    ASSERT_NE (pad, nullptr);
    ASSERT_NE (other, nullptr);
    // The pad has to be free beforehand, or the check after the key press would prove nothing.
    ASSERT_FALSE (pad->getPressed());

    auto* window = application.getWindow();
    ASSERT_NE (window, nullptr);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    control_testing::StandInKeyboard keyboard;
    // The key is marked as held before the press is sent and as released before the key-up call.
    // That last call carries no key code, so the receiver has to find out from the keyboard's
    // state which key went up.
    keyboard.hold (padKey.keyCode);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (padKey.keyCode)));
    EXPECT_TRUE (pad->getPressed()) << "the key did not reach the pad";
    // A second pad in the same column shows that the key holds its own pad and not the whole
    // column.
    EXPECT_FALSE (other->getPressed());

    keyboard.let (padKey.keyCode);
    EXPECT_TRUE (peer->handleKeyUpOrDown (false));
    EXPECT_FALSE (pad->getPressed()) << "the pad stayed held after the key";

    EXPECT_EQ (application.stop(), 0);
}

// Column 1's first two pads: the main row's first key, and the letter that the two layouts
// give to different rows.
INSTANTIATE_TEST_SUITE_P (Layouts, QuelbraneProgramPadKeys,
                          ::testing::Values (PadKeyCase { "PC QWERTY", 0, '1', 0, 0, 1 }, PadKeyCase { "PC QWERTY", 0, 'Q', 0, 1, 2 },
                                             PadKeyCase { "PC AZERTY", 1, '&', 0, 0, 1 }, PadKeyCase { "PC AZERTY", 1, 'A', 0, 1, 2 }));

TEST (QuelbraneProgramStartup, TheKeyboardControllerChosenByHandIsTheOneOfTheNextRun)
{
    quelbrane_testing::TempFolder temp;
    {
        // The first program lives in a block of its own, so it is fully destroyed before the
        // second one starts. Only the files in the shared temporary folder can carry the choice
        // across.
        TestedProgram program (temp.folder);
        program_testing::InProcessApplication application (program);
        ASSERT_TRUE (application.start());
        ASSERT_NE (program.getKeyboard(), nullptr);
        auto& mapping = program.getKeyboard()->getMapping();
        ASSERT_EQ (modelOf (mapping.getController()), "PC QWERTY") << "the English interface's own choice";
        // AZERTY is not what an English interface chooses by itself, so finding it in the next run
        // proves that the stored choice was read.
        mapping.setController (control::KeyboardControllerList::getInstance().getController (1));
        ASSERT_EQ (modelOf (mapping.getController()), "PC AZERTY");
        EXPECT_EQ (application.stop(), 0);
    }

    TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    ASSERT_NE (program.getKeyboard(), nullptr);
    EXPECT_EQ (modelOf (program.getKeyboard()->getMapping().getController()), "PC AZERTY");
    EXPECT_EQ (application.stop(), 0);
}

TEST (QuelbraneProgramStartup, UserEffectPresetsLiveInTheDataFolderWhileTheProgramRuns)
{
    quelbrane_testing::TempFolder temp;
    TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    EXPECT_EQ (fx::getProgramDataFolder(), temp.folder);
    EXPECT_EQ (fx::getPresetsFolder(), temp.folder.getChildFile ("FxPresets"));
    EXPECT_TRUE (temp.folder.getChildFile ("FxPresets").isDirectory());

    EXPECT_EQ (application.stop(), 0);
    // The presets folder is set for the whole process, so the stop has to clear it. An empty File
    // means that no folder is set.
    EXPECT_EQ (fx::getPresetsFolder(), juce::File());
}
