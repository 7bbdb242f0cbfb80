/*
 * Checks the behaviour that audio processors inherit from VorxAudioProcessor: fixed answers to
 * host queries, channel names, indexed parameters and change messages. A small probe subclass
 * supplies two parameters, and a gain stage stands for a concrete processor. Message tests change
 * a parameter, pump the message loop and then count listener calls, since notification is
 * asynchronous. The last test covers how SessionAudioProcessorBase tracks its current instance.
 */
#include "audio_engine/processors/GainStages.h"
#include "audio_engine/processors/SessionAudioProcessorBase.h"
#include "audio_engine/processors/VuMeterAudioProcessor.h"
#include "audio_engine/tests/StripTestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using namespace vorx;
using vorx::stripfixtures::ChangeCounter;

namespace
{
/** A processor with two parameters, as a subclass appends them. */
class TwoParameterProcessor : public VorxAudioProcessor
{
public:
    TwoParameterProcessor() : VorxAudioProcessor ("Probe", 3, 2)
    {
        // appendParameter returns the index of the new parameter, which the tests use for access.
        // The -1 defaults below are applied before this body runs, so they do not overwrite the
        // indexes.
        depth = appendParameter ("Depth", 0.25f);
        rate = appendParameter ("Rate", 2.5f);
    }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    int depth = -1, rate = -1;
};
} // namespace

TEST (VorxAudioProcessorBase, AnswersEveryPluginQuestionWithTheFixedMinimalAnswer)
{
    TwoParameterProcessor processor;
    EXPECT_EQ (processor.getName(), "Probe");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.hasEditor());
    EXPECT_EQ (processor.createEditor(), nullptr);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // These are the 3 inputs and 2 outputs the probe passes to the base constructor.
    EXPECT_EQ (processor.getTotalNumInputChannels(), 3);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u);
}

TEST (VorxAudioProcessorBase, NamesChannelsByPrefixAndIndex)
{
    TwoParameterProcessor processor;
    // Channels are numbered from 0, and with no pair flagged they all report as mono.
    const struct
    {
        int channel;
        bool input;
        const char* expected;
    } cases[] = { { 0, true, "IN0" }, { 1, true, "IN1" }, { 2, true, "IN2" }, { 0, false, "OUT0" }, { 1, false, "OUT1" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (c.input ? processor.getInputChannelName (c.channel) : processor.getOutputChannelName (c.channel), c.expected);
        EXPECT_FALSE (c.input ? processor.isInputChannelStereoPair (c.channel) : processor.isOutputChannelStereoPair (c.channel));
    }

    GainStageAudioProcessor gain (2, 2.0f, 0.0f);
    EXPECT_EQ (gain.getInputChannelName (1), "IN1");
}

TEST (VorxAudioProcessorBase, ChannelNameRecordsGiveOwnNamesThenPairNamesThenIndexes)
{
    VorxAudioProcessor::ChannelNames names ("IN", 4);
    EXPECT_EQ (names.getName (3), "IN3");
    // Flag 1 stands for the second pair, channels 2 and 3. Pair labels count from 1, giving IN3/4,
    // whereas a plain label uses the index from 0, giving IN3.
    names.pairFlags[1] = true;
    EXPECT_EQ (names.getName (2), "IN3/4");
    EXPECT_EQ (names.getName (3), "IN3/4");
    EXPECT_TRUE (names.isStereoPair (3));
    // An own name wins over the pair label for that channel, and channel 0 still falls back to its
    // index because its pair is not flagged.
    names.names.set (3, "Right");
    EXPECT_EQ (names.getName (3), "Right");
    EXPECT_EQ (names.getName (0), "IN0");
}

TEST (VorxAudioProcessorBase, ReadsAndWritesParametersByIndex)
{
    TwoParameterProcessor processor;
    ASSERT_EQ (processor.getNumParameters(), 2);
    EXPECT_EQ (processor.getParameterName (processor.rate), "Rate");
    EXPECT_EQ (processor.getParameter (processor.depth), 0.25f);
    // The value 2.5 comes back as stored, neither scaled nor clamped to the range 0 to 1.
    EXPECT_EQ (processor.getParameterValue (processor.rate), 2.5f);
    EXPECT_EQ (processor.getParameterText (processor.rate), juce::String (2.5f));
    EXPECT_FALSE (processor.isParameterAutomatable (processor.depth));

    processor.setParameter (processor.depth, 0.75f);
    EXPECT_EQ (processor.getParameter (processor.depth), 0.75f);
    EXPECT_EQ (processor.getParameter (processor.rate), 2.5f);
}

TEST (VorxAudioProcessorBase, SendsAChangeMessageOnlyWhenAParameterChanges)
{
    TwoParameterProcessor processor;
    ChangeCounter counter;
    processor.addChangeListener (&counter);

    // Writes the value the parameter already has. Posted messages are flushed before the check, so
    // a message sent by mistake would have been counted.
    processor.setParameter (processor.depth, 0.25f);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (counter.calls, 0);

    processor.setParameter (processor.depth, 0.5f);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.calls == 1; }));
    // The counter is destroyed before the processor, so it has to unregister while both exist.
    processor.removeChangeListener (&counter);
}

TEST (VorxAudioProcessorBase, ChangesMadeOnTheAudioThreadReachListenersLaterWithoutAllocating)
{
    GainStageAudioProcessor gain (2, 2.0f, 0.0f);
    ChangeCounter counter;
    gain.addChangeListener (&counter);

    // Starts at -1 so that the check for 0 passes only if the count was really taken. Construction
    // and listener registration stay outside the measured scope because they may allocate.
    long allocations = -1;
    {
        const core::ScopedRealtimeThread audioThread;
        quelbrane_testing::AllocationCounter allocationCounter;
        gain.setGain (0.5f);
        gain.setGain (0.25f);
        allocations = allocationCounter.count();
    }
    EXPECT_EQ (allocations, 0);
    // No messages have been pumped yet, so a call here would mean the listener ran directly on the
    // thread changing the gain.
    EXPECT_EQ (counter.calls, 0);
    // One message for the burst, delivered by the relay on the message thread.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.calls >= 1; }));
    // Pumps on after the first call, so a second message for the same two changes would still show
    // up.
    quelbrane_testing::pumpFor (100);
    EXPECT_EQ (counter.calls, 1);
    gain.removeChangeListener (&counter);
}

TEST (SessionAudioProcessorBase, TheMostRecentlyConstructedInstanceIsFoundUntilItGoes)
{
    // Held by pointer so that it can be destroyed before the last check.
    auto first = std::make_unique<SessionAudioProcessorBase>();
    EXPECT_EQ (SessionAudioProcessorBase::getInstance(), first.get());
    {
        SessionAudioProcessorBase second;
        EXPECT_EQ (SessionAudioProcessorBase::getInstance(), &second);
    }
    // The earlier instance is still alive but is not restored: when the current one goes, the
    // lookup gives null.
    EXPECT_EQ (SessionAudioProcessorBase::getInstance(), nullptr);
    first.reset();
    EXPECT_EQ (SessionAudioProcessorBase::getInstance(), nullptr);
}
