/*
 * Tests the chip that turns MIDI events into triggers, first its pins and then its behaviour. An
 * event set on a separate upstream pin passes over a connection to the chip's input, the chip
 * fires its output, and a listener on that output counts the changes.
 */
#include "mapping/chips/TriggerChips.h"
#include "midi/devices/MidiEvent.h"

#include <gtest/gtest.h>

namespace midi_event_to_trigger_tests
{
using MidiEventToTrigger = mapping::ToTrigger<midi::MidiEventPin>;

struct FireCount : mapping::ChipPinListener
{
    int fires = 0;
    void pinChanged (mapping::ChipPin*) override { ++fires; }
};

TEST (MidiEventToTrigger, RegistersAnEventInputAndATriggerOutput)
{
    core::Ref<mapping::Chip> chip (new MidiEventToTrigger());
    ASSERT_EQ (chip->getInputPins().size(), 1u);
    ASSERT_EQ (chip->getOutputPins().size(), 1u);
    auto* input = chip->getInputPin ("input");
    auto* output = chip->getOutputPin ("output");
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);
    // Compares the exact type, so a class derived from the pin would fail too. The null checks
    // above must come first, as the pins are dereferenced here.
    EXPECT_TRUE (typeid (*input) == typeid (midi::MidiEventPin));
    EXPECT_TRUE (typeid (*output) == typeid (mapping::TriggerPin));
    EXPECT_EQ (mapping::pinText (*input), juce::String());
}

// Every event fires, also the same event again: a button that sends the same
// message on each press triggers on each press.
TEST (MidiEventToTrigger, FiresOnEveryEvent)
{
    core::Ref<mapping::Chip> chip (new MidiEventToTrigger());
    core::Ref<midi::MidiEventPin> upstream (new midi::MidiEventPin (nullptr));
    upstream->setOutput();
    ASSERT_TRUE (upstream->connect (chip->getInputPin ("input")));

    FireCount count;
    chip->getOutputPin ("output")->addListener (&count);
    const midi::MidiEvent press (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    upstream->setEvent (press);
    upstream->setEvent (press);
    upstream->setEvent (midi::MidiEvent (juce::MidiMessage::controllerEvent (2, 7, 0)));
    // The counter is declared after the chip and so is destroyed before it; removing it here keeps
    // the pin from calling a dead listener.
    chip->getOutputPin ("output")->removeListener (&count);

    EXPECT_EQ (count.fires, 3);
}
} // namespace midi_event_to_trigger_tests
