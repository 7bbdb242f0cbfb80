#include "midi/devices/MidiControllerMapping.h"
#include "midi/devices/tests/MidiMappingTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace midi_controller_mapping_lock_test
{
using control::ControlValue;
using midi_mapping_testing::MidiMappingTest;

/** Whether the output set's circuit lock was held each time one of its input pins changed. */
struct LockWitness : public mapping::ChipPinListener
{
    explicit LockWitness (const mapping::CircuitLock& circuit) : lock (circuit) {}
    void pinChanged (mapping::ChipPin*) override
    {
        ++changes;
        heldEveryTime = heldEveryTime && lock.isHeldByCurrentThread();
    }

    const mapping::CircuitLock& lock;
    std::atomic<int> changes { 0 };
    std::atomic<bool> heldEveryTime { true };
};

class MidiControllerMappingLocks : public MidiMappingTest
{
protected:
    void TearDown() override
    {
        mapping = nullptr;
        MidiMappingTest::TearDown();
    }

    core::Ref<midi::MidiControllerMapping> mapping { new midi::MidiControllerMapping (*centre, aliases) };
};

// The state thread delivers states into the output set while the message thread switches
// its output on and off: both drive the same circuit, so both hold its lock.
TEST_F (MidiControllerMappingLocks, StatesAndTheOutputsEnablingReachTheOutputSetUnderItsCircuitLock)
{
    auto& outputSet = mapping->getMidiOutputMappings();
    LockWitness states (outputSet.getCircuitLock());
    LockWitness enabling (outputSet.getCircuitLock());
    outputSet.getInput()->addListener (&states);
    outputSet.getEnablingInput()->addListener (&enabling);

    std::thread stateThread ([&] { mapping->controlStateChanged (control::ControlState (midi_mapping_testing::lamp, ControlValue::logic (true))); });
    stateThread.join();
    mapping->getOutputEnablingPin()->setValue (true);
    mapping->getOutputEnablingPin()->setValue (false);

    outputSet.getEnablingInput()->removeListener (&enabling);
    outputSet.getInput()->removeListener (&states);
    EXPECT_EQ (states.changes.load(), 1);
    EXPECT_TRUE (states.heldEveryTime.load()) << "a state reached the output set without its circuit lock";
    EXPECT_EQ (enabling.changes.load(), 2);
    EXPECT_TRUE (enabling.heldEveryTime.load()) << "the output's enabling reached the output set without its circuit lock";
}
} // namespace midi_controller_mapping_lock_test
