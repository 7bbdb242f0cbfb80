/*
 * Checks how a pin that carries MIDI buffers collects messages and hands them over. A source
 * chip's output is connected to a receiving chip's input, and the receiver keeps each buffer that
 * arrives, so a test can count deliveries and read their notes. Messages added to the output
 * travel either through a posted update, which needs the message loop to run, or at once inside
 * the call that adds them.
 */
#include "midi/devices/MidiBufferPin.h"
#include "testing/MessagePump.h"

#include "mapping/core/Pins.h"

#include <gtest/gtest.h>

#include <functional>

namespace midi::bufferpintest
{
/** The chip whose output sequences fill a buffer pin. */
struct BufferSource : mapping::Chip
{
    BufferSource() { addOutputPin ("output", output); }
    void inputChanged (mapping::ChipPin*) override {}

    MidiBufferPin* const output = new MidiBufferPin (this);
};

/** Keeps every buffer its input receives. */
struct BufferReceiver : mapping::Chip
{
    BufferReceiver() { addInputPin ("input", input, ""); }
    void inputChanged (mapping::ChipPin*) override
    {
        // Stored by value, because the sending pin is emptied after a delivery, and before the
        // callback, so that code run there already finds this buffer counted.
        received.push_back (input->getBuffer());
        if (onReceive)
            onReceive();
    }

    MidiBufferPin* const input = new MidiBufferPin (this);
    std::vector<juce::MidiBuffer> received;
    std::function<void()> onReceive;
};

std::vector<int> notesOf (const juce::MidiBuffer& buffer)
{
    std::vector<int> notes;
    for (const auto metadata : buffer)
        notes.push_back (metadata.getMessage().getNoteNumber());
    return notes;
}

juce::MidiMessage note (int number)
{
    return juce::MidiMessage::noteOn (1, number, (juce::uint8) 100);
}

class MidiBufferPinTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (source.output->connect (receiver.input)); }

    BufferSource source;
    BufferReceiver receiver;
};

TEST_F (MidiBufferPinTest, MessagesAddedBeforeTheUpdateArriveTogetherInOrderAndThePinIsEmptyAfterwards)
{
    source.output->addMessage (note (60));
    source.output->addMessage (note (62));
    EXPECT_TRUE (receiver.received.empty()) << "delivered by the asynchronous update, not on adding";

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! receiver.received.empty(); }));
    // Pumping stops at the first buffer, so the posted messages are flushed as well: a second
    // delivery would show up here and break the count of one.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_EQ (1u, receiver.received.size());
    EXPECT_EQ ((std::vector<int> { 60, 62 }), notesOf (receiver.received[0]));
    EXPECT_TRUE (source.output->getBuffer().isEmpty());
}

TEST_F (MidiBufferPinTest, DeliveringAtOnceTakesWhatWaitsForTheUpdateAlongOnTheCallingThread)
{
    source.output->addMessage (note (60));
    // Switching the mode sends nothing by itself: 60 keeps waiting until 61 is added, otherwise
    // two buffers would arrive instead of one with both notes.
    source.output->setDeliverAtOnce (true);
    source.output->addMessage (note (61));

    ASSERT_EQ (1u, receiver.received.size());
    EXPECT_EQ ((std::vector<int> { 60, 61 }), notesOf (receiver.received[0]));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (1u, receiver.received.size()) << "the cancelled update delivers nothing more";
}

TEST_F (MidiBufferPinTest, AMessageAddedWhileABufferTravelsIsDeliveredNextAndNotCleared)
{
    // A sequence step that runs while the buffer is being sent adds its message then.
    receiver.onReceive = [this]
    {
        receiver.onReceive = nullptr;
        source.output->setDeliverAtOnce (false);
        // With delivery at once switched off, 64 has to outlive the clearing of the buffer that
        // carries 60 and arrive through a posted update.
        source.output->addMessage (note (64));
    };
    source.output->setDeliverAtOnce (true);
    source.output->addMessage (note (60));

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return receiver.received.size() == 2; }));
    EXPECT_EQ ((std::vector<int> { 60 }), notesOf (receiver.received[0]));
    EXPECT_EQ ((std::vector<int> { 64 }), notesOf (receiver.received[1]));
}

TEST_F (MidiBufferPinTest, ConnectsOnlyToBufferPinsAndHasNoTextForm)
{
    mapping::LogicPin logic (nullptr);
    EXPECT_FALSE (source.output->canConnect (logic));
    EXPECT_FALSE (receiver.input->copyFrom (logic));
    EXPECT_TRUE (source.output->canConnect (*receiver.input));

    // A preset value shows that the refused toString leaves its argument alone.
    juce::String text = "kept";
    EXPECT_FALSE (receiver.input->setFromString ("x", true));
    EXPECT_FALSE (receiver.input->toString (text));
    EXPECT_EQ ("kept", text);
    EXPECT_EQ ("", receiver.input->defaultString());
    EXPECT_TRUE (receiver.received.empty());
}
} // namespace midi::bufferpintest
