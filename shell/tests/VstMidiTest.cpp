#include "shell/VstMidi.h"

#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/TimerSource.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "midi/devices/tests/RecordingMidiInCallback.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using quelbrane_engine::VstMidi;

/** A note-on and the sample position it stands at. */
using PlacedNote = std::pair<int, int>;

juce::MidiBuffer bufferOf (const std::vector<PlacedNote>& notes)
{
    juce::MidiBuffer buffer;
    for (const auto& [noteNumber, position] : notes)
        buffer.addEvent (juce::MidiMessage::noteOn (1, noteNumber, (juce::uint8) 100), position);
    return buffer;
}

std::vector<int> notesIn (const juce::MidiBuffer& buffer)
{
    std::vector<int> notes;
    for (const auto metadata : buffer)
        notes.push_back (metadata.getMessage().getNoteNumber());
    return notes;
}

/** The MIDI inputs with the plug-in's permanent "VST MIDI" input registered (no system
    devices scanned), a callback routed to it, and the inputs' poll on a manual clock. */
class VstMidiTest : public ::testing::Test
{
protected:
    VstMidiTest()
    {
        midi::MidiInputs::deleteInstance();
        auto& inputs = midi::MidiInputs::getInstance();
        inputs.addPermanentInput (VstMidi::deviceName);
        inputs.setRoutingMode (false);
        EXPECT_TRUE (inputs.addCallback (VstMidi::deviceName, &routed));
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    }
    ~VstMidiTest() override
    {
        midi::MidiInputs::getInstance().removeCallback (VstMidi::deviceName, &routed);
        midi::MidiInputs::deleteInstance();
    }

    /** What reached the input once `count` events have (the device's thread delivers
        them), or what had after a bound that only a lost event would reach. */
    std::vector<int> routedNotesOnceThereAre (size_t count) const
    {
        for (int i = 0; i < 10000 && (size_t) routed.getCount() < count; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return routedNotes();
    }

    std::vector<int> routedNotes() const
    {
        std::vector<int> notes;
        for (const auto& event : routed.getEvents())
            notes.push_back (event.getMessage().getNoteNumber());
        return notes;
    }

    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    core::ManualTimerSource clock;
    core::ScopedTimerSource timers { clock };
    midi::testing::RecordingMidiInCallback routed;
};

//==============================================================================
struct BlockCase
{
    const char* name;
    bool inputOpened;
    std::vector<std::vector<PlacedNote>> feedback; // each one buffer sent to "VST MIDI"
    std::vector<PlacedNote> host;
    std::vector<int> handedToHost;
    std::vector<int> reachedTheInput;
};

class VstMidiBlocks : public VstMidiTest, public ::testing::WithParamInterface<BlockCase>
{
};

TEST_P (VstMidiBlocks, TheHostsEventsGoToTheInputAndTheHostGetsWhatWasSentSinceTheLastBlock)
{
    const auto& c = GetParam();
    VstMidi device;
    if (c.inputOpened)
        device.openInput();
    for (const auto& sent : c.feedback)
        device.send (bufferOf (sent));

    auto host = bufferOf (c.host);
    device.processHostMidi (host);

    EXPECT_EQ (notesIn (host), c.handedToHost);
    EXPECT_EQ (routedNotesOnceThereAre (c.reachedTheInput.size()), c.reachedTheInput);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, VstMidiBlocks,
    ::testing::Values (
        BlockCase { "NoInputOpenedStillReplacesTheHostsBuffer", false, { { { 40, 0 } } }, { { 60, 0 }, { 61, 5 } }, { 40 }, {} },
        BlockCase { "NoInputOpenedAndNoFeedbackEmptiesIt", false, {}, { { 60, 0 } }, {}, {} },
        BlockCase { "HostEventsReachTheInputInOrderAndAreConsumed", true, {}, { { 60, 0 }, { 61, 5 }, { 62, 9 } }, {}, { 60, 61, 62 } },
        BlockCase { "ThreeEventsAtPositionZeroArriveComplete", true, { { { 40, 0 }, { 41, 0 }, { 42, 0 } } }, {}, { 40, 41, 42 }, {} },
        // The range taken is as long as the buffer's number of events, from position 0.
        BlockCase { "AnEventAtPositionThreeOfThreeIsNotTaken", true, { { { 40, 0 }, { 41, 2 }, { 42, 3 } } }, {}, { 40, 41 }, {} },
        BlockCase { "AnEventAtPositionTwoOfThreeIsTaken", true, { { { 40, 0 }, { 41, 1 }, { 42, 2 } } }, {}, { 40, 41, 42 }, {} },
        BlockCase { "BuffersSentBetweenBlocksArriveTogetherInTheirOrder", true, { { { 40, 0 } }, { { 41, 0 }, { 42, 1 } } },
                    { { 60, 3 } }, { 40, 41, 42 }, { 60 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (VstMidiTest, TheSecondOfTwoBlocksWithoutFeedbackBetweenThemHandsTheHostNothing)
{
    VstMidi device;
    device.openInput();
    device.send (bufferOf ({ { 40, 0 } }));

    auto first = bufferOf ({ { 60, 0 } });
    device.processHostMidi (first);
    EXPECT_EQ (notesIn (first), std::vector<int> { 40 });

    auto second = bufferOf ({ { 61, 0 } });
    device.processHostMidi (second);
    EXPECT_TRUE (second.isEmpty());
    EXPECT_EQ (routedNotesOnceThereAre (2), (std::vector<int> { 60, 61 }));
}

TEST_F (VstMidiTest, OpeningFlagsTheInputAsOpenWithoutADeviceAndTakingSourcelessMessages)
{
    const auto input = midi::MidiInputs::getInstance().getInput (VstMidi::deviceName);
    ASSERT_NE (input, nullptr);
    EXPECT_FALSE (input->isOpen()) << "no system device of that name opens";

    VstMidi device;
    EXPECT_EQ (device.getInput(), nullptr);
    device.openInput();
    EXPECT_EQ (device.getInput(), input.get());
    EXPECT_TRUE (input->isOpen());
    EXPECT_TRUE (input->isSourceOf (nullptr));
}

TEST (VstMidiWithoutInput, OpeningWithoutAVstMidiInputKeepsNone)
{
    midi::MidiInputs::deleteInstance();
    {
        VstMidi device;
        device.openInput();
        EXPECT_EQ (device.getInput(), nullptr);
        auto host = bufferOf ({ { 60, 0 } });
        device.processHostMidi (host);
        EXPECT_TRUE (host.isEmpty());
    }
    midi::MidiInputs::deleteInstance();
}

TEST (VstMidiOutput, ItIsTheVirtualOutputVstMidiForItsLifetimeWithAThreadOfThatNameIdleWithoutAnInput)
{
    EXPECT_EQ (midi::findVirtualOutput ("VST MIDI"), nullptr);
    {
        VstMidi device;
        EXPECT_EQ (midi::findVirtualOutput ("VST MIDI"), &device);
        EXPECT_EQ (device.getName(), "VST MIDI");
        const juce::Thread& thread = device;
        EXPECT_EQ (thread.getThreadName(), "VST MIDI");
        EXPECT_FALSE (thread.isThreadRunning());

        // What the MIDI output side sends by name reaches the host.
        EXPECT_TRUE (midi::sendToVirtualOutput (midi::findVirtualOutput ("VST MIDI"), bufferOf ({ { 40, 0 } })));
        juce::MidiBuffer host;
        device.processHostMidi (host);
        EXPECT_EQ (notesIn (host), std::vector<int> { 40 });
    }
    EXPECT_EQ (midi::findVirtualOutput ("VST MIDI"), nullptr);
}

TEST_F (VstMidiTest, ABlockTakesNoBlockingLockAndAllocatesNothingWhileItsEventsReachTheInputOnTheDevicesThread)
{
    VstMidi device;
    device.openInput();
    device.send (bufferOf ({ { 40, 0 }, { 41, 0 } }));
    auto host = bufferOf ({ { 60, 0 }, { 61, 7 } });
    const auto before = core::getBlockingLocksOnRealtimeThreads();
    long allocations = -1;
    {
        const core::ScopedRealtimeThread audioThread;
        const quelbrane_testing::AllocationCounter counter;
        device.processHostMidi (host);
        allocations = counter.count();
    }
    EXPECT_EQ (notesIn (host), (std::vector<int> { 40, 41 }));
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), before);
    EXPECT_EQ (allocations, 0);
    // The mappings (the test's recorder keeps copies) ran on the device's thread instead.
    EXPECT_EQ (routedNotesOnceThereAre (2), (std::vector<int> { 60, 61 }));
}

TEST_F (VstMidiTest, HostEventsBeyondTheQueueOrTooLongAreDroppedAndCounted)
{
    VstMidi device;
    device.openInput();
    // One block, so the device's thread (asleep until the block ends) drains nothing
    // while it is queued.
    juce::MidiBuffer host;
    const int sent = VstMidi::hostQueueCapacity + 300;
    for (int i = 0; i < sent; ++i)
        host.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100), 0);
    std::vector<juce::uint8> longSysex ((size_t) VstMidi::maxHostEventBytes + 10, 0x11);
    host.addEvent (juce::MidiMessage::createSysExMessage (longSysex.data(), (int) longSysex.size()), 1);
    device.processHostMidi (host);

    EXPECT_EQ (device.getDroppedHostEvents(), 300 + 1);
    EXPECT_EQ (routedNotesOnceThereAre ((size_t) VstMidi::hostQueueCapacity).size(), (size_t) VstMidi::hostQueueCapacity);

    // The queue serves the next block again.
    auto next = bufferOf ({ { 5, 0 } });
    device.processHostMidi (next);
    EXPECT_EQ (routedNotesOnceThereAre ((size_t) VstMidi::hostQueueCapacity + 1).back(), 5);
}

TEST_F (VstMidiTest, FeedbackSentFromAnotherThreadWhileBlocksRunArrivesOnceEachInItsOrder)
{
    VstMidi device;
    device.openInput();
    constexpr int buffersSent = 2000;
    std::atomic<bool> senderDone { false };
    std::thread sender ([&] {
        for (int i = 0; i < buffersSent; ++i)
            device.send (bufferOf ({ { i % 128, 0 } }));
        senderDone.store (true);
    });

    std::vector<int> received;
    received.reserve (buffersSent);
    int hostNote = 0;
    // Blocks until every buffer was handed over. A block whose try-lock met the sender
    // hands nothing over and the next one takes it; the block that starts after the sender
    // ended meets no one and takes the rest.
    for (bool lastBlock = false; ! lastBlock;)
    {
        lastBlock = senderDone.load();
        auto host = bufferOf ({ { hostNote++ % 128, 0 } });
        device.processHostMidi (host);
        for (const auto note : notesIn (host))
            received.push_back (note);
    }
    sender.join();

    ASSERT_EQ (received.size(), static_cast<size_t> (buffersSent));
    for (int i = 0; i < buffersSent; ++i)
        ASSERT_EQ (received[static_cast<size_t> (i)], i % 128) << "at " << i;
    // Each host event reached the input or, if the blocks outran the device's thread by a
    // whole queue, was counted as dropped.
    const auto dropped = (size_t) device.getDroppedHostEvents();
    EXPECT_EQ (routedNotesOnceThereAre ((size_t) hostNote - dropped).size() + dropped, (size_t) hostNote);
}
} // namespace
