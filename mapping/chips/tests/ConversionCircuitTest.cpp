/*
 * Wires chips into three small circuits fed by one source chip, sends values through them and
 * counts heap allocations on the way. The order matters: connections, factors and listeners are
 * all in place before the counter starts, so only the travel of values is measured. The final
 * outputs are checked as well, since a circuit that passed nothing on would also allocate nothing.
 */
#include "mapping/chips/DifferenceChips.h"
#include "mapping/chips/FactorChips.h"
#include "mapping/chips/IntegerChips.h"
#include "mapping/chips/LogicChips.h"
#include "mapping/chips/NormalRangeChips.h"
#include "mapping/chips/PolarChips.h"
#include "mapping/chips/TriggerChips.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

namespace conversion_circuit_tests
{
using namespace mapping;

class Source : public Chip
{
public:
    void inputChanged (ChipPin*) override {}
};

// Records a test failure and returns null when the name is unknown or the pin is not of the
// requested class.
template <typename PinType>
PinType* typedPin (Chip& chip, const char* name, bool input)
{
    auto* pin = dynamic_cast<PinType*> (input ? chip.getInputPin (name) : chip.getOutputPin (name));
    EXPECT_NE (pin, nullptr) << name;
    return pin;
}

// An encoder's 7-bit value through the wrapping difference, scaled, gathered into
// single steps; a knob's normal value into increments and a polar value; logic
// through an and into a trigger. Every value on these paths travels without one
// heap allocation, as it must on a MIDI input thread.
TEST (ConversionCircuit, CarriesEventsWithoutAllocating)
{
    Source source;
    auto* encoder = new UnsignedCharPin (&source);
    auto* knob = new NormalPin (&source);
    auto* button = new LogicPin (&source);
    source.addOutputPin ("encoder", encoder);
    source.addOutputPin ("knob", knob);
    source.addOutputPin ("button", button);

    core::Ref<Chip> wrap (new MidiValueWrappingDifferenciation()), factor (new IntegerFactor()), gate (new IntegerAccumulatorGate()),
        incDec (new NormalMapToIncDecSelector()), toInteger (new NormalMapToInteger()), center (new NormalMapToPolar()),
        polarScale (new PolarFactor()), both (new LogicAnd()), trigger (new LogicOn());

    ASSERT_TRUE (encoder->connect (wrap->getInputPin ("input")));
    ASSERT_TRUE (wrap->getOutputPin ("output")->connect (factor->getInputPin ("input")));
    ASSERT_TRUE (factor->getOutputPin ("output")->connect (gate->getInputPin ("incoming")));
    ASSERT_TRUE (knob->connect (incDec->getInputPin ("input")));
    // One output may feed several inputs: the knob drives three chips from a single set.
    ASSERT_TRUE (knob->connect (toInteger->getInputPin ("input")));
    ASSERT_TRUE (knob->connect (center->getInputPin ("input")));
    ASSERT_TRUE (center->getOutputPin ("output")->connect (polarScale->getInputPin ("input")));
    // The button feeds both inputs, one after the other. Whichever is set first, the other is
    // still off, so the result rises once, on the second.
    ASSERT_TRUE (button->connect (both->getInputPin ("input1")));
    ASSERT_TRUE (button->connect (both->getInputPin ("input2")));
    ASSERT_TRUE (both->getOutputPin ("output")->connect (trigger->getInputPin ("input")));

    // The false makes these sets silent, so the parameters change without sending anything through
    // the circuit.
    ASSERT_TRUE (factor->getInputPin ("factor")->setFromString ("2", false));
    ASSERT_TRUE (gate->getInputPin ("gateValue")->setFromString ("25", false));
    ASSERT_TRUE (polarScale->getInputPin ("factor")->setFromString ("0.5", false));

    struct Count : ChipPinListener
    {
        int calls = 0;
        void pinChanged (ChipPin*) override { ++calls; }
    } flushes, triggers;
    gate->getOutputPin ("outgoing")->addListener (&flushes);
    trigger->getOutputPin ("output")->addListener (&triggers);

    // The count is read inside the block while the counter is alive; the inner scope keeps the
    // listener removal and the checks out of the measurement.
    long allocations = 0;
    {
        quelbrane_testing::AllocationCounter counter;
        // Only 3 needs the wrap: from 125 it is 6 steps up past 127. Doubled, 5 and 6 make 10 + 12
        // = 22, still under 25, so the gate holds them until the last value adds 10.
        for (int value : { 120, 125, 3, 8 })
            encoder->setValue ((uint8_t) value);
        knob->setValue (0.75);
        button->setValue (true);
        allocations = counter.count();
    }

    // The listeners are declared after the chips and destroyed before them, so they must be taken
    // off while both exist.
    gate->getOutputPin ("outgoing")->removeListener (&flushes);
    trigger->getOutputPin ("output")->removeListener (&triggers);

    EXPECT_EQ (allocations, 0);
    // 120 doubled passes the gate of 25 at once; 5, 6 and 5 doubled gather to 32 and pass once more.
    EXPECT_EQ (flushes.calls, 2);
    // The same mapped value seen twice: the integer chip gives it signed as -32, while this chip
    // turns a negative result into a positive count on the decrement output.
    EXPECT_EQ (typedPin<IntPin> (*incDec, "decOutput", false)->getValue(), 32);
    EXPECT_EQ (typedPin<IntPin> (*toInteger, "output", false)->getValue(), -32);
    EXPECT_DOUBLE_EQ (typedPin<PolarPin> (*polarScale, "output", false)->getValue(), 0.25);
    EXPECT_EQ (triggers.calls, 1);
}
} // namespace conversion_circuit_tests
