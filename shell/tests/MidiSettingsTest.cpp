/*
 * Tests how MIDI mappings travel between the numbered settings slots and the live MIDI set-up, and
 * the preferences page that shows them. The fixture builds the settings, the controller list and
 * the set-up; a test typically fills slots, runs the start steps, changes the set-up and reads the
 * slots back. The set-up, the inputs, the controller list and the controller factory are
 * singletons, so the fixture deletes them when it goes. Later tests build the page directly over
 * the settings, and the last one runs the whole program twice over one folder.
 */
#include "shell/MidiSettings.h"

#include "control/centre/ControlCenter.h"
#include "control/controlled/tests/EngineDoubles.h"
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "foundation/core/TimerSource.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "framework/settings/CustomValues.h"
#include "framework/settings/SettingsFile.h"
#include "midi/devices/MidiControllerList.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiSetup.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/ProgramMidi.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "shell/tests/MidiStartTestSupport.h"
#include "shell/tests/ProgramTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::MidiSettings;
using quelbrane_engine::MidiSettingsContainer;
using quelbrane_program::BuiltInControllerDocument;
using quelbrane_program::ProgramMidi;
using Stored = settings::ControllerMappingPropertyValue;
namespace keys = quelbrane_engine::engine_settings;

// Both ids are non-zero because 0 means "no controller" in a stored slot and in addMapping.
constexpr int deckId = 7;
constexpr int padsId = 9;

// Starts from the standalone switches and changes just the one that makes the settings provider
// use the plug-in's setting names.
program::FeatureSwitches switchesFor (bool pluginBuild)
{
    auto switches = program::FeatureSwitches::standalone();
    switches.AudioPluginSpec = pluginBuild;
    return switches;
}

/** The MIDI steps of an engine start over settings of the test's own (standalone or
    plug-in names), with two known controllers ("Deck", id 7, for "Deck IN"; "Pads", id 9,
    for "Pads IN"), the devices of a fake provider and the inputs' poll on a clock the
    test turns. No device is plugged unless a test plugs one. */
class MidiMappingStoreTest : public ::testing::Test, protected shell_testing::MidiStartParts
{
protected:
    // The base class is built first, so the fake provider and the manual clock are in place before
    // the body runs. The temporary folder is declared ahead of the provider that is built from it.
    explicit MidiMappingStoreTest (bool pluginBuild = false) : keysProvider (0, switchesFor (pluginBuild), temp.folder)
    {
        // Instances left by an earlier test go first, so that the ones made from here on start
        // under this fixture's devices and clock.
        midi::MidiSetup::deleteInstance();
        midi::MidiInputs::deleteInstance();
        // A constructor cannot use the ASSERT macros, so a failure here is recorded but does not
        // stop the test.
        EXPECT_TRUE (control::ControllerFactory::getInstance().setRootFolder (temp.folder));
        settingsFile.addProvider (keysProvider);
    }

    ~MidiMappingStoreTest() override
    {
        // The group goes first, while the set-up it is connected to and the settings file it was
        // given both still exist.
        group.reset();
        seams.deleteMidiSetupAndInputs();
        quelbrane_engine::forgetMidiSettingsManager (settingsFile);
        midi::deleteMidiControllerList();
        // The limit is static and not part of the deleted instance, so the value set by startUp
        // would carry over into later tests.
        midi::MidiSetup::setControllerMappingLimit (8);
        control::ControllerFactory::deleteInstance();
    }

    /** The program's steps: the group at the settings' registration, then the engine
        start's MIDI steps with the restore between the binding and the routing. */
    void startUp (bool restore = true)
    {
        seams.setMidiControllerMappingLimit (8);
        group = std::make_unique<MidiSettings> (settingsFile, quelbrane_engine::MidiHelpLink {});
        seams.setMidiAndLayoutTranslator (&aliases);
        // The list has to exist before the restore, which looks the stored controller ids up in
        // it.
        seams.createMidiControllerList ({ builtin (deck), builtin (pads) });
        seams.bindMidiSetup (centre);
        if (restore)
            seams.restoreMidiControllerMappings (&settingsFile);
        // The routing's first pass registers the plugged devices. Run before the restore, it would
        // give them the lower positions and push the stored mappings to later slots.
        seams.setMidiRoutingMode (1);
        // A failed ASSERT in a helper leaves just the helper; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    // The pointer leads into the string's own buffer, and the byte count leaves out the
    // terminating zero. The deck and pads texts are const members, so the pointer stays good for
    // as long as the fixture lives.
    static BuiltInControllerDocument builtin (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8(), false };
    }

    void storeSlot (int slot, const Stored& value)
    {
        settingsFile.setValue (keys::midiControllerMapping (slot), settings::PropertyValue (value));
    }

    // A slot whose setting holds no mapping value reads as a default Stored, so a slot that was
    // never written and one that holds the empty mapping look the same here.
    Stored slot (int i) const
    {
        return settingsFile.getValue (keys::midiControllerMapping (i)).getCustomAs<Stored>().value_or (Stored());
    }

    // The texts are in slot order, so a single comparison covers all the slots.
    juce::StringArray allSlots() const
    {
        juce::StringArray texts;
        for (int i = 0; i < keys::numMidiControllerMappings; ++i)
            texts.add (slot (i).toText());
        return texts;
    }

    static midi::MidiSetup& setup() { return midi::MidiSetup::getInstance(); }

    // Uses the list without creating it or checking for null, so startUp must have run before.
    static core::Ref<control::Controller> controller (int id)
    {
        return midi::MidiControllerList::getInstanceWithoutCreating()->findController ((uint32_t) id);
    }

    /** A mapping registered under the input name, as the set-up panel adds one. */
    static core::Ref<midi::MidiControllerMapping> addMapping (const juce::String& input, int controllerId)
    {
        // The mapping is filled in before it is registered, so the set-up receives it complete.
        // The output switch is left as a new mapping has it, which the tests expect to be off. For
        // example, "A" with id 7 gives input "A", output "A OUT" and the Deck controller; id 0
        // gives no controller.
        auto mapping = setup().newControllerMapping();
        mapping->getDeviceNamePin()->setValue (input);
        mapping->getOutputDeviceNamePin()->setValue (input + " OUT");
        mapping->getEnablingInputPin()->setValue (true);
        mapping->setController (controllerId != 0 ? controller (controllerId) : nullptr);
        setup().addControllerMapping (mapping);
        return mapping;
    }

    // Members are destroyed in reverse order, so the folder outlives the provider, and the
    // provider outlives the settings file it was added to.
    quelbrane_testing::TempFolder temp;
    const juce::String deck = control::documenttexts::midiDeviceDocument (deckId, "Deck", "Deck IN");
    const juce::String pads = control::documenttexts::midiDeviceDocument (padsId, "Pads", "Pads IN");
    quelbrane_engine::QuelbraneSettingsProvider keysProvider;
    settings::SettingsFile settingsFile;
    ProgramMidi seams;
    std::unique_ptr<MidiSettings> group;
};

//==============================================================================
struct RestoreCase
{
    const char* what;
    Stored stored;
    // Whether the set-up should hold a mapping for the stored input name. When false, the
    // expectations below are not checked.
    bool registered;
    int controllerId;
    bool inputEnabled, outputEnabled;
    // 1 where the stored value is forced, otherwise 0.
    int mode;
};

// A row's index is also its slot number, so there may be no more rows than slots. The stored
// values read: input name, output name, controller id, input used, output used, forced. In the
// second row 12345 is in no list, but the Pads document names "Pads IN", so id 9 is expected.
const RestoreCase restoreCases[] = {
    { "the stored id wins over the device's own controller", { "Deck IN", "Deck OUT", padsId, true, false, true }, true, padsId, true, false, 1 },
    { "an id the list lacks gives the input device's controller", { "Pads IN", "", 12345, true, false, false }, true, padsId, true, false, 0 },
    { "no id and an unknown device: no controller", { "Ghost IN", "Ghost OUT", 0, false, true, false }, true, 0, false, true, 0 },
    { "only an output name: made, not registered", { "", "Lonely OUT", deckId, false, true, true }, false, 0, false, false, 0 },
    { "no device names: skipped", { "", "", deckId, true, true, true }, false, 0, false, false, 0 },
};

TEST_F (MidiMappingStoreTest, TheRestoreRebuildsEachStoredSlotAsItsCaseSays)
{
    // The slots are filled before startUp because its restore reads them.
    for (int i = 0; i < (int) std::size (restoreCases); ++i)
        storeSlot (i, restoreCases[i].stored);
    startUp();

    int registered = 0;
    for (const auto& c : restoreCases)
    {
        SCOPED_TRACE (c.what);
        const auto mapping = setup().findControllerMapping (c.stored.getInputName());
        // The last two rows have no input name, so the lookup above is made with an empty text.
        // The name check makes their result false whatever that lookup returns.
        ASSERT_EQ (c.registered, mapping != nullptr && c.stored.getInputName().isNotEmpty());
        if (! c.registered)
            continue;
        ++registered;
        // The restore has to make the engine's own mapping type, not a plain
        // midi::MidiControllerMapping.
        EXPECT_NE (nullptr, dynamic_cast<quelbrane_engine::MidiControllerMapping*> (mapping.get()));
        EXPECT_EQ (c.stored.getOutputName(), mapping->getOutputDeviceNamePin()->getValue());
        EXPECT_EQ (c.controllerId, mapping->getController() != nullptr ? (int) mapping->getController()->getDocument().getId() : 0);
        EXPECT_EQ (c.inputEnabled, mapping->getEnablingInputPin()->getValue());
        EXPECT_EQ (c.outputEnabled, mapping->getOutputEnablingPin()->getValue());
        EXPECT_EQ (c.mode, mapping->getMode());
    }
    // Three of the five rows are registered. An extra mapping made from the output-only or the
    // nameless row would raise the count.
    ASSERT_EQ (registered, setup().getControllerMappingCount()) << "in slot order";
    for (int i = 0; i < setup().getControllerMappingCount(); ++i)
        EXPECT_NE ("Lonely OUT", setup().getControllerMapping (i)->getOutputDeviceNamePin()->getValue());
    EXPECT_EQ ("Deck IN", setup().getControllerMapping (0)->getDeviceNamePin()->getValue());
    EXPECT_EQ ("Ghost IN", setup().getControllerMapping (2)->getDeviceNamePin()->getValue());
}

TEST_F (MidiMappingStoreTest, TheFirstChangeAfterTheRestoreStoresTheRegisteredMappingsAndEmptiesTheRest)
{
    // Just slot 3 has an input name, so one mapping is registered and it moves from slot 3 to slot
    // 0. The test makes no change by hand: the steps of startUp are enough to have the slots
    // rewritten, and the output-only value in slot 6 is lost.
    storeSlot (3, { "Deck IN", "Deck OUT", deckId, true, true, true });
    storeSlot (6, { "", "Lonely OUT", deckId, false, true, false });
    startUp();

    // The set-up holds one mapping: it goes to slot 0, and no other slot keeps a mapping.
    const juce::StringArray expected { Stored ("Deck IN", "Deck OUT", deckId, true, true, true).toText(),
                                       Stored().toText(), Stored().toText(), Stored().toText(),
                                       Stored().toText(), Stored().toText(), Stored().toText(), Stored().toText() };
    EXPECT_EQ (expected, allSlots());
}

TEST_F (MidiMappingStoreTest, EachSlotBelowTheCountTakesItsMappingAndOnlyTheFirstEightAreStored)
{
    startUp();
    struct Registered
    {
        const char* input;
        int controllerId;
    };
    // Nine entries for eight slots: "I" is registered but has no slot to go to. The entries with
    // id 0 show that a mapping without a controller still takes its place in the order.
    const Registered registered[] = { { "A", deckId }, { "B", 0 }, { "C", padsId }, { "D", deckId }, { "E", 0 },
                                      { "F", padsId }, { "G", deckId }, { "H", padsId }, { "I", deckId } };
    for (const auto& r : registered)
        addMapping (r.input, r.controllerId);
    ASSERT_EQ (9, setup().getControllerMappingCount()) << "the limit is the stored eight and one";
    // Index 3 is "D", so slot 3 alone should read back as forced.
    setup().getControllerMapping (3)->setMode (1);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    for (int i = 0; i < keys::numMidiControllerMappings; ++i)
    {
        SCOPED_TRACE (registered[i].input);
        const auto stored = slot (i);
        EXPECT_EQ (registered[i].input, stored.getInputName());
        EXPECT_EQ (juce::String (registered[i].input) + " OUT", stored.getOutputName());
        EXPECT_EQ (registered[i].controllerId, stored.getController());
        EXPECT_TRUE (stored.usesInput());
        EXPECT_FALSE (stored.usesOutput());
        EXPECT_EQ (i == 3, stored.isForced());
    }
}

TEST_F (MidiMappingStoreTest, AMappingWithoutControllerReplacesTheSlotsOlderMapping)
{
    storeSlot (0, { "Deck IN", "Deck OUT", deckId, true, true, false });
    storeSlot (1, { "Old IN", "Old OUT", padsId, true, true, true });
    startUp();
    // "Old IN" stood at index 1, so the mapping added next takes that position and slot 1. The old
    // value had an id, the output on and the forced flag set; the expected text has none of these,
    // so a partly overwritten slot would show.
    setup().removeControllerMapping (setup().findControllerMapping ("Old IN").get());
    addMapping ("Bare IN", 0);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    EXPECT_EQ (Stored ("Bare IN", "Bare IN OUT", 0, true, false, false).toText(), slot (1).toText())
        << "the removed mapping does not come back at the next start";
}

TEST_F (MidiMappingStoreTest, RemovingMappingsDownToTwoStoresTheEmptyMappingInSlotsTwoToSeven)
{
    const char* inputs[] = { "A IN", "B IN", "C IN", "D IN", "E IN" };
    for (int i = 0; i < (int) std::size (inputs); ++i)
        storeSlot (i, { inputs[i], "", deckId, true, false, false });
    startUp();
    ASSERT_EQ (5, setup().getControllerMappingCount());

    // Removing B, D and E leaves A at index 0 and moves C from index 2 to index 1, so C must be
    // written again in slot 1.
    for (const auto* input : { "B IN", "D IN", "E IN" })
        setup().removeControllerMapping (setup().findControllerMapping (input).get());

    // The slots are read with no message flush after the removals, so each removal must have
    // stored its result by the time it returned.
    EXPECT_EQ ("A IN", slot (0).getInputName());
    EXPECT_EQ ("C IN", slot (1).getInputName());
    for (int i = 2; i < keys::numMidiControllerMappings; ++i)
        EXPECT_EQ (Stored().toText(), slot (i).toText()) << "slot " << i;
}

TEST_F (MidiMappingStoreTest, ChangesBeforeTheRestoreWriteNothing)
{
    storeSlot (0, { "Deck IN", "Deck OUT", deckId, true, true, true });
    // Plugged before the start, so that the routing's first pass finds the device.
    devices.plugInput ("Pads IN");
    // The snapshot includes the filled slot 0; losing that value would fail the test just as a new
    // one would.
    const auto before = allSlots();
    startUp (false);

    // The routing's first pass registered the plugged device and fired the trigger.
    ASSERT_NE (nullptr, setup().findControllerMapping ("Pads IN"));
    // Besides the registration by the routing, this tries a mapping added by hand, a new
    // controller choice and, below, the trigger's pin fired directly. None of them may write
    // before the restore has read the slots, or the stored mappings would be overwritten.
    addMapping ("Late IN", padsId)->setController (controller (deckId));
    group->getChangePin()->fire();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (before, allSlots());

    // The set-up already holds "Pads IN" and "Late IN". "Deck IN", read from slot 0, is therefore
    // registered third and is stored back in slot 2, while slot 0 now takes "Pads IN".
    seams.restoreMidiControllerMappings (&settingsFile);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ ("Pads IN", slot (0).getInputName()) << "from the restore on, changes are stored";
    EXPECT_EQ ("Deck IN", slot (2).getInputName());
}

TEST_F (MidiMappingStoreTest, ARestoreRunAgainReplacesTheSetUpsMappingOfEachStoredInput)
{
    storeSlot (0, { "Deck IN", "Deck OUT", deckId, true, true, false });
    storeSlot (1, { "Pads IN", "", padsId, true, false, false });
    startUp();
    // The reference keeps the first mapping alive, so a replacement cannot be given the same
    // address and pass for it in the comparison below.
    const auto first = setup().findControllerMapping ("Deck IN");
    storeSlot (0, { "Deck IN", "Deck OUT", padsId, false, true, true });
    // This slot lies past the two mappings the set-up holds. Replacing "Deck IN" removes a
    // mapping, and a removal stores the set-up at once and empties the slots past its count, so
    // this value survives only if it is read beforehand.
    storeSlot (2, { "Keys IN", "", padsId, true, false, false });

    seams.restoreMidiControllerMappings (&settingsFile);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    // Deck, Pads and Keys make three: a stored input that the set-up already has is replaced and
    // not added a second time.
    ASSERT_EQ (3, setup().getControllerMappingCount());
    const auto again = setup().findControllerMapping ("Deck IN");
    ASSERT_NE (nullptr, again);
    EXPECT_NE (first, again);
    EXPECT_EQ (controller (padsId), again->getController());
    EXPECT_EQ (1, again->getMode());
    EXPECT_NE (nullptr, setup().findControllerMapping ("Keys IN")) << "the slots after it were read before the removals";
}

TEST_F (MidiMappingStoreTest, ChoosingAControllerForAMappingStoresIt)
{
    // Id 0 and a device no document names leave this mapping without a controller, so the id
    // stored later can come only from the choice below.
    storeSlot (0, { "Ghost IN", "", 0, true, false, false });
    startUp();
    auto mapping = setup().findControllerMapping ("Ghost IN");
    ASSERT_NE (nullptr, mapping);

    // The mode is set first, so the value written for the controller choice must carry it as the
    // forced flag.
    mapping->setMode (1);
    mapping->setController (controller (padsId));

    EXPECT_EQ (Stored ("Ghost IN", "", padsId, true, false, true).toText(), slot (0).toText()) << "at once, not on the trigger";
}

//==============================================================================
class PluginMidiMappingStoreTest : public MidiMappingStoreTest
{
protected:
    PluginMidiMappingStoreTest() : MidiMappingStoreTest (true) {}
};

TEST_F (PluginMidiMappingStoreTest, ThePluginBuildStoresTheSlotsUnderItsOwnNames)
{
    // The prefixed name of each slot must lead to the same key that the fixture uses, so storeSlot
    // and slot work unchanged in the plug-in build.
    for (int i = 0; i < keys::numMidiControllerMappings; ++i)
        EXPECT_EQ (keys::midiControllerMapping (i), settingsFile.keyOfName ("vst_midiControllerMapping" + juce::String (i)));
    startUp();
    addMapping ("Deck IN", deckId);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    // Saving to a property set shows the names as they are written, which reading through the keys
    // would hide.
    juce::PropertySet saved;
    settingsFile.saveAll (saved);
    const auto written = saved.getValue ("vst_midiControllerMapping0");
    EXPECT_EQ (Stored ("Deck IN", "Deck IN OUT", deckId, true, false, false).toText(), written);
    EXPECT_FALSE (saved.containsKey ("midiControllerMapping0"));
}

//==============================================================================
TEST_F (MidiMappingStoreTest, TheGroupIsTheMidiPageAndFollowsTheSetUpUntilItGoes)
{
    // Made without startUp, so that the group itself has to bring the set-up into being when it
    // connects to its trigger.
    group = std::make_unique<MidiSettings> (settingsFile, quelbrane_engine::MidiHelpLink {});
    EXPECT_EQ ("Midi", group->getName());
    EXPECT_TRUE (group->isShown());
    auto* changePin = group->getChangePin();
    EXPECT_EQ (changePin, group->getInputPin ("changePin"));
    ASSERT_NE (nullptr, midi::MidiSetup::getInstanceWithoutCreating()) << "made on first use";
    EXPECT_TRUE (setup().getChangeTrigger()->isConnectedTo (changePin));

    std::unique_ptr<juce::Component> page (group->createComponent());
    EXPECT_NE (nullptr, dynamic_cast<MidiSettingsContainer*> (page.get()));
    page.reset();

    // The set-up outlives the group here, so the group must take its pin off the trigger; a
    // connection left behind would lead to a pin that is gone.
    group.reset();
    EXPECT_TRUE (setup().getChangeTrigger()->getConnections().empty());
}

TEST_F (MidiMappingStoreTest, TheGroupGoesSafelyAfterTheSetUp)
{
    group = std::make_unique<MidiSettings> (settingsFile, quelbrane_engine::MidiHelpLink {});
    // The reverse order of the test above: the group must cope with a set-up that has already
    // gone, and must not create a new one merely to disconnect from it.
    midi::MidiSetup::deleteInstance();
    group.reset();
    EXPECT_EQ (nullptr, midi::MidiSetup::getInstanceWithoutCreating());
}

//==============================================================================
struct PageLayoutCase
{
    int width, height;
    juce::Rectangle<int> label, toggle, panel;
};

// The label is half the width less its 10 pixel margin: 801 / 2 gives 400, so 390. The toggle
// starts 40 pixels before the right edge, 801 - 40 = 761, and is centred on the label's height.
// The panel takes what is left below 60 pixels: 61 leaves 1, and 40 leaves 0, not a negative
// height.
const PageLayoutCase pageLayoutCases[] = {
    { 600, 400, { 10, 10, 290, 40 }, { 560, 15, 30, 30 }, { 0, 60, 600, 340 } },
    { 801, 61, { 10, 10, 390, 40 }, { 761, 15, 30, 30 }, { 0, 60, 801, 1 } },
    { 300, 40, { 10, 10, 140, 40 }, { 260, 15, 30, 30 }, { 0, 60, 300, 0 } },
};

TEST_F (MidiMappingStoreTest, ThePageLaysOutTheVelocityRowOverThePanel)
{
    MidiSettingsContainer page (settingsFile, {});
    ASSERT_NE (nullptr, page.getToggle());
    // The child order matters, as it is also the order in which the components are stacked.
    ASSERT_EQ (3, page.getNumChildComponents());
    EXPECT_EQ (&page.getLabel(), page.getChildComponent (0));
    EXPECT_EQ (page.getToggle(), page.getChildComponent (1));
    EXPECT_EQ (&page.getPanel(), page.getChildComponent (2));
    EXPECT_EQ ("Enable Velocity", page.getLabel().getName());
    EXPECT_TRUE (page.getLabel().getText().startsWith ("Enable Velocity"));
    for (const auto& c : pageLayoutCases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        // One page goes through all the sizes, so a layout that kept something from the size
        // before would fail.
        page.setSize (c.width, c.height);
        EXPECT_EQ (c.label, page.getLabel().getBounds());
        EXPECT_EQ (c.toggle, page.getToggle()->getBounds());
        EXPECT_EQ (c.panel, page.getPanel().getBounds());
        // isVisible reads the component's own flag and needs no window; the panel keeps it even at
        // height 0.
        EXPECT_TRUE (page.getLabel().isVisible() && page.getToggle()->isVisible() && page.getPanel().isVisible());
    }
}

TEST_F (MidiMappingStoreTest, TheToggleEditsAndFollowsTheVelocitySetting)
{
    MidiSettingsContainer page (settingsFile, {});
    auto* toggle = dynamic_cast<settings::BoolPropertyEditorComponent*> (page.getToggle());
    ASSERT_NE (nullptr, toggle);
    // Reads the setting anew at each call, so the checks below see its current value and not a
    // copy from the start.
    const auto velocity = [this] { return settingsFile.getValue (keys::midiVelocityEnabled).getBool(); };
    ASSERT_TRUE (velocity()) << "on by default";
    EXPECT_TRUE (toggle->getButton().getToggleState());

    // triggerClick posts the click instead of running it, so the setting changes only once the
    // messages are flushed.
    toggle->getButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_FALSE (velocity());
    EXPECT_FALSE (toggle->getButton().getToggleState());

    // Now the other direction: the setting is changed behind the toggle's back, and the button has
    // to follow.
    settingsFile.setValue (keys::midiVelocityEnabled, settings::PropertyValue (true));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (toggle->getButton().getToggleState());
}

TEST_F (MidiMappingStoreTest, ThePanelHasATabPerMappedDeviceAndTheHelpLinkForWhenThereIsNone)
{
    startUp();
    devices.plugInput ("Deck IN");
    // The device was plugged after the start's routing pass, and the inputs' poll waits for the
    // test's clock, so the routing is updated by hand.
    midi::MidiInputs::getInstance().updateRouting();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    // This input is never plugged, which gives the page one connected and one unconnected tab.
    addMapping ("Pads IN", padsId);
    const quelbrane_engine::MidiHelpLink help { "makers.example", juce::URL ("https://makers.example/devices") };
    MidiSettingsContainer page (settingsFile, help);
    page.setSize (600, 400);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    auto& panel = page.getPanel();
    auto& tabs = panel.getTabs();

    EXPECT_EQ (juce::StringArray ("Deck IN", "Pads IN"), tabs.getTabbedComponent().getTabNames());
    EXPECT_EQ (0, tabs.getTabbedComponent().getCurrentTabIndex()) << "the connected one";
    // No controller was chosen for this mapping; it comes from the document that names "Deck IN".
    EXPECT_EQ (controller (deckId), tabs.getTabContent (0)->getMapping()->getController());
    EXPECT_EQ (juce::Colour (237, 237, 237), tabs.getTabbedComponent().getTabBackgroundColour (0));
    EXPECT_EQ (juce::Colour (200, 200, 200), tabs.getTabbedComponent().getTabBackgroundColour (1)) << "not plugged";
    ASSERT_NE (nullptr, panel.getLink());
    EXPECT_EQ ("Or check device compatibility list on makers.example.", panel.getLink()->getButtonText());
    EXPECT_EQ ("https://makers.example/devices", panel.getLink()->getURL().toString (true));
    EXPECT_FALSE (panel.getLink()->isVisible());

    // With both mappings removed the tabs must go and the link appear, without the page being made
    // again or the messages flushed.
    for (const auto* input : { "Deck IN", "Pads IN" })
        setup().removeControllerMapping (setup().findControllerMapping (input).get());
    EXPECT_EQ (0, tabs.getNumTabs());
    EXPECT_TRUE (panel.getLink()->isVisible()) << "no device left";
    // The panel is the page's 400 less the 60 above it, so 340; the link sits 45 below its middle,
    // at 215.
    EXPECT_EQ (340 / 2 + 45, panel.getLink()->getY());
}

//==============================================================================
/** The program with its own MIDI steps, over a settings folder the test gives. */
struct MidiProgramRun
{
    explicit MidiProgramRun (const juce::File& folder) : program (folder)
    {
        // The application is already constructed at this point but has not been started, so the
        // MIDI steps are in place before any start.
        program.setSeams (std::make_unique<ProgramMidi>());
    }

    // Declared before the application, which is built on it and is therefore destroyed first.
    shell_testing::TestedProgram program;
    program_testing::InProcessApplication application { program };
};

TEST (MidiSettingsInProgram, TheGroupFollowsTheKeyboardAndAStoredMappingIsBackAfterARestart)
{
    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    devices.plugInput ("Deck IN");
    // The folder outlives both runs and is what carries the mapping from the first to the second;
    // the fake devices above are shared in the same way.
    quelbrane_testing::TempFolder temp;
    uint32_t chosenId = 0;
    {
        MidiProgramRun run (temp.folder);
        ASSERT_TRUE (run.application.start());
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        const auto groups = run.program.getSettings()->getAddedGroupNames();
        ASSERT_TRUE (groups.contains ("Midi"));
        EXPECT_EQ (groups.indexOf ("Keyboard") + 1, groups.indexOf ("Midi"));
        EXPECT_EQ (9, midi::MidiSetup::getControllerMappingLimit());

        {
            // The preferences' MIDI page: a tab for the plugged device, with its editor.
            std::unique_ptr<juce::Component> page (run.program.getSettings()->createGroupComponent ("Midi"));
            auto* container = dynamic_cast<MidiSettingsContainer*> (page.get());
            ASSERT_NE (nullptr, container);
            auto& tabs = container->getPanel().getTabs();
            EXPECT_EQ (juce::StringArray ("Deck IN"), tabs.getTabbedComponent().getTabNames());
            ASSERT_NE (nullptr, tabs.getTabContent (0));
            EXPECT_EQ (midi::MidiSetup::getInstance().findControllerMapping ("Deck IN"), tabs.getTabContent (0)->getMapping());
            EXPECT_EQ ("Online", tabs.getTabContent (0)->getStatus().getPlugStateLabel().getText());
        }

        auto* list = midi::MidiControllerList::getInstanceWithoutCreating();
        ASSERT_NE (nullptr, list);
        // The last controller is taken by index count - 1 below, which needs a list that is not
        // empty.
        ASSERT_GT (list->getCount (false), 0);
        auto mapping = midi::MidiSetup::getInstance().findControllerMapping ("Deck IN");
        ASSERT_NE (nullptr, mapping);
        auto chosen = list->getController (list->getCount (false) - 1);
        // Kept outside the run's block because the controller itself is released before the
        // program stops.
        chosenId = chosen->getDocument().getId();
        mapping->setMode (1);
        mapping->setController (chosen);
        // The mappings go with the program's control centre.
        mapping = nullptr;
        chosen = nullptr;
        EXPECT_EQ (0, run.application.stop());
    }

    // With the device still plugged, the routing would register a mapping for it in the second
    // run, and finding one would prove nothing about the settings file.
    devices.unplugInput ("Deck IN");
    {
        MidiProgramRun run (temp.folder);
        ASSERT_TRUE (run.application.start());
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        auto mapping = midi::MidiSetup::getInstance().findControllerMapping ("Deck IN");
        ASSERT_NE (nullptr, mapping) << "restored from the settings file with no device plugged";
        ASSERT_NE (nullptr, mapping->getController());
        EXPECT_EQ (chosenId, mapping->getController()->getDocument().getId());
        EXPECT_EQ (1, mapping->getMode());
        EXPECT_FALSE (mapping->isPlugged());
        mapping = nullptr;
        EXPECT_EQ (0, run.application.stop());
    }
}
} // namespace
