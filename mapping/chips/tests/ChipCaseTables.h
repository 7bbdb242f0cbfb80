#pragma once

#include "mapping/chips/tests/PinDriveRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

/** Tables of cases for chips driven through `pin_drive_rig::ChipRig`: series of
    input sets with the outputs each must give, and the pin tables a chip must
    register (names, exact classes and starting texts are a stored format). */
namespace chip_case_tables
{
/** One input set and the "output=value" records it must give, in order. */
struct Step
{
    const char* input;
    const char* text;
    std::vector<std::string> passed;
};

struct StepCase
{
    const char* what;
    std::function<core::Ref<mapping::Chip>()> make;
    std::vector<Step> steps;
};

inline void PrintTo (const StepCase& c, std::ostream* os) { *os << c.what; }

/** Builds the chip and runs the steps from construction on. */
inline void runSteps (const StepCase& c)
{
    pin_drive_rig::ChipRig rig (c.make());
    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const auto& step = c.steps[i];
        EXPECT_TRUE (rig.set (step.input, step.text)) << "step " << i << ": " << step.input << " refused " << step.text;
        EXPECT_EQ (rig.takePassed(), step.passed) << "step " << i << ": " << step.input << " = " << step.text;
    }
}

/** One registered pin: its name, exact class and the text it holds after construction. */
struct PinSpec
{
    const char* name;
    const std::type_info* type;
    const char* initialText;
};

struct PinTableCase
{
    const char* what;
    std::function<core::Ref<mapping::Chip>()> make;
    std::vector<PinSpec> inputs;
    std::vector<PinSpec> outputs;
};

inline void PrintTo (const PinTableCase& c, std::ostream* os) { *os << c.what; }

inline void checkPinTable (const mapping::Chip::PinTable& table, const std::vector<PinSpec>& specs, const char* side)
{
    EXPECT_EQ (table.size(), specs.size()) << side;
    for (const auto& pinCase : specs)
    {
        const auto found = table.find (pinCase.name);
        ASSERT_NE (found, table.end()) << side << " " << pinCase.name;
        const auto& pin = *found->second;
        EXPECT_TRUE (typeid (pin) == *pinCase.type) << side << " " << pinCase.name << " is a " << typeid (pin).name();
        EXPECT_EQ (mapping::pinText (pin), juce::String (pinCase.initialText)) << side << " " << pinCase.name;
    }
}

/** Exactly these names, classes and texts; an output still holding its class's
    initial value shows that construction computed nothing. */
inline void checkPinTables (const PinTableCase& c)
{
    const auto chip = c.make();
    checkPinTable (chip->getInputPins(), c.inputs, "input");
    checkPinTable (chip->getOutputPins(), c.outputs, "output");
}

template <typename ChipClass>
std::function<core::Ref<mapping::Chip>()> maker()
{
    return [] { return core::Ref<mapping::Chip> (new ChipClass()); };
}
} // namespace chip_case_tables
