/*
 * Checks the pins of the test chip, the way it copies its inputs to its outputs, and the text form
 * of the eight-item pin class. The copying tests drive the chip through a rig that feeds each
 * input from an upstream pin and records what the outputs pass, so they see the order of the
 * values as well as the values.
 */
#include "mapping/chips/TestChip.h"
#include "mapping/chips/tests/PinDriveRig.h"

#include <gtest/gtest.h>

namespace test_chip_tests
{
using pin_drive_rig::ChipRig;

TEST (TestChip, RegistersAPairOfPinsPerClassWithTheClassDefaults)
{
    core::Ref<mapping::Chip> chip (new mapping::TestChip());

    std::map<juce::String, juce::String> inputs;
    for (auto& [name, pin] : chip->getInputPins())
        inputs[name] = mapping::pinText (*pin);
    // The names stay in the order the chip yields them, so the comparison below also requires that
    // order, which is alphabetical.
    std::vector<juce::String> outputs;
    for (auto& [name, pin] : chip->getOutputPins())
        outputs.push_back (name);

    const std::map<juce::String, juce::String> expectedInputs { { "triggerIn", "" },   { "logicIn", "off" },
                                                                { "normalIn", "0" },   { "polarIn", "0" },
                                                                { "spartanIn", "This is the mapping" },
                                                                { "doublesIn", "[]" } };
    EXPECT_EQ (inputs, expectedInputs);
    EXPECT_EQ (outputs, (std::vector<juce::String> { "doublesOut", "logicOut", "normalOut", "polarOut", "spartanOut", "triggerOut" }));
    // The output lists above compare names only, so the classes of these two are checked on their
    // own.
    EXPECT_NE (dynamic_cast<mapping::SpartanPin*> (chip->getOutputPin ("spartanOut")), nullptr);
    EXPECT_NE (dynamic_cast<mapping::DoubleArrayPin*> (chip->getOutputPin ("doublesOut")), nullptr);
}

struct TestChipStep
{
    const char* input;
    const char* value;
    // The complete record expected for this step, in order; an extra or missing value fails the
    // step.
    std::vector<std::string> passed;
};

TEST (TestChip, AnyInputChangeCopiesEveryInputInOrder)
{
    ChipRig rig (new mapping::TestChip());

    // The steps share one chip, so each input keeps its value: -0.5 set in the first step still
    // comes out in the last. The trigger passes first each time, and doublesOut is absent because
    // the array copy does not propagate.
    const std::vector<TestChipStep> steps {
        { "polarIn", "-0.5", { "triggerOut=fired", "logicOut=off", "normalOut=0", "polarOut=-0.5", "spartanOut=This is the mapping" } },
        { "logicIn", "on", { "triggerOut=fired", "logicOut=on", "normalOut=0", "polarOut=-0.5", "spartanOut=This is the mapping" } },
        { "spartanIn", "If", { "triggerOut=fired", "logicOut=on", "normalOut=0", "polarOut=-0.5", "spartanOut=If" } },
        { "normalIn", "0.25", { "triggerOut=fired", "logicOut=on", "normalOut=0.25", "polarOut=-0.5", "spartanOut=If" } },
        { "triggerIn", "fire", { "triggerOut=fired", "logicOut=on", "normalOut=0.25", "polarOut=-0.5", "spartanOut=If" } },
    };

    for (auto& step : steps)
    {
        ASSERT_TRUE (rig.set (step.input, step.value)) << step.input;
        // takePassed empties the record, so a step is compared with its own values alone.
        EXPECT_EQ (rig.takePassed(), step.passed) << step.input << " " << step.value;
    }
}

TEST (TestChip, CopiesTheArrayWithTheOtherInputs)
{
    ChipRig rig (new mapping::TestChip());

    // An array copy stores without propagating, so the array reaches its output
    // with the next change of any input.
    ASSERT_TRUE (rig.set ("doublesIn", "[1.5, 2]"));
    EXPECT_EQ (mapping::pinText (*rig.getChip().getOutputPin ("doublesOut")), "[]");

    ASSERT_TRUE (rig.set ("triggerIn", "fire"));
    EXPECT_EQ (mapping::pinText (*rig.getChip().getOutputPin ("doublesOut")), "[1.5, 2]");
}

TEST (SpartanPin, HoldsEightDistinctTextsThatReadBack)
{
    mapping::SpartanPin pin (nullptr);
    ASSERT_EQ (pin.getItemCount(), 8);

    juce::StringArray seen;
    for (int i = 0; i < pin.getItemCount(); ++i)
    {
        const auto text = pin.getItem (i);
        EXPECT_TRUE (text.isNotEmpty());
        // Texts have to differ, since setting the pin by text must lead back to the one index it
        // came from.
        EXPECT_FALSE (seen.contains (text)) << text;
        seen.add (text);

        ASSERT_TRUE (pin.setFromString (text, false));
        EXPECT_EQ (pin.getIndex(), i);
        EXPECT_EQ (mapping::pinText (pin), text);
    }

    EXPECT_EQ (pin.defaultString(), pin.getItem (0));
    // An unknown text is refused and leaves the pin as it was, at index 7 from the last round of
    // the loop.
    EXPECT_FALSE (pin.setFromString ("Persians", false));
    EXPECT_EQ (pin.getIndex(), 7);
}
} // namespace test_chip_tests
