/*
 * Checks the gate and switch chips, which decide whether a value passes and by which pin. The
 * routing suite drives one chip through a list of pin sets and, after each set, compares the
 * messages that came out, so silence is tested as strictly as output. The pin suite builds
 * untouched chips and compares pin names and default texts. Both take factories from maker(), so a
 * test works on a chip of its own and state can't leak between cases.
 */
#include "mapping/chips/GateAndSwitch.h"
#include "mapping/chips/tests/PinDriveRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gate_switch_tests
{
using control::ControlCommandPin;
using mapping::Chip;
using pin_drive_rig::ChipRig;
using pin_drive_rig::passedCommand;

// Three different commands, so that a chip which passes the wrong stored command can't go
// unnoticed.
const juce::String commandA = "@ctl[0x3][0x1][][0x12] .= SetNormal(.[0.5])";
const juce::String commandB = "@ctl[0x3][0x2][][0x7] .= SetLogic(true)";
const juce::String commandC = "@ctl[0x4][0x1][][0x1] .= Trigger";

// One pin set and the messages it must cause. An empty passed list is a real expectation: the set
// has to stay silent.
struct Step
{
    const char* input;
    juce::String value;
    std::vector<std::string> passed;
};

// The steps run in order on a single chip, so a step's expected output depends on the ones before
// it.
struct RoutingCase
{
    const char* name;
    std::function<core::Ref<Chip>()> make;
    std::vector<Step> steps;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of a dump of the object's bytes.
void PrintTo (const RoutingCase& routingCase, std::ostream* os)
{
    *os << routingCase.name;
}

// Returns a factory and not a chip, because the case tables are built once while a test needs a
// new chip in its starting state. The Ref takes hold of the new object at once.
template <typename ChipClass>
std::function<core::Ref<Chip>()> maker()
{
    return [] { return core::Ref<Chip> (new ChipClass()); };
}

class GateAndSwitchRouting : public ::testing::TestWithParam<RoutingCase>
{
};

TEST_P (GateAndSwitchRouting, PassesExactlyWhatTheSelectorsLetThrough)
{
    ChipRig rig (GetParam().make());

    int index = 0;
    for (auto& step : GetParam().steps)
    {
        // A failed set ends the test here, since later steps would be judged against a chip in the
        // wrong state.
        ASSERT_TRUE (rig.set (step.input, step.value)) << "step " << index << ": " << step.input;
        // The messages are taken after every step, so what one step sent can't be counted for the
        // next.
        EXPECT_EQ (rig.takePassed(), step.passed) << "step " << index << ": " << step.input << " " << step.value;
        ++index;
    }
}

// Opening a gate through forward sends the value stored while it was closed, but forwardNoTraverse
// opens it silently; turning either off closes it, and clone sends the stored value even then.
// Switch and SwitchInv stay silent when the selector changes: inputOn 9 arrives while off is
// selected and isn't sent later. SyncedInputsSwitch waits for both a selector set and an input set
// since its last output, repeats counting once. It then sends the selected input, whichever one
// changed: with on selected, setting inputOff to commandC sends commandA again.
const std::vector<RoutingCase> routingCases {
    { "GateLogicValueOpensAndCloses",
      maker<mapping::Gate<mapping::LogicPin>>(),
      { { "incoming", "on", {} },
        { "forward", "on", { "outgoing=on" } },
        { "incoming", "off", { "outgoing=off" } },
        { "incoming", "off", { "outgoing=off" } },
        { "forward", "off", {} },
        { "incoming", "on", {} } } },
    { "GateIntegerValueOpensSilentlyThroughForwardNoTraverse",
      maker<mapping::Gate<mapping::IntPin>>(),
      { { "forwardNoTraverse", "on", {} },
        { "incoming", "5", { "outgoing=5" } },
        { "forwardNoTraverse", "on", {} },
        { "forwardNoTraverse", "off", {} },
        { "incoming", "6", {} },
        { "forward", "on", { "outgoing=6" } },
        { "forwardNoTraverse", "off", {} },
        { "incoming", "7", {} } } },
    { "GateDoubleValueClonesWhileClosed",
      maker<mapping::Gate<mapping::DoublePin>>(),
      { { "incoming", "2.5", {} },
        { "clone", "fire", { "outgoing=2.5" } },
        { "clone", "fire", { "outgoing=2.5" } },
        { "forward", "on", { "outgoing=2.5" } },
        { "clone", "fire", { "outgoing=2.5" } } } },
    { "GateCommandPassesCommands",
      maker<mapping::Gate<ControlCommandPin>>(),
      { { "incoming", commandA, {} },
        { "forward", "on", { passedCommand ("outgoing", commandA) } },
        { "incoming", commandB, { passedCommand ("outgoing", commandB) } },
        { "forward", "off", {} },
        { "incoming", commandC, {} },
        { "clone", "fire", { passedCommand ("outgoing", commandC) } } } },
    { "SwitchIntegerNeverResendsOnSelectorChange",
      maker<mapping::Switch<mapping::IntPin>>(),
      { { "on", "on", {} },
        { "inputOff", "3", {} },
        { "inputOn", "4", { "output=4" } },
        { "on", "off", {} },
        { "inputOff", "3", { "output=3" } },
        { "inputOn", "9", {} },
        { "on", "on", {} } } },
    { "SwitchLogicStartsOn",
      maker<mapping::Switch<mapping::LogicPin>>(),
      { { "inputOff", "on", {} },
        { "inputOn", "on", { "output=on" } } } },
    { "SwitchTriggerFiresOnlyTheSelectedInput",
      maker<mapping::Switch<mapping::TriggerPin>>(),
      { { "inputOn", "fire", { "output=fired" } },
        { "inputOff", "fire", {} },
        { "on", "off", {} },
        { "inputOn", "fire", {} },
        { "inputOff", "fire", { "output=fired" } } } },
    { "SwitchCommandSelectsCommands",
      maker<mapping::Switch<ControlCommandPin>>(),
      { { "inputOn", commandA, { passedCommand ("output", commandA) } },
        { "on", "off", {} },
        { "inputOff", commandB, { passedCommand ("output", commandB) } } } },
    { "SwitchInvLogicSendsToTheSelectedOutput",
      maker<mapping::SwitchInv<mapping::LogicPin>>(),
      { { "on", "off", {} },
        { "input", "on", { "outputOff=on" } },
        { "on", "on", {} },
        { "input", "on", { "outputOn=on" } } } },
    { "SwitchInvTriggerStartsOn",
      maker<mapping::SwitchInv<mapping::TriggerPin>>(),
      { { "input", "fire", { "outputOn=fired" } },
        { "on", "off", {} },
        { "input", "fire", { "outputOff=fired" } } } },
    { "SyncedInputsSwitchEmitsAfterTheSelectorFollowsAnInput",
      maker<mapping::SyncedInputsSwitch<ControlCommandPin>>(),
      { { "inputOn", commandA, {} },
        { "on", "on", { passedCommand ("output", commandA) } },
        { "on", "on", {} } } },
    { "SyncedInputsSwitchCountsRepeatedSelectorsOnce",
      maker<mapping::SyncedInputsSwitch<ControlCommandPin>>(),
      { { "on", "off", {} },
        { "on", "off", {} },
        { "inputOff", commandB, { passedCommand ("output", commandB) } },
        { "inputOff", commandC, {} } } },
    { "SyncedInputsSwitchSendsTheSelectedInputWhicheverChanged",
      maker<mapping::SyncedInputsSwitch<ControlCommandPin>>(),
      { { "inputOn", commandA, {} },
        { "inputOff", commandB, {} },
        { "on", "on", { passedCommand ("output", commandA) } },
        { "on", "on", {} },
        { "inputOff", commandC, { passedCommand ("output", commandA) } },
        { "on", "off", {} },
        { "inputOn", commandB, { passedCommand ("output", commandC) } } } },
};

// The case name becomes part of the test name, so it must be unique within the table and made of
// letters, digits and underscores, without spaces.
INSTANTIATE_TEST_SUITE_P (Chips, GateAndSwitchRouting, ::testing::ValuesIn (routingCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GateAndSwitchRouting, SwitchInvLeavesTheOtherOutputAsItWas)
{
    // The selector starts on, so the first set goes to outputOn. After the selector is turned off,
    // the second input goes to outputOff, and outputOn must keep the earlier on.
    ChipRig rig (new mapping::SwitchInv<mapping::LogicPin>());
    ASSERT_TRUE (rig.set ("input", "on"));
    ASSERT_TRUE (rig.set ("on", "off"));
    ASSERT_TRUE (rig.set ("input", "off"));

    // Reads the stored pin values, because an output that was left alone sends no message to look
    // for.
    EXPECT_EQ (mapping::pinText (*rig.getChip().getOutputPin ("outputOn")), "on");
    EXPECT_EQ (mapping::pinText (*rig.getChip().getOutputPin ("outputOff")), "off");
}

/** Pin names and default texts are a stored format: graph documents address them. */
struct PinLayout
{
    const char* name;
    std::function<core::Ref<Chip>()> make;
    // A map compares names together with default texts, so a missing, extra or renamed input fails
    // as well as a changed default.
    std::map<juce::String, juce::String> inputs;
    // Names only, in the order in which getOutputPins() yields them; for SwitchInv that puts
    // outputOff before outputOn.
    std::vector<juce::String> outputs;
};

// Gives failure messages the layout's name, as the overload for RoutingCase does.
void PrintTo (const PinLayout& layout, std::ostream* os)
{
    *os << layout.name;
}

class GateAndSwitchPins : public ::testing::TestWithParam<PinLayout>
{
};

TEST_P (GateAndSwitchPins, RegistersItsPinsWithTheirDefaults)
{
    // The chip is read without setting a pin first, so the texts below are those left by
    // construction.
    auto chip = GetParam().make();

    std::map<juce::String, juce::String> inputs;
    for (auto& [name, pin] : chip->getInputPins())
        inputs[name] = mapping::pinText (*pin);
    std::vector<juce::String> outputs;
    for (auto& [name, pin] : chip->getOutputPins())
        outputs.push_back (name);

    EXPECT_EQ (inputs, GetParam().inputs);
    EXPECT_EQ (outputs, GetParam().outputs);
}

// The selector starts on for the three chip kinds that use it. Both value inputs share one
// default, which depends on the pin class: 0 for numbers, off for logic, and empty text for
// commands and triggers.
const std::map<juce::String, juce::String> switchInputs (const juce::String& valueDefault)
{
    return { { "on", "on" }, { "inputOn", valueDefault }, { "inputOff", valueDefault } };
}

// Both opening pins start off, so a new gate is closed and holds back its first incoming value.
const std::map<juce::String, juce::String> gateInputs (const juce::String& valueDefault)
{
    return { { "clone", "" }, { "forward", "off" }, { "forwardNoTraverse", "off" }, { "incoming", valueDefault } };
}

// The inverse switch has one value input, and the selector chooses between two outputs instead.
const std::map<juce::String, juce::String> inverseInputs (const juce::String& valueDefault)
{
    return { { "on", "on" }, { "input", valueDefault } };
}

// Rows of the same chip template differ in the default passed to the helper, which must fit the
// pin class in the template argument.
INSTANTIATE_TEST_SUITE_P (
    Chips, GateAndSwitchPins,
    ::testing::Values (
        PinLayout { "GateCommand", maker<mapping::Gate<ControlCommandPin>>(), gateInputs (""), { "outgoing" } },
        PinLayout { "GateDoubleValue", maker<mapping::Gate<mapping::DoublePin>>(), gateInputs ("0"), { "outgoing" } },
        PinLayout { "GateIntegerValue", maker<mapping::Gate<mapping::IntPin>>(), gateInputs ("0"), { "outgoing" } },
        PinLayout { "GateLogicValue", maker<mapping::Gate<mapping::LogicPin>>(), gateInputs ("off"), { "outgoing" } },
        PinLayout { "SwitchCommand", maker<mapping::Switch<ControlCommandPin>>(), switchInputs (""), { "output" } },
        PinLayout { "SwitchInteger", maker<mapping::Switch<mapping::IntPin>>(), switchInputs ("0"), { "output" } },
        PinLayout { "SwitchLogic", maker<mapping::Switch<mapping::LogicPin>>(), switchInputs ("off"), { "output" } },
        PinLayout { "SwitchTrigger", maker<mapping::Switch<mapping::TriggerPin>>(), switchInputs (""), { "output" } },
        PinLayout { "SwitchInvLogic", maker<mapping::SwitchInv<mapping::LogicPin>>(), inverseInputs ("off"), { "outputOff", "outputOn" } },
        PinLayout { "SwitchInvTrigger", maker<mapping::SwitchInv<mapping::TriggerPin>>(), inverseInputs (""), { "outputOff", "outputOn" } },
        PinLayout { "SyncedInputsSwitchCommand", maker<mapping::SyncedInputsSwitch<ControlCommandPin>>(), switchInputs (""), { "output" } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace gate_switch_tests
