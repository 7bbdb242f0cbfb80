/*
 * Checks that an editor and the mapping it is given stay in step: the pins wired between them, the
 * take-over buttons, the locks a built-in controller brings, the layout, and the clean parting
 * when the editor goes. The tests make the editor with editFor, then act on one side, through the
 * mapping's pins, its controller or the fake devices, and read the other side. Several tests run a
 * table of cases on one fixture, so the order of the rows and the clearing up between them count.
 */
#include "midi/editors/MidiControllerMappingEditor.h"

#include "midi/devices/tests/ControllerRowsTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace midi_mapping_testing
{
namespace mapping_editor_tests
{
using midi::MidiControllerMappingEditor;

/** The set-up's "Deck IN" (with its output) and "Keys IN" (without), and an editor made
    for "Deck IN" as a tab makes it. */
class MidiControllerMappingEditorTest : public ControllerRowsTest
{
protected:
    // The editor is connected to the mapping's pins, so it goes before the base fixture takes its
    // own objects down.
    void TearDown() override
    {
        editor = nullptr;
        ControllerRowsTest::TearDown();
    }

    // A second call destroys the editor made before, so references taken from that one must not be
    // used any more.
    MidiControllerMappingEditor& editFor (const core::Ref<midi::MidiControllerMapping>& mapping)
    {
        editor = std::make_unique<MidiControllerMappingEditor>();
        editor->setMapping (mapping);
        return *editor;
    }

    /** A MIDI controller document of the user's, in the test's folder. */
    core::Ref<control::Controller> userController()
    {
        const auto file = temp.file ("Midi").getChildFile ("8.mappings");
        // EXPECT rather than ASSERT, because a function that returns a value cannot use the ASSERT
        // macros.
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText (R"(<main><version major="1" minor="0"/><controller kind="midi"><id ID="8"/>)"
                                           R"(<properties/><icon/><mappings><input-mappings/><output-mappings/></mappings></controller></main>)"));
        return new control::CustomController (file, control::ControllerKind::midi, false);
    }

    quelbrane_testing::TempFolder temp;
    std::unique_ptr<MidiControllerMappingEditor> editor;
};

// The three switches run from the status row to the mapping; the plug state runs the other way,
// from the mapping to the status row.
TEST_F (MidiControllerMappingEditorTest, EachWireCarriesItsValueFromOneSideToTheOther)
{
    auto& status = editFor (deck).getStatus();
    ASSERT_EQ (editor->getMapping(), deck);
    struct Wire
    {
        const char* name;
        mapping::LogicPin* source;
        mapping::LogicPin* destination;
    } wires[] = { { "MIDI IN", status.getEnableMidiInPin(), deck->getEnablingInputPin() },
                  { "MIDI OUT", status.getEnableMidiOutPin(), deck->getOutputEnablingPin() },
                  { "14 BITS", status.getEnableHiResMidiPin(), deck->getHiResPin() },
                  { "plugged", deck->getPlugStatePin(), status.getPluggedPin() } };
    // Off, on, off gives at least one change in each direction whatever value the pin starts with,
    // so a destination that is right by chance does not pass.
    for (const auto& w : wires)
        for (const bool on : { false, true, false })
        {
            w.source->setValue (on);
            EXPECT_EQ (w.destination->getValue(), on) << w.name;
        }
    // The plugged wire is the last row and ends on false, hence "Offline".
    EXPECT_EQ (status.getPlugStateLabel().getText(), "Offline") << "the status follows the last plug state";
}

TEST_F (MidiControllerMappingEditorTest, TheTriggersSwitchEveryDirectFaderOfTheController)
{
    editFor (deck);
    // Gives the controller one direct fader, whose command shows in its action which mode the
    // buttons have set.
    deck->getMidiInputMappings().addMapping (mappingOf (faderA, { controller (1, 1, 0) }), instanceOf ("Direct Fader/Knob"), -1);
    struct Case
    {
        juce::Button& button;
        int32_t action;
    } cases[] = { { editor->getTakeOverTriggers().getAllButton(), control::ControlAction::SetNormalTakeOver },
                  { editor->getTakeOverTriggers().getNoneButton(), control::ControlAction::SetNormal } };
    // The "all" button goes first, so the "none" button has a take-over to undo and the second row
    // shows a real change.
    for (auto& c : cases)
    {
        // triggerClick only posts the click, so the messages have to be flushed before the device
        // plays its event.
        c.button.triggerClick();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        ASSERT_TRUE (devices.play ("Deck IN", cc (1, 127)));
        EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 127, c.action))) << c.button.getButtonText();
    }
}

TEST_F (MidiControllerMappingEditorTest, TheStatusShowsTheMappingAtOnceAndFollowsItsFourteenBitState)
{
    // Switched off before the editor exists: the input button can show it only if the editor reads
    // the mapping's present state when it is given the mapping.
    deck->getEnablingInputPin()->setValue (false);
    auto& status = editFor (deck).getStatus();
    EXPECT_EQ (status.getPlugStateLabel().getText(), "Online");
    EXPECT_FALSE (status.getMidiInButton().getToggleState());
    EXPECT_TRUE (status.getMidiOutButton().getToggleState());
    EXPECT_FALSE (status.getHiResButton().getToggleState());
    // The state was off just above, so on comes first and both rounds are real changes.
    for (const bool hiRes : { true, false })
    {
        deck->getHiResPin()->setValue (hiRes);
        EXPECT_EQ (status.getHiResFeedbackPin()->getValue(), hiRes);
        EXPECT_EQ (status.getHiResButton().getToggleState(), hiRes);
    }
    EXPECT_EQ (editor->getGenericEditor().getControllerMapping().get(), deck.get()) << "the generic editor edits it too";
}

// The two locks act at different moments: the 14-bit button follows the controller from setMapping
// on, while the take-over buttons stay enabled until the mapping's controller changes.
TEST_F (MidiControllerMappingEditorTest, ABuiltInControllerLocksFourteenBitsAtOnceAndTheTriggersOnlyAfterAChange)
{
    const auto builtIn = builtInController ("off");
    const auto user = userController();
    struct Case
    {
        const char* what;
        core::Ref<control::Controller> first, second;
        bool hiResAtFirst, triggersAfterChange, hiResAfterChange;
    } cases[] = { { "built in, then built in", builtIn, builtInController ("off"), false, false, false },
                  { "no controller counts as built in, then a user one", nullptr, user, false, true, true },
                  { "user, then built in", user, builtIn, true, false, false } };
    // In the second row the mapping has no controller at first, so the 14-bit button is locked and
    // the take-over buttons are free; the user's controller then leaves all three enabled. The
    // third row goes from a user's controller to a built-in one and ends with all three locked.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        deck->setController (c.first);
        editFor (deck);
        auto& triggers = editor->getTakeOverTriggers();
        EXPECT_EQ (editor->getStatus().getHiResButton().isEnabled(), c.hiResAtFirst);
        EXPECT_TRUE (triggers.getAllButton().isEnabled() && triggers.getNoneButton().isEnabled()) << "unlocked until a change";

        deck->setController (c.second);
        EXPECT_EQ (triggers.getAllButton().isEnabled(), c.triggersAfterChange);
        EXPECT_EQ (triggers.getNoneButton().isEnabled(), c.triggersAfterChange);
        EXPECT_EQ (editor->getStatus().getHiResButton().isEnabled(), c.hiResAfterChange);
        // The editor goes first so that it does not see the reset, and the next row starts with a
        // mapping without a controller.
        editor = nullptr;
        deck->setController (nullptr);
    }
}

TEST_F (MidiControllerMappingEditorTest, TheFramesHoldTheRowsWithTheKitInsetsAndTheSecondIsRetitledByALanguageChange)
{
    editFor (deck);
    auto& device = editor->getDeviceFrame();
    auto& takeOver = editor->getTakeOverFrame();
    EXPECT_EQ (device.getTitle(), "Device");
    EXPECT_EQ (takeOver.getTitle(), "Take-Over Batch");
    EXPECT_EQ (editor->getStatus().getComponent().getParentComponent(), &device);
    EXPECT_EQ (editor->getTakeOverTriggers().getComponent().getParentComponent(), &takeOver);

    editor->setSize (480, 400);
    // The content sits 20 in from the left and right and 15 from the top and bottom. The 310 by 60
    // device frame leaves 270 by 30, the 170 by 60 take-over frame 130 by 30.
    EXPECT_EQ (editor->getStatus().getComponent().getBounds(), juce::Rectangle<int> (20, 15, 310 - 40, 60 - 30));
    EXPECT_EQ (editor->getTakeOverTriggers().getComponent().getBounds(), juce::Rectangle<int> (20, 15, 170 - 40, 60 - 30));

    // Called directly without switching the language, so the new title of the second frame comes
    // from this call alone.
    editor->languageChanged (*pelmora::Localisation::getInstance());
    EXPECT_EQ (device.getTitle(), "Device");
    EXPECT_EQ (takeOver.getTitle(), "Take-Over");
}

struct LayoutCase
{
    int width, height;
    juce::Rectangle<int> device, takeOver, generic;
};

// The device frame gets width * 31 / 48, rounded down, and the take-over frame the rest: 480 gives
// 310 and 170, 1000 gives 645 (from 645.8) and 355, 47 gives 30 and 17. The generic editor gets
// the height below 60, which is 1 for a height of 61 and 0 for 60.
const LayoutCase layoutCases[] = {
    { 480, 400, { 0, 0, 310, 60 }, { 310, 0, 170, 60 }, { 0, 60, 480, 340 } },
    { 1000, 61, { 0, 0, 645, 60 }, { 645, 0, 355, 60 }, { 0, 60, 1000, 1 } },
    { 47, 60, { 0, 0, 30, 60 }, { 30, 0, 17, 60 }, { 0, 60, 47, 0 } },
};

TEST_F (MidiControllerMappingEditorTest, TheRowIsSixtyHighWithTheDeviceFrameAtThirtyOneFortyEighths)
{
    editFor (deck);
    for (const auto& c : layoutCases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor->setSize (c.width, c.height);
        EXPECT_EQ (editor->getDeviceFrame().getBounds(), c.device);
        EXPECT_EQ (editor->getTakeOverFrame().getBounds(), c.takeOver);
        EXPECT_EQ (editor->getGenericEditor().getBounds(), c.generic);
    }
}

TEST_F (MidiControllerMappingEditorTest, AnEditorThatGoesLeavesNoConnectionOnTheMapping)
{
    const std::vector<mapping::ChipPin*> pins = { deck->getPlugStatePin(), deck->getHiResPin(), deck->getEnablingInputPin(),
                                                  deck->getOutputEnablingPin() };
    // Whole connection lists are kept, so the comparison after the editor has gone finds an extra
    // wire as well as a missing one.
    std::vector<std::vector<mapping::ChipPin*>> before;
    for (auto* pin : pins)
        before.push_back (pin->getConnections());

    editFor (deck);
    // Taken while the editor lives, to ask afterwards whether the mapping still lists this pin;
    // the check before the removal proves that the wire was there.
    auto* plugged = editor->getStatus().getPluggedPin();
    EXPECT_TRUE (deck->getPlugStatePin()->isConnectedTo (plugged));
    editor = nullptr;

    EXPECT_FALSE (deck->getPlugStatePin()->isConnectedTo (plugged));
    for (size_t i = 0; i < pins.size(); ++i)
        EXPECT_EQ (pins[i]->getConnections(), before[i]) << i;
    // Neither the pin nor the mapping calls a listener that has gone.
    deck->getHiResPin()->setValue (true);
    // A change of controller and an unplugged device are further ways for the mapping to report to
    // an editor; the last check confirms that the unplugging reached it.
    deck->setController (builtInController ("on"));
    devices.unplugInput ("Deck IN");
    poll();
    EXPECT_FALSE (deck->isPlugged());
}
} // namespace mapping_editor_tests
} // namespace midi_mapping_testing
