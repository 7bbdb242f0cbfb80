/*
 * Checks the status row and the take-over row without a window: their pins, their layout, and the
 * traffic between a button, its pin and the controller mapping. Most tests build an EditorWiring
 * over a mapping of the shared fixture, trigger a click, flush the posted messages, and then
 * compare the button with the pins on both sides. Others change the device or the mapping and
 * check that the row follows. Where MIDI is played, the commands collected by takeSent show
 * whether a switch really had its effect.
 */
#include "midi/devices/tests/ControllerRowsTestSupport.h"

#include <thread>

namespace midi_mapping_testing
{
namespace controller_status_tests
{
using midi::MidiControllerStatus;
using midi::MidiControllerTakeOverTriggers;

/** Counts the changes a pin propagates. */
struct PinCounter final : mapping::ChipPinListener
{
    void pinChanged (mapping::ChipPin*) override { ++count; }
    int count = 0;
};

juce::Rectangle<int> boundsOf (const juce::Component& component) { return component.getBounds(); }

//==============================================================================
TEST (MidiControllerRowsLayoutTest, ThePinsAndWidgetsOfBothRows)
{
    core::Ref<MidiControllerStatus> status (new MidiControllerStatus());
    EXPECT_EQ (status->getInputPin ("plugged"), status->getPluggedPin());
    EXPECT_EQ (status->getInputPin ("hiResPinFeedback"), status->getHiResFeedbackPin());
    EXPECT_EQ (status->getOutputPin ("enableMidiIn"), status->getEnableMidiInPin());
    EXPECT_EQ (status->getOutputPin ("enableMidiOut"), status->getEnableMidiOutPin());
    EXPECT_EQ (status->getOutputPin ("enableHiResMidi"), status->getEnableHiResMidiPin());
    // The two inputs and three outputs named above are all there is; a pin added to the row must
    // be added here too.
    EXPECT_EQ (status->getInputPins().size() + status->getOutputPins().size(), 5u);
    EXPECT_EQ (status->getPlugStateLabel().getName(), "plugState");
    // Nothing has driven the plugged pin yet, so this is the row's starting text.
    EXPECT_EQ (status->getPlugStateLabel().getText(), "Offline");

    status->getComponent().setSize (450, 30);
    // The table holds the widgets from left to right. The label's getter returns a const
    // reference, hence the cast; the label is only read.
    const std::pair<juce::Component*, juce::String> row[] = { { &status->getMidiInButton(), "MIDI IN" },
                                                              { &status->getMidiOutButton(), "MIDI OUT" },
                                                              { &status->getHiResButton(), "14 BITS" },
                                                              { const_cast<juce::Label*> (&status->getPlugStateLabel()), "Offline" } };
    for (int i = 0; i < 4; ++i)
    {
        // The cells are a fixed 100 wide, at 0, 100, 200 and 300. With the row at 450, the last 50
        // stay empty instead of stretching a widget.
        EXPECT_EQ (boundsOf (*row[i].first), juce::Rectangle<int> (100 * i, 0, 100, 30)) << row[i].second;
        EXPECT_EQ (row[i].first->getParentComponent(), &status->getComponent());
        // The label is no button, so the cast gives null for it; its text was checked above.
        if (auto* button = dynamic_cast<juce::Button*> (row[i].first))
        {
            EXPECT_EQ (button->getButtonText(), row[i].second);
        }
    }

    core::Ref<MidiControllerTakeOverTriggers> triggers (new MidiControllerTakeOverTriggers());
    EXPECT_NE (dynamic_cast<mapping::TriggerPin*> (triggers->getOutputPin ("allTakeOver")), nullptr);
    EXPECT_EQ (triggers->getOutputPin ("allTakeOver"), triggers->getAllTakeOverPin());
    EXPECT_EQ (triggers->getOutputPin ("noTakeOver"), triggers->getNoTakeOverPin());
    EXPECT_TRUE (triggers->getInputPins().empty());
    EXPECT_EQ (triggers->getAllButton().getButtonText(), "ALL");
    EXPECT_EQ (triggers->getNoneButton().getButtonText(), "NONE");
    // The odd width shows the rounding: 301 / 2 is 150, so NONE covers 150 to 300 and one column
    // stays free. The height loses 5 above and 5 below, so 30 leaves buttons of 20.
    for (const auto& [width, height] : { std::pair { 200, 40 }, std::pair { 301, 30 } })
    {
        triggers->getComponent().setSize (width, height);
        EXPECT_EQ (boundsOf (triggers->getAllButton()), juce::Rectangle<int> (0, 5, width / 2, height - 10));
        EXPECT_EQ (boundsOf (triggers->getNoneButton()), juce::Rectangle<int> (width / 2, 5, width / 2, height - 10));
    }
}

//==============================================================================
using MidiControllerStatusTest = ControllerRowsTest;

TEST_F (MidiControllerStatusTest, UnpluggingShowsOfflineInRedAndDisablesTheSwitchesAndPluggingBackEnablesThem)
{
    for (const bool builtIn : { false, true })
    {
        // The controller is replaced before the wiring is made, because the row is expected to
        // know from the start whether it is built in.
        if (builtIn)
            deck->setController (builtInController ("off"));
        EditorWiring wiring (*deck);
        auto& status = *wiring.status;
        ASSERT_EQ (status.isBuiltIn(), builtIn);
        // The 14 BITS button has a flag of its own: with a built-in controller it stays disabled
        // even while the device is online, when the other two are enabled.
        const auto shows = [&] (const char* text, juce::Colour colour, bool switches, bool hiRes) {
            EXPECT_EQ (status.getPlugStateLabel().getText(), text) << builtIn;
            EXPECT_EQ (status.getPlugStateLabel().findColour (juce::Label::textColourId), colour) << builtIn;
            EXPECT_EQ (status.getMidiInButton().isEnabled(), switches) << builtIn;
            EXPECT_EQ (status.getMidiOutButton().isEnabled(), switches) << builtIn;
            EXPECT_EQ (status.getHiResButton().isEnabled(), hiRes) << builtIn;
        };
        shows ("Online", juce::Colour (0, 128, 0), true, ! builtIn);

        devices.unplugInput ("Deck IN");
        // The unplugging is looked at only after a poll; the assertion on the deck then separates
        // a missed device change from a row that failed to follow it.
        poll();
        ASSERT_FALSE (deck->isPlugged());
        shows ("Offline", juce::Colour (255, 0, 0), false, false);

        devices.plugInput ("Deck IN");
        poll();
        ASSERT_TRUE (deck->isPlugged());
        shows ("Online", juce::Colour (0, 128, 0), true, ! builtIn);
    }
}

TEST_F (MidiControllerStatusTest, EachClickSetsItsPinAndTheControllerFollows)
{
    EditorWiring wiring (*deck);
    auto& status = *wiring.status;
    struct Case
    {
        const char* name;
        juce::Button& button;
        mapping::LogicPin* statusPin;
        mapping::LogicPin* controllerPin;
        bool startsOn;
    } cases[] = { { "MIDI IN", status.getMidiInButton(), status.getEnableMidiInPin(), deck->getEnablingInputPin(), true },
                  { "MIDI OUT", status.getMidiOutButton(), status.getEnableMidiOutPin(), deck->getOutputEnablingPin(), true },
                  { "14 BITS", status.getHiResButton(), status.getEnableHiResMidiPin(), deck->getHiResPin(), false } };
    for (auto& c : cases)
    {
        ASSERT_EQ (c.button.getToggleState(), c.startsOn) << c.name << ": as the mapping was";
        // Each button is first switched away from its starting state and then back, so MIDI IN
        // goes off and on while 14 BITS goes on and off. Every case leaves the deck as it found
        // it.
        for (const bool on : { ! c.startsOn, c.startsOn })
        {
            // JUCE posts the click of triggerClick as a message, so nothing has happened until the
            // flush below has run.
            c.button.triggerClick();
            ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
            EXPECT_EQ (c.button.getToggleState(), on) << c.name;
            EXPECT_EQ (c.statusPin->getValue(), on) << c.name;
            EXPECT_EQ (c.controllerPin->getValue(), on) << c.name;
        }
    }
}

TEST_F (MidiControllerStatusTest, TheSwitchesStopTheEventsAndTheOutputAndPairTheFourteenBitHalves)
{
    EditorWiring wiring (*deck);
    auto& status = *wiring.status;
    deck->getMidiInputMappings().addMapping (mappingOf (faderA, { controller (1, 7, 0) }), instanceOf ("Test Fader"), -1);
    // The assertion inside the lambda ends only the lambda, not the test that calls it.
    const auto click = [] (juce::Button& button) {
        button.triggerClick();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    };

    // This first event proves that the mapping works while MIDI IN is on; without it, the silence
    // after the click could have another cause.
    ASSERT_TRUE (devices.play ("Deck IN", cc (7, 64)));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 64)));
    click (status.getMidiInButton());
    ASSERT_FALSE (status.getMidiInButton().getToggleState());
    // The result of play is not checked here: what counts is that no command comes out.
    devices.play ("Deck IN", cc (7, 20));
    EXPECT_TRUE (takeSent().isEmpty()) << "the queue drops what comes while MIDI IN is off";
    click (status.getMidiInButton());

    ASSERT_TRUE (deck->hasOpenOutput());
    click (status.getMidiOutButton());
    // The switch closes the port itself, and switching it on opens the port again, so the state of
    // the output is checked and not just the pin.
    EXPECT_FALSE (deck->hasOpenOutput());
    click (status.getMidiOutButton());
    EXPECT_TRUE (deck->hasOpenOutput());
    EXPECT_TRUE (status.getMidiOutButton().getToggleState()) << "the output is there: the switch stays on";

    click (status.getHiResButton());
    ASSERT_TRUE (devices.play ("Deck IN", cc (7, 64)));
    // In MIDI, controllers 32 to 63 carry the low halves of 0 to 31, so 39 belongs to 7 (7 + 32).
    // High half 64 and low half 32 make 64 * 128 + 32 = 8224 out of 16383, about 0.502.
    ASSERT_TRUE (devices.play ("Deck IN", cc (39, 32)));
    control::ControlCommand paired (faderA);
    // The division is done in float and widened afterwards. The commands are compared as text, so
    // dividing in double could give different digits.
    paired.setAction (control::ControlAction (control::ControlAction::SetNormal,
                                              ControlValue::normal ((double) ((float) (64 * 128 + 32) / 16383.0f))));
    const auto sentNow = takeSent();
    // Only the last command is compared, since the high half may already have sent one before its
    // low half arrived.
    ASSERT_FALSE (sentNow.isEmpty());
    EXPECT_EQ (sentNow[sentNow.size() - 1], paired.toString());
}

TEST_F (MidiControllerStatusTest, ASwitchStaysOnOnlyWhileItsSideOfTheDeviceExists)
{
    // Each case gives the device, whether it is unplugged first, and which switches are still on
    // afterwards. Keys IN has an input but no output, so it loses only MIDI OUT; an unplugged Deck
    // IN loses both.
    const struct
    {
        const char* name;
        const char* device;
        bool unplugged;
        bool inAfter, outAfter;
    } cases[] = { { "input and output", "Deck IN", false, true, true },
                  { "no output", "Keys IN", false, true, false },
                  { "unplugged", "Deck IN", true, false, false },
                  { "no device name", "", false, true, true } };
    for (const auto& c : cases)
    {
        if (c.unplugged)
        {
            // The device goes away before the row is wired, so the row meets it already missing
            // instead of seeing it leave.
            devices.unplugInput (c.device);
            poll();
        }
        const auto mapping = juce::String (c.device).isEmpty() ? deck : setup().findControllerMapping (c.device);
        EditorWiring wiring (*mapping);
        auto& status = *wiring.status;
        // The name comes before the states: the check that turns a switch off happens when the
        // states are given, and it concerns the named device.
        status.setDeviceName (c.device);
        status.setStates (true, true, false, false);
        EXPECT_EQ (status.getMidiInButton().getToggleState(), c.inAfter) << c.name;
        EXPECT_EQ (status.getMidiOutButton().getToggleState(), c.outAfter) << c.name;
        if (juce::String (c.device).isNotEmpty())
        {
            EXPECT_EQ (mapping->getEnablingInputPin()->getValue(), c.inAfter) << c.name << ": turned off through the pin";
            EXPECT_EQ (mapping->getOutputEnablingPin()->getValue(), c.outAfter) << c.name;
        }
        if (c.unplugged)
        {
            // The device is plugged in again so that the next pass does not start with it missing.
            devices.plugInput (c.device);
            poll();
        }
    }
}

TEST_F (MidiControllerStatusTest, TurningMidiOutOnForADeviceWithoutOutputTurnsItselfOff)
{
    EditorWiring wiring (*keys);
    auto& status = *wiring.status;
    ASSERT_FALSE (status.getMidiOutButton().getToggleState()) << "turned off when the states were given";
    PinCounter pushed;
    // The listener is added after the wiring, so the switching off that happened when the states
    // were given is not counted.
    status.getEnableMidiOutPin()->addListener (&pushed);

    status.getMidiOutButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_FALSE (status.getMidiOutButton().getToggleState());
    EXPECT_FALSE (status.getEnableMidiOutPin()->getValue());
    EXPECT_FALSE (keys->getOutputEnablingPin()->getValue());
    // The final state alone would look the same if the click had been ignored. The count of two
    // shows that the pin went on and was then taken back.
    EXPECT_EQ (pushed.count, 2) << "on with the click, off again with the check";
    EXPECT_TRUE (status.getMidiInButton().getToggleState()) << "its input is there";
    // The counter is a local that dies before the wiring, so the pin must not keep a pointer to
    // it.
    status.getEnableMidiOutPin()->removeListener (&pushed);
}

TEST_F (MidiControllerStatusTest, FourteenBitsShowsTheQueuesStateWithoutPushingItBack)
{
    EditorWiring wiring (*deck);
    auto& status = *wiring.status;
    PinCounter pushed;
    // This pin carries the row's own requests to the controller. A count that stays at zero shows
    // that a state coming in through the feedback pin is displayed but not sent back, which could
    // otherwise loop between the two.
    status.getEnableHiResMidiPin()->addListener (&pushed);
    // The wiring is made once, before the loop, so each new controller has to reach an existing
    // row. Ending with "on" makes the setValue (false) below a real change.
    for (const auto* hiRes : { "on", "off", "on" })
    {
        deck->setController (builtInController (hiRes));
        EXPECT_EQ (status.getHiResButton().getToggleState(), juce::String (hiRes) == "on") << hiRes;
    }
    deck->getHiResPin()->setValue (false);
    EXPECT_FALSE (status.getHiResButton().getToggleState());
    EXPECT_EQ (pushed.count, 0);
    status.getEnableHiResMidiPin()->removeListener (&pushed);
}

TEST_F (MidiControllerStatusTest, APlugChangeOnAnotherThreadReachesTheLabelOnlyThroughTheMessageLoop)
{
    core::Ref<MidiControllerStatus> status (new MidiControllerStatus());
    // A bare pin takes the place of the deck here, so the test alone decides on which thread the
    // value changes.
    mapping::LogicPin source (nullptr);
    source.setOutput();
    ASSERT_TRUE (source.connect (status->getPluggedPin()));
    for (const bool plugged : { true, false, true })
    {
        std::thread deviceThread ([&] {
            // The value flips 50 times, ending with false at i = 49, before the final one is set.
            // The label has to end up with that last value, however many changes were queued.
            for (int i = 0; i < 50; ++i)
                source.setValue (i % 2 == 0);
            source.setValue (plugged);
        });
        // The thread is joined before the label is read, and this thread has not run its messages
        // yet, so the text must still be the previous one.
        deviceThread.join();
        const juce::String before = status->getPlugStateLabel().getText();
        // Each pass wants the opposite of the one before: the label starts Offline, is Online
        // after the first pass and Offline after the second. The old text is therefore always
        // different from the new one.
        EXPECT_EQ (before, plugged ? "Offline" : "Online") << "the widgets wait for the message thread";
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        EXPECT_EQ (status->getPlugStateLabel().getText(), plugged ? "Online" : "Offline");
        EXPECT_EQ (status->getMidiInButton().isEnabled(), plugged);
    }
    // The source is declared after the row and so is destroyed first; the connection is undone
    // while both pins exist.
    source.disconnect (status->getPluggedPin());
}

//==============================================================================
using MidiControllerTakeOverTriggersTest = ControllerRowsTest;

TEST_F (MidiControllerTakeOverTriggersTest, AllAndNoneSwitchEveryDirectFaderMappingOfTheController)
{
    EditorWiring wiring (*deck);
    auto& triggers = *wiring.triggers;
    ASSERT_FALSE (triggers.isLocked());
    auto& inputs = deck->getMidiInputMappings();
    inputs.addMapping (mappingOf (faderA, { controller (1, 1, 0) }), instanceOf ("Direct Fader/Knob"), -1);
    inputs.addMapping (mappingOf (faderB, { controller (1, 2, 0) }), instanceOf ("Direct Fader/Knob"), -1);
    // This mapping is no direct fader and serves as the control: its command must stay the same
    // whichever button is clicked.
    inputs.addMapping (mappingOf (late, { controller (1, 3, 0) }), instanceOf ("Test Fader"), -1);

    const struct
    {
        juce::Button& button;
        // The action that the two direct fader mappings must send after the click. ALL comes
        // first, so NONE has a take-over to undo; the other way round, NONE could pass without
        // doing anything.
        int32_t kind;
    } cases[] = { { triggers.getAllButton(), control::ControlAction::SetNormalTakeOver },
                  { triggers.getNoneButton(), control::ControlAction::SetNormal } };
    for (const auto& c : cases)
    {
        c.button.triggerClick();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        for (const int number : { 1, 2, 3 })
            ASSERT_TRUE (devices.play ("Deck IN", cc (number, 127)));
        // The commands are expected in the order the controllers are played, 1, 2, 3, with one
        // command for each.
        EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 127, c.kind), normalCommand (faderB, 127, c.kind),
                                                  normalCommand (late, 127)))
            << c.button.getButtonText();
    }
}

TEST_F (MidiControllerTakeOverTriggersTest, ALockedRowDisablesBothButtonsAndTheirClicksDoNothing)
{
    // The built-in controller has to be in place before the wiring is made, since the editor locks
    // the row according to it.
    deck->setController (builtInController ("off"));
    EditorWiring wiring (*deck);
    auto& triggers = *wiring.triggers;
    ASSERT_TRUE (triggers.isLocked()) << "the editor locks a built-in controller";
    deck->getMidiInputMappings().addMapping (mappingOf (faderA, { controller (1, 1, 0) }), instanceOf ("Direct Fader/Knob"), -1);
    // One counter listens to both take-over pins of the deck, so a click on either button that got
    // through would raise it.
    PinCounter fired;
    for (auto* pin : { deck->getAllTakeOverPin(), deck->getNoTakeOverPin() })
        pin->addListener (&fired);

    for (auto* button : { &triggers.getAllButton(), &triggers.getNoneButton() })
    {
        EXPECT_FALSE (button->isEnabled());
        button->triggerClick();
    }
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (fired.count, 0);
    // The mapping still sends its plain command, which shows that the clicks changed nothing in
    // the mapping either.
    ASSERT_TRUE (devices.play ("Deck IN", cc (1, 127)));
    EXPECT_EQ (takeSent(), juce::StringArray (normalCommand (faderA, 127)));

    triggers.setLocked (false);
    EXPECT_TRUE (triggers.getAllButton().isEnabled());
    EXPECT_TRUE (triggers.getNoneButton().isEnabled());
    // The same button now fires exactly once. This proves that the counter was connected, and that
    // the zero above came from the lock.
    triggers.getAllButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (fired.count, 1);
    for (auto* pin : { deck->getAllTakeOverPin(), deck->getNoTakeOverPin() })
        pin->removeListener (&fired);
}
} // namespace controller_status_tests
} // namespace midi_mapping_testing
