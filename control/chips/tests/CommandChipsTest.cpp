#include "control/chips/ActionTrigger.h"
#include "control/chips/CommandSink.h"
#include "control/chips/CommandSource.h"
#include "control/chips/KeyboardEventSource.h"
#include "control/controllers/KeyboardEventPool.h"

#include "control/chips/tests/ActionChipsTestSupport.h"
#include "control/events/tests/StandInKeyboard.h"

#include <gtest/gtest.h>

namespace control
{
namespace command_chips_tests
{
using A = ControlAction;
using V = ControlValue;
using control_testing::RecordingSink;
using control_testing::someTarget;
using juce::KeyPress;
using juce::ModifierKeys;

const ControlCommand setHalf (someTarget, A (A::SetNormal, V::normal (0.5)));

/** Records the values a logic pin propagates. */
struct LogicRecorder : mapping::ChipPinListener
{
    // The cast is unchecked, so this recorder may only listen to logic pins.
    void pinChanged (mapping::ChipPin* pin) override { values.push_back (static_cast<mapping::LogicPin*> (pin)->getValue()); }
    std::vector<bool> values;
};

TEST (ControlCommandPin, HoldsTheDefaultCommandAndHasNoText)
{
    ControlCommandPin pin (nullptr);
    EXPECT_EQ (pin.getCommand(), ControlCommand());
    EXPECT_TRUE (pin.getCommand().isSoftware());
    // A command cannot travel through this pin as text: reading is refused and leaves the default
    // command in place, and writing reports false.
    EXPECT_FALSE (pin.setFromString ("@ctl[0x3][0x1][][0x12] .= Trigger", true));
    EXPECT_EQ (pin.getCommand(), ControlCommand());
    juce::String text;
    EXPECT_FALSE (pin.toString (text));
    EXPECT_EQ (pin.defaultString(), "");

    mapping::LogicPin logic (nullptr);
    EXPECT_FALSE (pin.canConnect (logic));
    EXPECT_FALSE (pin.copyFrom (logic));
}

TEST (CommandSource, EmitsItsPrototypeWhenItIsSetWithPropagation)
{
    core::Ref<CommandSource> source (new CommandSource());
    RecordingSink sink;
    ASSERT_TRUE (source->getOutputPin ("output")->connect (sink.input()));
    ASSERT_NE (dynamic_cast<ControlCommandPin*> (source->getInputPin ("prototype")), nullptr);
    EXPECT_EQ (mapping::pinText (*source->getInputPin ("prototype")), "");

    // Without propagation the prototype is stored but nothing reaches the connected sink.
    source->setPrototype (setHalf, false);
    EXPECT_TRUE (sink.commands.empty());
    EXPECT_EQ (source->getPrototype(), setHalf);

    // Equality of commands does not look at the software flag: this copy still equals setHalf
    // after the flag is cleared. The flag therefore needs its own check below, or losing it on the
    // way would go unnoticed.
    auto hardware = setHalf;
    hardware.setSoftware (false);
    source->setPrototype (hardware, true);
    ASSERT_EQ (sink.commands.size(), 1u);
    EXPECT_EQ (sink.commands[0], setHalf);
    EXPECT_FALSE (sink.commands[0].isSoftware()) << "the whole command is copied";
}

TEST (ActionOutput, IsACommandSource)
{
    core::Ref<ActionOutput> output (new ActionOutput());
    RecordingSink sink;
    ASSERT_TRUE (output->getOutput()->connect (sink.input()));
    output->setPrototype (setHalf, true);
    ASSERT_EQ (sink.commands.size(), 1u);
    EXPECT_EQ (sink.commands[0], setHalf);
}

TEST (CommandSink, HandsArrivingCommandsToItsCallbackWithItsUserData)
{
    RecordingSink recording;
    auto& sink = *recording.sink;
    EXPECT_EQ (sink.getInputPins().size(), 2u);
    EXPECT_TRUE (sink.getOutputPins().empty());

    sink.getInput()->setCommand (setHalf, true);
    ASSERT_EQ (recording.commands.size(), 1u);
    EXPECT_EQ (recording.commands[0], setHalf);

    // The count staying at 1 shows that the second command was dropped and not queued.
    sink.clearCallback();
    sink.getInput()->setCommand (setHalf, true);
    EXPECT_EQ (recording.commands.size(), 1u) << "without a callback the command is dropped";
}

TEST (CommandSink, ANewPrototypeIsKeptAndSendsNothing)
{
    RecordingSink recording;
    recording.sink->getInput()->setCommand (setHalf, true);
    ASSERT_EQ (recording.commands.size(), 1u);

    // Differs from setHalf in both address and action. Had the sink sent anything on the change of
    // prototype, the count would rise from 1 to 2.
    const ControlCommand otherTarget (ControlAddress (ApplicationCommandId (0x2001)), A (A::Trigger));
    recording.sink->setPrototype (otherTarget);
    EXPECT_EQ (recording.sink->getPrototype(), otherTarget);
    EXPECT_EQ (recording.commands.size(), 1u) << "the last command, for the old target, is not sent again";
}

class KeyboardEventSourceTest : public ::testing::Test
{
protected:
    // The listener is passed as a plain pointer. The destructor body detaches it while both
    // members are still alive; recorder is declared after source and so is destroyed before it.
    KeyboardEventSourceTest() { source->getOutput()->addListener (&recorder); }
    ~KeyboardEventSourceTest() override { source->getOutput()->removeListener (&recorder); }

    control_testing::StandInKeyboard keyboard;
    core::Ref<KeyboardEventSource> source { new KeyboardEventSource() };
    LogicRecorder recorder;
};

TEST_F (KeyboardEventSourceTest, RegistersItsPins)
{
    EXPECT_NE (dynamic_cast<KeyboardEventPin*> (source->getInputPin ("input")), nullptr);
    EXPECT_NE (dynamic_cast<KeyboardEventPin*> (source->getInputPin ("prototype")), nullptr);
    EXPECT_NE (dynamic_cast<mapping::LogicPin*> (source->getOutputPin ("output")), nullptr);
    EXPECT_EQ (mapping::pinText (*source->getInputPin ("prototype")), "");
}

TEST_F (KeyboardEventSourceTest, ShiftSReadsOffWhileOnlySIsHeldAndOnWithShift)
{
    const KeyboardEvent shiftS (KeyPress ('S', ModifierKeys::shiftModifier, 0));

    // The same event is pushed three times, so only the keyboard state can change the result: S
    // alone gives false, S with shift gives true, and S released gives false again.
    keyboard.hold ('S');
    source->pushInputEvent (shiftS);
    keyboard.hold ('S', ModifierKeys::shiftModifier);
    source->pushInputEvent (shiftS);
    keyboard.let ('S');
    source->pushInputEvent (shiftS);

    EXPECT_EQ (recorder.values, (std::vector<bool> { false, true, false }));
    EXPECT_EQ (source->getInputEvent(), shiftS);
}

TEST_F (KeyboardEventSourceTest, ThePrototypeIsBoundSilently)
{
    // Q is already down when the prototype is bound, so a binding that evaluated the keyboard
    // would record a value here.
    keyboard.hold ('Q');
    source->setPrototypeEvent (KeyboardEvent (KeyPress ('Q')));
    EXPECT_TRUE (recorder.values.empty());
    EXPECT_EQ (source->getPrototypeEvent().getKey(), 'Q');
    EXPECT_TRUE (source->getInputEvent().isEmpty());
}

/** The road of a key press: pool, event source, a logic action trigger, sink. */
TEST (KeyboardCircuit, AKeyPressAndItsReleaseSendOnThenOff)
{
    control_testing::StandInKeyboard keyboard;
    KeyboardEventPool pool;
    core::Ref<KeyboardEventSource> event (new KeyboardEventSource());
    core::Ref<LogicActionTrigger> action (new LogicActionTrigger());
    RecordingSink command;

    ASSERT_TRUE (pool.getOutputPin()->connect (event->getInputPin ("input")));
    ASSERT_TRUE (event->getOutputPin ("output")->connect (action->getInputPin ("logic")));
    ASSERT_TRUE (action->getOutputPin ("output")->connect (command.input()));
    // The prototype carries false, yet the first command expected below carries true: the trigger
    // takes address and kind from the prototype and the value from its logic pin.
    const ControlCommand target (someTarget, A (A::SetLogic, V::logic (false)));
    action->setPrototype (target, false);
    command.sink->setPrototype (target);

    // The keyboard state has to change before each pool call. The release call names no key, so
    // what went up can only be found from that state.
    keyboard.hold ('P');
    EXPECT_TRUE (pool.keyPressed (KeyPress ('p'), nullptr));
    keyboard.let ('P');
    EXPECT_TRUE (pool.keyStateChanged (false, nullptr));

    ASSERT_EQ (command.commands.size(), 2u);
    EXPECT_EQ (command.commands[0], ControlCommand (someTarget, A (A::SetLogic, V::logic (true))));
    EXPECT_EQ (command.commands[1], ControlCommand (someTarget, A (A::SetLogic, V::logic (false))));
}
} // namespace command_chips_tests
} // namespace control
