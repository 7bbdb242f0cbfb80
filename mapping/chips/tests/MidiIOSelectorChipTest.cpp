/*
 * Checks the chip that hands a chosen MIDI input name and output name from its two gui pins to its
 * two outputs. One test looks at the pins of a new chip, the other sets names in turn and compares
 * what comes out.
 */
#include "mapping/chips/MidiIOSelectorChip.h"
#include "mapping/chips/tests/PinDriveRig.h"

#include <gtest/gtest.h>

namespace midi_io_selector_chip_tests
{
using pin_drive_rig::ChipRig;

TEST (MidiIOSelectorChip, RegistersTheWindowInputsAndTheGraphOutputs)
{
    core::Ref<mapping::Chip> chip (new mapped::MidiIOSelectorChip());

    // The counts are checked as well as the names, so an additional pin fails the test.
    ASSERT_EQ (chip->getInputPins().size(), 2u);
    ASSERT_EQ (chip->getOutputPins().size(), 2u);
    for (auto* name : { "guiMidiIn", "guiMidiOut" })
    {
        auto* pin = dynamic_cast<mapping::StringPin*> (chip->getInputPin (name));
        ASSERT_NE (pin, nullptr) << name;
        EXPECT_EQ (pin->getValue(), "") << name;
    }
    for (auto* name : { "midiIn", "midiOut" })
        EXPECT_NE (dynamic_cast<mapping::StringPin*> (chip->getOutputPin (name)), nullptr) << name;
}

struct SelectorStep
{
    const char* input;
    const char* value;
    std::vector<std::string> passed;
};

TEST (MidiIOSelectorChip, PassesEachChosenNameToItsOwnOutput)
{
    ChipRig rig (new mapped::MidiIOSelectorChip());

    // A repeated name is sent again, and an empty name is passed on like any other, not swallowed.
    const std::vector<SelectorStep> steps {
        { "guiMidiIn", "Launch Control MIDI 1", { "midiIn=Launch Control MIDI 1" } },
        { "guiMidiOut", "Synth Port 2", { "midiOut=Synth Port 2" } },
        { "guiMidiIn", "Launch Control MIDI 1", { "midiIn=Launch Control MIDI 1" } },
        { "guiMidiIn", "", { "midiIn=" } },
    };

    for (auto& step : steps)
    {
        ASSERT_TRUE (rig.set (step.input, step.value)) << step.input;
        EXPECT_EQ (rig.takePassed(), step.passed) << step.input << " " << step.value;
    }
    // The later changes of guiMidiIn must not have touched the other output.
    EXPECT_EQ (mapping::pinText (*rig.getChip().getOutputPin ("midiOut")), "Synth Port 2");
}
} // namespace midi_io_selector_chip_tests
