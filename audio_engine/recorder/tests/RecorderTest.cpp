#include "audio_engine/recorder/Recorder.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
struct RecListener : vorx::RecorderListener
{
    bool allowStart = true, onBeat = false;
    juce::StringArray calls;
    vorx::RecorderState lastState;
    juce::String opened, finished, folder, prefix;
    int finishedCount = 0;

    void recordingStarted() override { calls.add ("started"); }
    void recorderStateChanged (const vorx::RecorderState& s) override
    {
        lastState = s;
        calls.add ("state");
    }
    void outputFolderChanged (const juce::String& p) override { folder = p; }
    void fileNamePrefixChanged (const juce::String& p) override { prefix = p; }
    void recordingFilesOpened (const juce::String& p) override
    {
        opened = p;
        calls.add ("opened");
    }
    void recordingStartRequested (bool) override { calls.add ("requested"); }
    void recordingStopped() override { calls.add ("stopped"); }
    void recordingFinished (const juce::String& p) override
    {
        finished = p;
        ++finishedCount;
    }
    bool canStartRecording() override { return allowStart; }
    bool wantsStartOnBeat() override { return onBeat; }
};

/** A recorder over a thread of its own, writing into a temporary folder. */
struct RecSession
{
    quelbrane_testing::TempFolder temp;
    vorx::RecorderThread thread;
    vorx::Recorder recorder { &thread };
    RecListener listener;

    RecSession()
    {
        recorder.addListener (&listener);
        recorder.setOutputs (core::Flags (1));
        recorder.setOutputFolder (temp.file ("rec").getFullPathName());
        recorder.setFileNamePrefix ("set");
        recorder.setInputChannels (3);
        thread.setNonRealtime (true);
        recorder.getAudioCallback()->prepare (44100.0, 512);
    }

    void feed (int samples, float value = 0.25f)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
        recorder.getAudioCallback()->audioDeviceIOCallbackWithContext (buffer.getArrayOfReadPointers(), 2, nullptr, 0,
                                                                       samples, {});
    }
};

TEST (Recorder, RecordsAStemAndReportsItsPathWhenFinished)
{
    RecSession s;
    ASSERT_TRUE (s.recorder.startRecording());
    EXPECT_TRUE (s.recorder.isRecording());
    EXPECT_TRUE (s.listener.lastState.recording);
    const auto path = s.thread.getOutputPaths()[0];
    EXPECT_EQ (s.listener.opened, path + ";;;;;");
    EXPECT_EQ (s.listener.calls.joinIntoString (","), "state,opened,started,requested,state");

    s.feed (30000);
    s.recorder.stopRecording();
    EXPECT_FALSE (s.recorder.isRecording());
    EXPECT_EQ (s.listener.finished, path);
    EXPECT_TRUE (s.recorder.getLastErrors().isEmpty());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 30000);
}

TEST (Recorder, AFailedRecordingFinishesWithAnEmptyTextAndItsReason)
{
    RecSession s;
    ASSERT_TRUE (s.recorder.startRecording());
    s.recorder.stopRecording();
    EXPECT_EQ (s.listener.finishedCount, 1);
    EXPECT_TRUE (s.listener.finished.isEmpty());
    EXPECT_FALSE (s.recorder.getLastErrors().isEmpty());
}

// Lost blocks make the recording incomplete, not unwritten: the stem closed whole is still
// reported, and the loss stays in the errors.
TEST (Recorder, ARecordingThatLostBlocksStillReportsItsStemAndTheLoss)
{
    RecSession s;
    s.thread.setNonRealtime (false);
    ASSERT_TRUE (s.recorder.startRecording());
    const auto path = s.thread.getOutputPaths()[0];
    // One push of many rings' worth: a real-time producer never waits for the writer.
    s.feed (vorx::RecorderThread::fifoCapacity * 16);
    s.recorder.stopRecording();

    EXPECT_EQ (s.listener.finishedCount, 1);
    EXPECT_EQ (s.listener.finished, path);
    EXPECT_TRUE (juce::File (path).existsAsFile());
    EXPECT_TRUE (s.recorder.getLastErrors().joinIntoString (" ").contains ("could not be queued"))
        << s.recorder.getLastErrors().joinIntoString (" ");
}

TEST (Recorder, StoppingWhenIdleStillFinishesWithAnEmptyText)
{
    RecSession s;
    s.recorder.stopRecording();
    EXPECT_EQ (s.listener.finishedCount, 1);
    EXPECT_TRUE (s.listener.finished.isEmpty());
    EXPECT_FALSE (s.listener.calls.contains ("stopped"));
}

TEST (Recorder, AListenerRefusingTheStartKeepsEveryFileClosed)
{
    RecSession s;
    s.listener.allowStart = false;
    EXPECT_FALSE (s.recorder.startRecording());
    EXPECT_FALSE (s.temp.file ("rec").exists() && s.temp.file ("rec").getNumberOfChildFiles (juce::File::findFiles) > 0);
}

TEST (Recorder, ALateListenerLearnsStateFolderAndPrefix)
{
    RecSession s;
    ASSERT_TRUE (s.recorder.startRecording());
    RecListener late;
    s.recorder.addListener (&late);
    EXPECT_TRUE (late.lastState.recording);
    EXPECT_EQ (late.folder, s.temp.file ("rec").getFullPathName());
    EXPECT_EQ (late.prefix, "set");
    s.recorder.removeListener (&late);
    s.feed (100);
    s.recorder.stopRecording();
}

TEST (Recorder, ChoosingFormatsByIndex)
{
    RecSession s;
    s.recorder.setAudioFormat (3);
    auto* flac = s.thread.getFormat();
    ASSERT_NE (dynamic_cast<juce::FlacAudioFormat*> (flac), nullptr);
    s.recorder.setAudioFormat (3);
    EXPECT_EQ (s.thread.getFormat(), flac);

    s.recorder.setAudioFormat (7);
    EXPECT_EQ (s.recorder.getAudioFormatIndex(), 7);
    EXPECT_EQ (s.thread.getFormat(), flac);
    s.recorder.setAudioFormat (3);
    EXPECT_NE (dynamic_cast<juce::FlacAudioFormat*> (s.thread.getFormat()), nullptr);

    s.recorder.setAudioFormat (1);
    ASSERT_TRUE (s.recorder.startRecording());
    EXPECT_TRUE (s.thread.getOutputPaths()[0].endsWith (juce::AiffAudioFormat().getFileExtensions()[0]));
    s.feed (10);
    s.recorder.stopRecording();
}

// A start waiting for the beat writes nothing until the beat arrives on the audio thread.
TEST (Recorder, ADeferredStartWaitsForTheBeat)
{
    RecSession s;
    s.listener.onBeat = true;
    s.recorder.setDeferredStart (true);
    s.recorder.startRecording();
    EXPECT_TRUE (s.recorder.isStartPending());
    EXPECT_FALSE (s.recorder.isRecording());
    EXPECT_TRUE (s.listener.lastState.pending);
    EXPECT_FALSE (s.listener.calls.contains ("opened"));

    s.recorder.startPendingRecording();
    s.recorder.refresh();
    EXPECT_TRUE (s.recorder.isRecording());
    EXPECT_FALSE (s.recorder.isStartPending());
    s.feed (5000, 0.0f);
    const auto path = s.thread.getOutputPaths()[0];
    s.recorder.stopRecording();
    EXPECT_EQ (s.listener.finished, path);
}

TEST (Recorder, RecordingFinishedArrivesOnTheMessageThreadWhenStoppedElsewhere)
{
    RecSession s;
    ASSERT_TRUE (s.recorder.startRecording());
    s.feed (2000);
    const auto path = s.thread.getOutputPaths()[0];
    std::thread stopper ([&] { s.recorder.stopRecording(); });
    stopper.join();
    EXPECT_EQ (s.listener.finishedCount, 0);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return s.listener.finishedCount == 1; }));
    EXPECT_EQ (s.listener.finished, path);
}
// Adding a listener (a new one or one already there) tells every listener the stored
// state, the folder and the prefix again.
TEST (Recorder, AddingAListenerRetellsEveryListener)
{
    RecSession s;
    RecListener second;
    s.listener.calls.clear();
    s.listener.folder.clear();
    s.recorder.addListener (&second);
    EXPECT_EQ (s.listener.calls.joinIntoString (","), "state");
    EXPECT_EQ (s.listener.folder, s.temp.file ("rec").getFullPathName());
    EXPECT_EQ (second.calls.joinIntoString (","), "state");
    EXPECT_EQ (second.prefix, "set");

    s.recorder.addListener (&second);
    EXPECT_EQ (second.calls.size(), 2);
    EXPECT_EQ (s.listener.calls.size(), 2);
    s.recorder.removeListener (&second);
}

// A trigger letter outside A to D changes nothing; a valid one releases a waiting start
// unless a listener waits for the beat.
TEST (Recorder, TriggerInputsReleaseAWaitingStartUnlessTheBeatIsWanted)
{
    RecSession s;
    s.listener.onBeat = true;
    s.recorder.setDeferredStart (true);
    s.recorder.startRecording();
    ASSERT_TRUE (s.recorder.isStartPending());

    s.recorder.setTriggerInput (true, "B");
    s.recorder.refresh();
    EXPECT_TRUE (s.recorder.isStartPending());

    s.listener.onBeat = false;
    s.recorder.setTriggerInput (true, "E");
    s.recorder.refresh();
    EXPECT_TRUE (s.recorder.isStartPending());

    s.recorder.setTriggerInput (true, "C");
    s.recorder.refresh();
    EXPECT_FALSE (s.recorder.isStartPending());
    EXPECT_TRUE (s.recorder.isRecording());
    s.feed (1000);
    s.recorder.stopRecording();
    EXPECT_FALSE (s.listener.finished.isEmpty());
}

TEST (Recorder, PausingAndClosingOutputs)
{
    RecSession s;
    ASSERT_TRUE (s.recorder.startRecording());
    EXPECT_TRUE (s.recorder.setPaused (true));
    EXPECT_FALSE (s.recorder.setPaused (false));
    s.feed (4000);
    ASSERT_TRUE (s.thread.finishWriting());
    const juce::File stem (s.thread.getOutputPaths()[0]);
    EXPECT_TRUE (s.recorder.closeOutputs (0));
    EXPECT_TRUE (s.thread.isPaused());
    EXPECT_TRUE (s.thread.getOutputPaths()[0].isEmpty());
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stem.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4000);
    EXPECT_FALSE (s.recorder.closeOutputs (7));
    EXPECT_TRUE (s.recorder.closeOutputs (-1));
}
} // namespace
