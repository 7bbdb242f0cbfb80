#include "mapping/chips/GateAndSwitch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gate_switch_tests
{
using control::ControlCommandPin;
using mapping::Chip;
using mapping::ChipPin;

const juce::String commandA = "@ctl[0x3][0x1][][0x12] .= SetNormal(.[0.5])";
const juce::String commandB = "@ctl[0x3][0x2][][0x7] .= SetLogic(true)";
const juce::String commandC = "@ctl[0x4][0x1][][0x1] .= Trigger";

/** The value a pin holds as the test writes it: the text form, "fired" for a
    trigger, the command text for a command pin. */
juce::String describe (const ChipPin& pin)
{
    if (dynamic_cast<const mapping::TriggerPin*> (&pin) != nullptr)
        return "fired";
    if (auto* command = dynamic_cast<const ControlCommandPin*> (&pin))
        return command->getCommand().toString();
    return mapping::pinText (pin);
}

/** An output pin of the same class as a chip's input, connected to it. */
core::Ref<ChipPin> makeSourceFor (ChipPin& input)
{
    core::Ref<ChipPin> source;
    if (dynamic_cast<mapping::TriggerPin*> (&input) != nullptr)
        source = new mapping::TriggerPin (nullptr);
    else if (dynamic_cast<mapping::LogicPin*> (&input) != nullptr)
        source = new mapping::LogicPin (nullptr);
    else if (dynamic_cast<mapping::IntPin*> (&input) != nullptr)
        source = new mapping::IntPin (nullptr);
    else if (dynamic_cast<mapping::DoublePin*> (&input) != nullptr)
        source = new mapping::DoublePin (nullptr);
    else if (dynamic_cast<ControlCommandPin*> (&input) != nullptr)
        source = new ControlCommandPin (nullptr);

    if (source != nullptr)
    {
        source->setOutput();
        source->connect (&input);
    }
    return source;
}

/** A chip driven as a circuit drives it: one upstream pin per input, every output
    recorded as "name=value" in the order the chip passes values. */
class ChipRig : private mapping::ChipPinListener
{
public:
    explicit ChipRig (core::Ref<Chip> chipToDrive) : chip (std::move (chipToDrive))
    {
        for (auto& [name, pin] : chip->getInputPins())
            sources[name] = makeSourceFor (*pin);
        for (auto& [name, pin] : chip->getOutputPins())
        {
            outputNames[pin] = name;
            pin->addListener (this);
        }
    }

    ~ChipRig() override
    {
        for (auto& [name, pin] : chip->getOutputPins())
            pin->removeListener (this);
    }

    /** Sets the upstream pin of an input from a text ("fire" for triggers). */
    bool set (const juce::String& input, const juce::String& value)
    {
        auto found = sources.find (input);
        if (found == sources.end() || found->second == nullptr)
            return false;

        if (auto* command = dynamic_cast<ControlCommandPin*> (found->second.get()))
        {
            control::ControlCommand parsed;
            if (! parsed.fromString (value))
                return false;
            command->setCommand (parsed, true);
            return true;
        }
        return found->second->setFromString (value, true);
    }

    std::vector<std::string> takePassed() { return std::exchange (passed, {}); }

    Chip& getChip() { return *chip; }

private:
    void pinChanged (ChipPin* pin) override { passed.push_back ((outputNames[pin] + "=" + describe (*pin)).toStdString()); }

    core::Ref<Chip> chip;
    std::map<juce::String, core::Ref<ChipPin>> sources;
    std::map<ChipPin*, juce::String> outputNames;
    std::vector<std::string> passed;
};

struct Step
{
    const char* input;
    juce::String value;
    std::vector<std::string> passed;
};

struct RoutingCase
{
    const char* name;
    std::function<core::Ref<Chip>()> make;
    std::vector<Step> steps;
};

void PrintTo (const RoutingCase& routingCase, std::ostream* os)
{
    *os << routingCase.name;
}

template <typename ChipClass>
std::function<core::Ref<Chip>()> maker()
{
    return [] { return core::Ref<Chip> (new ChipClass()); };
}

std::string passedText (const juce::String& output, const juce::String& commandText)
{
    control::ControlCommand command;
    command.fromString (commandText);
    return (output + "=" + command.toString()).toStdString();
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
        ASSERT_TRUE (rig.set (step.input, step.value)) << "step " << index << ": " << step.input;
        EXPECT_EQ (rig.takePassed(), step.passed) << "step " << index << ": " << step.input << " " << step.value;
        ++index;
    }
}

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
        { "forward", "on", { passedText ("outgoing", commandA) } },
        { "incoming", commandB, { passedText ("outgoing", commandB) } },
        { "forward", "off", {} },
        { "incoming", commandC, {} },
        { "clone", "fire", { passedText ("outgoing", commandC) } } } },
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
      { { "inputOn", commandA, { passedText ("output", commandA) } },
        { "on", "off", {} },
        { "inputOff", commandB, { passedText ("output", commandB) } } } },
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
        { "on", "on", { passedText ("output", commandA) } },
        { "on", "on", {} } } },
    { "SyncedInputsSwitchCountsRepeatedSelectorsOnce",
      maker<mapping::SyncedInputsSwitch<ControlCommandPin>>(),
      { { "on", "off", {} },
        { "on", "off", {} },
        { "inputOff", commandB, { passedText ("output", commandB) } },
        { "inputOff", commandC, {} } } },
    { "SyncedInputsSwitchSendsTheSelectedInputWhicheverChanged",
      maker<mapping::SyncedInputsSwitch<ControlCommandPin>>(),
      { { "inputOn", commandA, {} },
        { "inputOff", commandB, {} },
        { "on", "on", { passedText ("output", commandA) } },
        { "on", "on", {} },
        { "inputOff", commandC, { passedText ("output", commandA) } },
        { "on", "off", {} },
        { "inputOn", commandB, { passedText ("output", commandC) } } } },
};

INSTANTIATE_TEST_SUITE_P (Chips, GateAndSwitchRouting, ::testing::ValuesIn (routingCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GateAndSwitchRouting, SwitchInvLeavesTheOtherOutputAsItWas)
{
    ChipRig rig (new mapping::SwitchInv<mapping::LogicPin>());
    ASSERT_TRUE (rig.set ("input", "on"));
    ASSERT_TRUE (rig.set ("on", "off"));
    ASSERT_TRUE (rig.set ("input", "off"));

    EXPECT_EQ (mapping::pinText (*rig.getChip().getOutputPin ("outputOn")), "on");
    EXPECT_EQ (mapping::pinText (*rig.getChip().getOutputPin ("outputOff")), "off");
}

/** Pin names and default texts are a stored format: graph documents address them. */
struct PinLayout
{
    const char* name;
    std::function<core::Ref<Chip>()> make;
    std::map<juce::String, juce::String> inputs;
    std::vector<juce::String> outputs;
};

void PrintTo (const PinLayout& layout, std::ostream* os)
{
    *os << layout.name;
}

class GateAndSwitchPins : public ::testing::TestWithParam<PinLayout>
{
};

TEST_P (GateAndSwitchPins, RegistersItsPinsWithTheirDefaults)
{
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

const std::map<juce::String, juce::String> switchInputs (const juce::String& valueDefault)
{
    return { { "on", "on" }, { "inputOn", valueDefault }, { "inputOff", valueDefault } };
}

const std::map<juce::String, juce::String> gateInputs (const juce::String& valueDefault)
{
    return { { "clone", "" }, { "forward", "off" }, { "forwardNoTraverse", "off" }, { "incoming", valueDefault } };
}

const std::map<juce::String, juce::String> inverseInputs (const juce::String& valueDefault)
{
    return { { "on", "on" }, { "input", valueDefault } };
}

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
