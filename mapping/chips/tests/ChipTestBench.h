#pragma once

#include "mapping/core/Pins.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

/** Drives a chip as a circuit would: every input of the chip is fed from an
    output pin of the same class on a driver chip, and every output of the chip is
    heard by a listener that writes down "name=text" for each propagated change. */
namespace chip_test_bench
{
class DriverChip : public mapping::Chip
{
public:
    void inputChanged (mapping::ChipPin*) override {}
};

/** A new pin of the same value class as `like`, owned by `owner`; null for a
    class the bench does not know. */
inline mapping::ChipPin* makePinLike (const mapping::ChipPin& like, mapping::Chip* owner)
{
    using namespace mapping;
    const auto& type = typeid (like);
    if (type == typeid (LogicPin)) return new LogicPin (owner);
    if (type == typeid (TriggerPin)) return new TriggerPin (owner);
    if (type == typeid (NormalPin)) return new NormalPin (owner);
    if (type == typeid (PolarPin)) return new PolarPin (owner);
    if (type == typeid (IntPin)) return new IntPin (owner);
    if (type == typeid (UnsignedCharPin)) return new UnsignedCharPin (owner);
    if (type == typeid (UnsignedShortPin)) return new UnsignedShortPin (owner);
    if (type == typeid (DoublePin)) return new DoublePin (owner);
    if (type == typeid (Int2Pin)) return new Int2Pin (owner);
    if (type == typeid (Double2Pin)) return new Double2Pin (owner);
    return nullptr;
}

class Bench : private mapping::ChipPinListener
{
public:
    explicit Bench (mapping::Chip* chipToDrive) : chip (chipToDrive)
    {
        for (const auto& [name, pin] : chip->getInputPins())
        {
            auto* source = makePinLike (*pin, &driver);
            EXPECT_NE (source, nullptr) << "no driver for input " << name;
            if (source == nullptr)
                continue;
            driver.addOutputPin (name, source);
            EXPECT_TRUE (source->connect (pin)) << name;
        }

        for (const auto& [name, pin] : chip->getOutputPins())
            pin->addListener (this);
    }

    ~Bench() override
    {
        for (const auto& [name, pin] : chip->getOutputPins())
            pin->removeListener (this);
    }

    /** Sets the driver of one input from text and propagates it; returns what the
        chip's outputs did in response, in order. */
    std::vector<juce::String> set (const juce::String& inputName, const juce::String& text)
    {
        heard.clear();
        auto* source = driver.getOutputPin (inputName);
        EXPECT_NE (source, nullptr) << "no input " << inputName;
        if (source != nullptr)
        {
            EXPECT_TRUE (source->setFromString (text, true)) << inputName << " refused " << text;
        }
        return heard;
    }

    juce::String inputText (const juce::String& inputName) const { return mapping::pinText (*chip->getInputPin (inputName)); }

    template <typename PinType>
    PinType* driverPin (const juce::String& inputName) const
    {
        return dynamic_cast<PinType*> (driver.getOutputPin (inputName));
    }

    mapping::Chip& getChip() const { return *chip; }

private:
    void pinChanged (mapping::ChipPin* pin) override
    {
        for (const auto& [name, output] : chip->getOutputPins())
            if (output == pin)
                heard.push_back (name + "=" + mapping::pinText (*pin));
    }

    core::Ref<mapping::Chip> chip;
    DriverChip driver;
    std::vector<juce::String> heard;
};

/** One input set and what the chip's outputs must do in response. */
struct Step
{
    const char* input;
    const char* text;
    std::vector<juce::String> heard;
};

/** A chip, a series of input sets from construction on, and the outputs each must give. */
struct StepCase
{
    const char* what;
    std::function<mapping::Chip*()> make;
    std::vector<Step> steps;
};

inline void PrintTo (const StepCase& c, std::ostream* os) { *os << c.what; }

inline void runSteps (const StepCase& c)
{
    Bench bench (c.make());
    for (size_t i = 0; i < c.steps.size(); ++i)
    {
        const auto& step = c.steps[i];
        const auto heard = bench.set (step.input, step.text);
        EXPECT_EQ (heard, step.heard) << "step " << i << ": " << step.input << " = " << step.text;
    }
}

/** One registered pin: its name, exact class and (for inputs) the text it starts with. */
struct PinSpec
{
    const char* name;
    const std::type_info* type;
    const char* initialText;
};

struct PinTableCase
{
    const char* what;
    std::function<mapping::Chip*()> make;
    std::vector<PinSpec> inputs;
    std::vector<PinSpec> outputs;
};

inline void PrintTo (const PinTableCase& c, std::ostream* os) { *os << c.what; }

/** Checks a chip's pin tables: exactly these names, these classes, these texts. */
inline void checkPinTables (const PinTableCase& c)
{
    core::Ref<mapping::Chip> chip (c.make());
    const auto check = [] (const mapping::Chip::PinTable& table, const std::vector<PinSpec>& specs, const char* side)
    {
        EXPECT_EQ (table.size(), specs.size()) << side;
        for (const auto& spec : specs)
        {
            const auto found = table.find (spec.name);
            ASSERT_NE (found, table.end()) << side << " " << spec.name;
            EXPECT_TRUE (typeid (*found->second) == *spec.type) << side << " " << spec.name << " is a " << typeid (*found->second).name();
            EXPECT_EQ (mapping::pinText (*found->second), juce::String (spec.initialText)) << side << " " << spec.name;
        }
    };
    check (chip->getInputPins(), c.inputs, "input");
    check (chip->getOutputPins(), c.outputs, "output");
}
} // namespace chip_test_bench
