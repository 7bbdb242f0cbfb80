#include "engine/graph/processors/tests/RecordSampleTestRig.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::PadAudioProcessor;
using recsample_test::maxDifference;
using recsample_test::RecordSampleRig;

constexpr float recordSampleOneLsb = 1.0f / 32768.0f;

/** Reads a WAV file whole; empty when it cannot. */
juce::AudioBuffer<float> recordSampleReadWav (const juce::File& file, unsigned int& bits, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> out;
    if (reader == nullptr)
        return out;
    bits = reader->bitsPerSample;
    rate = reader->sampleRate;
    out.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&out, 0, out.getNumSamples(), 0, true, true);
    return out;
}

/** Runs the recorder's message-thread work until its stop has finished (the WAV written). */
bool recordSampleFinishStop (RecordSampleRig& rig, int blockSize)
{
    return quelbrane_testing::pumpUntil ([&] {
        rig.recorder.dispatchPendingChange();
        if (rig.recorder.isBusy())
            rig.renderBlock (blockSize);
        return ! rig.recorder.isBusy();
    });
}

struct RecordSampleSingleTakeCase
{
    double rate;
    int block;
    int expectedLength;
};

TEST (RecordSampleRecording, ASingleTakeHoldsExactlyTheInputOfItsSpanAndIsWrittenAsSixteenBitWav)
{
    // 4 beats at 120 bpm, exactly: ending inside a block (44.1 kHz) and on a block's end.
    const RecordSampleSingleTakeCase cases[] = { { 44100.0, 256, 88200 }, { 48000.0, 480, 96000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, blocks of " + juce::String (c.block));
        quelbrane_testing::TempFolder temp;
        const auto file = temp.file ("take.wav");
        RecordSampleRig rig (c.rate, c.block);
        ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, std::make_unique<juce::FileOutputStream> (file), 4, false, false));
        const int length = static_cast<int> (rig.recorder.getTakeLength());
        ASSERT_EQ (length, c.expectedLength);
        rig.recorder.beginRecording();
        EXPECT_TRUE (rig.recorder.isRecordingOn());
        EXPECT_TRUE (rig.pad.isRecording());

        rig.renderSamples (length, c.block);
        // The take is full; the next block installs it and ends the recording.
        EXPECT_TRUE (rig.recorder.isRecordingOn());
        rig.renderBlock (c.block);
        EXPECT_FALSE (rig.recorder.isRecordingOn());
        EXPECT_FALSE (rig.pad.isRecording());

        const auto take = rig.readPadMedia();
        ASSERT_EQ (take.getNumSamples(), length);
        // The pad played the empty take meanwhile, so the take is the input, sample for
        // sample (but for the pad's denormal guard of 1e-20 in its silence).
        EXPECT_LT (maxDifference (take, 0, rig.inputSpan (0, length), 0, length), 1.0e-12f);

        // The pad loops the take.
        ASSERT_TRUE (recordSampleFinishStop (rig, c.block));
        EXPECT_TRUE (rig.pad.isPlaying());
        EXPECT_TRUE (rig.pad.isLooping());
        EXPECT_EQ (rig.session.trackRefreshes.load(), 1);
        EXPECT_FALSE (rig.session.lastRefreshWasDrum.load());

        unsigned int bits = 0;
        double rate = 0.0;
        const auto written = recordSampleReadWav (file, bits, rate);
        EXPECT_EQ (bits, 16u);
        EXPECT_EQ (rate, c.rate);
        ASSERT_EQ (written.getNumChannels(), 2);
        ASSERT_EQ (written.getNumSamples(), length);
        EXPECT_LE (maxDifference (written, 0, take, 0, length), recordSampleOneLsb);

        // The installed take stays with the recorder while the pad plays it.
        EXPECT_EQ (rig.recorder.getNumTakesHeld(), 1);
    }
}

struct RecordSampleContinuousCase
{
    double rate;
    int preparedBlock;
    int block;
};

TEST (RecordSampleRecording, TakeAfterTakeEachTakeHoldsThePadsRenderingPlusTheInputOfItsSpan)
{
    // Blocks shorter than prepared, or not dividing the take, end takes inside a block.
    const RecordSampleContinuousCase cases[] = { { 44100.0, 256, 100 }, { 48000.0, 256, 37 }, { 44100.0, 441, 441 }, { 48000.0, 480, 256 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, prepared " + juce::String (c.preparedBlock) + ", blocks of " + juce::String (c.block));
        RecordSampleRig rig (c.rate, c.preparedBlock);
        rig.keepOutput = true;
        ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, true, false));
        const int length = static_cast<int> (rig.recorder.getTakeLength());
        rig.recorder.beginRecording();
        const auto takes = recsample_test::recordTakes (rig, c.block, 4);
        ASSERT_EQ (takes.size(), 4u);

        // While the first take is recorded the pad plays an empty one: the take is the input.
        EXPECT_EQ (takes[0].getMagnitude (0, length), 0.0f);
        EXPECT_LT (maxDifference (takes[1], 0, rig.inputSpan (0, length), 0, length), 1.0e-12f);
        // Every take spans exactly its stretch of input, and holds what the pad rendered there
        // (the block, overwritten with it in record mode 2) plus that input.
        for (size_t t = 2; t < takes.size(); ++t)
        {
            ASSERT_EQ (takes[t].getNumSamples(), length);
            int checked = 0;
            for (int i = 0; i < length; ++i)
            {
                const auto s = static_cast<std::int64_t> (t - 1) * length + i;
                if (! recsample_test::overwrittenWithPad (s, c.block, length))
                    continue;
                ++checked;
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (takes[t].getSample (ch, i), rig.output[ch][static_cast<size_t> (s)] + rig.input (ch, s)) << "take " << t << " sample " << i;
            }
            EXPECT_GT (checked, length - c.block);
        }
        // No double free while the prior media and the takes changed hands (ASan).
        rig.recorder.cancelRecording();
        EXPECT_EQ (rig.pad.getMediaSource(), nullptr);
        EXPECT_EQ (rig.recorder.getNumTakesHeld(), 0);
        EXPECT_FALSE (rig.recorder.isBusy());
    }
}

TEST (RecordSampleRecording, StoppingMidTakeFillsItsRestFromThePreviousTakeAndWritesTheLastCompleteTake)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("overdub.wav");
    RecordSampleRig rig (44100.0, 256);
    rig.keepOutput = true;
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, std::make_unique<juce::FileOutputStream> (file), 2, true, true));
    const int length = static_cast<int> (rig.recorder.getTakeLength());
    ASSERT_EQ (length, 44100);
    rig.recorder.beginRecording();
    rig.renderSamples (length + length / 2, 100);
    const auto firstTake = rig.readPadMedia();
    const int stoppedAt = static_cast<int> (rig.inputPosition - length);

    rig.recorder.endRecording();
    EXPECT_FALSE (rig.pad.isRecording());
    ASSERT_TRUE (recordSampleFinishStop (rig, 100));

    const auto completed = rig.readPadMedia();
    ASSERT_EQ (completed.getNumSamples(), length);
    // What was recorded of the take stays; its rest is the first take's.
    for (int i = 0; i < stoppedAt; ++i)
    {
        const auto s = static_cast<std::int64_t> (length) + i;
        if (! recsample_test::overwrittenWithPad (s, 100, length))
            continue;
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (completed.getSample (ch, i), rig.output[ch][static_cast<size_t> (s)] + rig.input (ch, s)) << i;
    }
    EXPECT_EQ (maxDifference (completed, stoppedAt, firstTake, stoppedAt, length - stoppedAt), 0.0f);

    unsigned int bits = 0;
    double rate = 0.0;
    const auto written = recordSampleReadWav (file, bits, rate);
    EXPECT_EQ (bits, 16u);
    ASSERT_EQ (written.getNumSamples(), length);
    EXPECT_LE (maxDifference (written, 0, firstTake, 0, length), recordSampleOneLsb);
    EXPECT_TRUE (rig.session.lastRefreshWasDrum.load());
    EXPECT_TRUE (rig.pad.isLooping());
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 1);
}

TEST (RecordSampleRecording, StoppingDuringTheFirstTakeOfAnOverdubFillsFromThePadsMediaAndWritesWhatWasRecorded)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("first.wav");
    RecordSampleRig rig (44100.0, 256);
    juce::AudioBuffer<float> prior (2, 88200);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < prior.getNumSamples(); ++i)
            prior.setSample (ch, i, 0.125f * std::sin (0.01f * static_cast<float> (i + ch)));
    rig.pad.setMedia (rig.makeMedia (prior, 44100.0), true, 120.0, 4);
    ASSERT_NE (rig.pad.getMediaSource(), nullptr);

    // Continuous with a media: the take is the media's 4 beats long, and overdubs it.
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, std::make_unique<juce::FileOutputStream> (file), 16, true, false));
    EXPECT_EQ (rig.recorder.getTakeBeats(), 4);
    const int length = static_cast<int> (rig.recorder.getTakeLength());
    rig.recorder.beginRecording();
    rig.renderSamples (25600, 256);
    rig.recorder.endRecording();
    ASSERT_TRUE (recordSampleFinishStop (rig, 256));

    const auto completed = rig.readPadMedia();
    ASSERT_EQ (completed.getNumSamples(), length);
    // The rest of the take is the pad's media from where the recording stopped.
    EXPECT_EQ (maxDifference (completed, 25600, prior, 25600, length - 25600), 0.0f);
    // No take was completed: the file has the one completed at the stop, not silence.
    unsigned int bits = 0;
    double rate = 0.0;
    const auto written = recordSampleReadWav (file, bits, rate);
    ASSERT_EQ (written.getNumSamples(), length);
    EXPECT_LE (maxDifference (written, 0, completed, 0, length), recordSampleOneLsb);
    EXPECT_GT (written.getMagnitude (0, length), 0.1f);
}

TEST (RecordSampleRecording, TheBeatsThatRepeatOneTakeSetTheRepeatFrequencyWithNotification)
{
    struct Listener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (index == PadAudioProcessor::repeatFreqParameter)
            {
                ++calls;
                last = value;
            }
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int calls = 0;
        float last = -1.0f;
    };
    const std::pair<int, float> cases[] = { { 1, 0.5f }, { 2, 0.6f }, { 4, 0.7f }, { 8, 0.8f }, { 16, 0.9f }, { 3, 0.0f }, { 32, 0.0f } };
    for (const auto& [beats, expected] : cases)
    {
        SCOPED_TRACE (beats);
        RecordSampleRig rig (44100.0, 256);
        Listener listener;
        ASSERT_TRUE (rig.pad.addPadListener (&listener));
        ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, beats, false, false));
        rig.recorder.beginRecording();
        rig.renderBlock (256);
        rig.renderBlock (256);
        EXPECT_FLOAT_EQ (rig.pad.getParameterValue (PadAudioProcessor::repeatFreqParameter), expected);
        EXPECT_EQ (listener.calls, expected > 0.0f ? 1 : 0);
        if (expected > 0.0f)
        {
            EXPECT_FLOAT_EQ (listener.last, expected);
        }
        rig.recorder.cancelRecording();
        rig.pad.removePadListener (&listener);
    }
}

TEST (RecordSampleRecording, CancelDropsTheTakesAndClearsThePad)
{
    RecordSampleRig rig (44100.0, 256);
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, std::make_unique<juce::MemoryOutputStream>(), 1, true, false));
    rig.recorder.beginRecording();
    rig.renderSamples (60000, 256);
    ASSERT_NE (rig.pad.getMediaSource(), nullptr);
    rig.recorder.cancelRecording();
    EXPECT_FALSE (rig.recorder.isRecordingOn());
    EXPECT_FALSE (rig.recorder.isBusy());
    EXPECT_FALSE (rig.pad.isRecording());
    EXPECT_TRUE (rig.pad.isLooping());
    EXPECT_EQ (rig.pad.getMediaSource(), nullptr);
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 0);
    // Blocks after the cancel leave the pad alone.
    rig.renderSamples (2048, 256);
    EXPECT_EQ (rig.pad.getMediaSource(), nullptr);
    // And the recorder can be armed again.
    EXPECT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, false, false));
}

TEST (RecordSampleRecording, CancelKeepsATakeThePadCannotLetGoOfUntilThePadHasAnotherMedia)
{
    juce::AudioBuffer<float> other (2, 1000);
    other.clear();
    RecordSampleRig rig (44100.0, 256);
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, true, false));
    rig.recorder.beginRecording();
    rig.renderSamples (4096, 256);
    const auto* playing = rig.pad.getMediaSource();
    ASSERT_NE (playing, nullptr);

    // Without an open audio device the pad cannot drop its media: the take stays alive.
    rig.session.audioDeviceOpen = false;
    rig.recorder.cancelRecording();
    EXPECT_EQ (rig.pad.getMediaSource(), playing);
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 1);
    rig.pad.discardPendingMedia();

    // Once the pad plays something else, the next arming lets the kept take go.
    rig.session.audioDeviceOpen = true;
    rig.pad.setMedia (rig.makeMedia (other, 44100.0), true, 120.0, 1);
    ASSERT_NE (rig.pad.getMediaSource(), playing);
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, false, false));
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 2);
    rig.recorder.cancelRecording();
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 0);
}

TEST (RecordSampleRecording, ANewRecordingIsRefusedUntilTheStopHasFinished)
{
    RecordSampleRig rig (44100.0, 256);
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, true, false));
    rig.recorder.beginRecording();
    rig.renderSamples (4096, 256);
    EXPECT_FALSE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, true, false));
    rig.recorder.endRecording();
    EXPECT_FALSE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, true, false));
    ASSERT_TRUE (recordSampleFinishStop (rig, 256));
    // The pad plays the completed take; arming again makes it the prior media, freed once
    // the first new take replaces it.
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, true, false));
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 3);
    rig.recorder.beginRecording();
    rig.renderSamples (30000, 256);
    rig.recorder.dispatchPendingChange();
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 2);
    rig.recorder.cancelRecording();
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 0);
}

TEST (RecordSampleRecording, DeletingTheRecorderWithARecordingOrAWriteInFlightFreesEverything)
{
    for (const int stage : { 0, 1, 2 })
    {
        SCOPED_TRACE (stage);
        quelbrane_testing::TempFolder temp;
        graph_test::FakeGraphSession session;
        session.clock.setTempo (120.0, false);
        auto recorder = std::make_unique<quelbrane_engine::RecordSampleAudioProcessor> (session);
        auto pad = std::make_unique<PadAudioProcessor> ("Pad", true, session);
        recorder->prepareToPlay (44100.0, 256);
        pad->prepareToPlay (44100.0, 256);
        ASSERT_TRUE (recorder->startPadRecording (pad.get(), std::make_unique<juce::FileOutputStream> (temp.file ("t.wav")), 1, true, false));
        recorder->beginRecording();
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        const auto render = [&] {
            block.clear();
            session.renderBlock (256, [&] { recorder->processBlock (block, midi); });
        };
        for (int i = 0; i < 200; ++i)
            render();
        if (stage >= 1)
        {
            recorder->endRecording();
            render();
        }
        if (stage >= 2)
            recorder->dispatchPendingChange();  // the write starts
        // The session deletes its pads before the recorder.
        pad.reset();
        recorder.reset();
    }
}
} // namespace
