/*
 * Drives a recorder through whole recordings and checks the stem files, the errors and what
 * listeners are told. A typical test builds a session, starts, pushes constant blocks through the
 * audio callback on the test's own thread, stops, and compares the reported paths with the files.
 * The recorder thread writes meanwhile and pauses by itself on trouble, so tests pump messages or
 * call refresh before they look at the recorder's state. The stall tests simulate a full disk or a
 * failing file, and the last test works on the process-wide instances.
 */
#include "audio_engine/recorder/Recorder.h"
#include "audio_engine/recording/AsynchronousOutputStream.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace
{
// Stores what the recorder reports and answers its two questions from flags. The calls list keeps
// the order of state, opened, started, requested and stopped; folder, prefix and finished go to
// fields of their own and do not appear in it.
struct RecListener : vorx::RecorderListener
{
    bool allowStart = true, onBeat = false;
    juce::StringArray calls;
    vorx::RecorderState lastState;
    juce::StringArray opened;
    vorx::FinishedRecording last;
    juce::String finished, folder, prefix; // finished: the stems joined with "|", for short checks
    // Tells a finish with an empty text from no finish at all, as both leave the text empty.
    int finishedCount = 0;

    void recordingStarted() override { calls.add ("started"); }
    void recorderStateChanged (const vorx::RecorderState& s) override
    {
        lastState = s;
        calls.add ("state");
    }
    void outputFolderChanged (const juce::String& p) override { folder = p; }
    void fileNamePrefixChanged (const juce::String& p) override { prefix = p; }
    void recordingFilesOpened (const juce::StringArray& p) override
    {
        opened = p;
        calls.add ("opened");
    }
    void recordingStartRequested (bool) override { calls.add ("requested"); }
    void recordingStopped() override { calls.add ("stopped"); }
    void recordingFinished (const vorx::FinishedRecording& r) override
    {
        last = r;
        finished = r.paths.joinIntoString ("|");
        ++finishedCount;
    }
    bool canStartRecording() override { return allowStart; }
    bool wantsStartOnBeat() override { return onBeat; }
};

/** A recorder over a thread of its own, writing into a temporary folder. */
struct RecSession
{
    // Members are destroyed in reverse order: the recorder goes before the thread whose address it
    // holds, and the temporary folder goes last.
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
        // The number is a channel mask: 3 has bits 0 and 1 set, the pair that output A is written
        // from.
        recorder.setInputChannels (3);
        // Offline mode makes a push wait for room in the ring, so the tests can expect exact stem
        // lengths however fast they feed.
        thread.setNonRealtime (true);
        recorder.getAudioCallback()->prepare (44100.0, 512);
    }

    // Makes one push, whatever its length, on the calling thread. When it returns the samples are
    // queued, not necessarily written. The default 0.25 lies far above the trigger level of
    // 0.00001; a test that wants silence passes 0.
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
    // Read while the stem is open, because closing an output empties its entry.
    const auto path = s.thread.getOutputPaths()[0];
    // The list has one entry per output, open or not, so its index is the output's index; with
    // output A alone, entries 1 to 5 are empty.
    juce::StringArray expectedOpened (path);
    for (int i = 1; i < vorx::RecorderThread::numOutputs; ++i)
        expectedOpened.add ({});
    EXPECT_EQ (s.listener.opened, expectedOpened);
    // The first "state" comes from addListener in the session's constructor; the start itself adds
    // the other four.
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
    // 30000 is one whole block of 16384 and a rest of 13616, so an exact length shows that the
    // stop also wrote the partial block.
    EXPECT_EQ (reader->lengthInSamples, 30000);
}

TEST (Recorder, AFailedRecordingFinishesWithAnEmptyTextAndItsReason)
{
    RecSession s;
    ASSERT_TRUE (s.recorder.startRecording());
    // Stopping before any audio was fed leaves no stem to report, yet the listeners must still
    // hear of the end, once.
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
    // Undoes the session's offline mode, in which the push would wait for the writer. The push
    // below brings 16 x 131072 = 2097152 samples per channel, far more than the ring holds, so
    // some are dropped and counted.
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
    EXPECT_FALSE (s.listener.last.isComplete()) << "the listeners hear of the loss with the stems";
    EXPECT_EQ (s.listener.last.problems, s.recorder.getLastErrors());
}

// Each stem arrives as a path of its own: a folder whose name holds ";" splits nothing.
TEST (Recorder, StemsInAFolderWithASemicolonInItsNameArriveAsAList)
{
    RecSession s;
    const auto folder = s.temp.file ("a;b");
    s.recorder.setOutputFolder (folder.getFullPathName());
    s.recorder.setOutputs (core::Flags (vorx::RecorderThread::outputA | vorx::RecorderThread::outputMix));
    // Output Mix has bit value 4, the third output, so its index is 2 and its pair is channels 4
    // and 5. The mask therefore has to cover six channels. The feed still hands over two, and the
    // Mix stem is expected all the same.
    s.recorder.setInputChannels (0x3f);
    ASSERT_TRUE (s.recorder.startRecording());
    ASSERT_EQ (s.listener.opened.size(), vorx::RecorderThread::numOutputs);
    EXPECT_EQ (juce::File (s.listener.opened[0]).getParentDirectory(), folder);
    EXPECT_EQ (juce::File (s.listener.opened[2]).getParentDirectory(), folder);
    s.feed (3000);
    s.recorder.stopRecording();

    ASSERT_EQ (s.listener.last.paths.size(), 2) << s.listener.last.paths.joinIntoString ("|");
    EXPECT_TRUE (s.listener.last.isComplete()) << s.listener.last.problems.joinIntoString ("; ");
    for (const auto& path : s.listener.last.paths)
    {
        const juce::File stem (path);
        EXPECT_TRUE (stem.existsAsFile()) << path;
        EXPECT_EQ (stem.getParentDirectory(), folder) << path;
    }
}

/** Caps the size of every file this process writes, like a small volume filling up; the
    write past the cap fails (EFBIG) instead of raising SIGXFSZ. */
struct RecFileSizeCap
{
    explicit RecFileSizeCap (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        // Ignored before the limit is lowered, since the signal's default action ends the process.
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = saved;
        // Lowers the soft limit alone. The hard limit stays as it was, so release can raise the
        // soft one again without special rights.
        limited.rlim_cur = bytes;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }
    ~RecFileSizeCap() { release(); }
    // May run twice, by hand and from the destructor: the first call clears both markers, so the
    // second does nothing. The limit goes back before the signal handler, or a write in between
    // could still end the process.
    void release()
    {
        if (active)
            setrlimit (RLIMIT_FSIZE, &saved);
        active = false;
        if (previousHandler != SIG_ERR)
            std::signal (SIGXFSZ, previousHandler);
        previousHandler = SIG_ERR;
    }
    rlimit saved {};
    void (*previousHandler) (int) = SIG_ERR;
    bool active = false;
};

/** What makes the recorder thread pause a running recording. */
enum class RecStall
{
    fullDisk,   // the free-space guard
    failingStem // a stem's file stops taking bytes
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name of the stall
// instead of its raw bytes.
void PrintTo (RecStall stall, std::ostream* os) { *os << (stall == RecStall::fullDisk ? "fullDisk" : "failingStem"); }

/** A recording session that stalls: the recorder thread pauses it by itself, so the
    recorder no longer counts as recording, while its stems stay open. */
struct StalledRecording
{
    explicit StalledRecording (RecStall kind) : stall (kind)
    {
        // The probe holds its own share of the flag. The session is declared before the flag and
        // so destroyed after it, and its thread may ask for free space until then. 500000 bytes
        // lie below the thread's threshold of 1048576; 1 << 34 is 16 GiB, well above it.
        s.thread.setFreeSpaceProbe ([full = diskFull] (const juce::File&) -> juce::int64 {
            return full->load() ? 500000 : juce::int64 (1) << 34;
        });
    }

    /** Starts, then feeds whole blocks until the recorder thread paused the recording. */
    bool startAndStall()
    {
        if (! s.recorder.startRecording())
            return false;
        path = s.thread.getOutputPaths()[0];
        // One whole block goes through before the trouble begins, so later checks can count on at
        // least 16384 samples in the stem.
        s.feed (vorx::RecorderThread::blockSize);
        if (! quelbrane_testing::pumpUntil ([this] { return s.thread.getQueuedSamples() == 0; }))
            return false;
        // A block of a stereo 16-bit stem takes 16384 x 2 x 2 = 65536 bytes. A cap of 100000 lets
        // the first block pass and stops the second, which would end beyond 131072.
        if (stall == RecStall::fullDisk)
            diskFull->store (true);
        else
            cap = std::make_unique<RecFileSizeCap> (100000);
        // The number of blocks until the pause depends on timing, so the loop goes on until it
        // sees one. The bound of 40 turns a pause that never comes into a failed test instead of
        // an endless one.
        for (int block = 0; block < 40 && s.recorder.isRecording(); ++block)
        {
            s.feed (vorx::RecorderThread::blockSize);
            // Waiting for the pause as well matters: once paused, the ring may keep what it holds,
            // and waiting for it to empty would use up the whole time-out.
            quelbrane_testing::pumpUntil ([this] { return s.thread.getQueuedSamples() == 0 || ! s.recorder.isRecording(); });
        }
        // The pause reaches the recorder through a change message.
        quelbrane_testing::pumpUntil ([this] { return ! s.recorder.isRecording(); });
        // Both halves are needed, as an ordinary stop also ends "recording" but leaves no output
        // open.
        return ! s.recorder.isRecording() && s.thread.hasOpenOutputs();
    }

    /** The disk has room again. */
    void clear()
    {
        diskFull->store (false);
        // The limit applies to the whole process, so it has to be lifted before the next recording
        // writes its own files.
        if (cap != nullptr)
            cap->release();
    }

    // Tries a limit of 2^40 bytes, too high to disturb any write here. The result is read before
    // the probe's destructor restores the old limit.
    bool capSettable() const
    {
        RecFileSizeCap probe (rlim_t (1) << 40);
        return probe.active;
    }

    RecSession s;
    const RecStall stall;
    std::shared_ptr<std::atomic<bool>> diskFull = std::make_shared<std::atomic<bool>> (false);
    // Declared after the session, so the limit is gone before the session is torn down with stems
    // that may still be open.
    std::unique_ptr<RecFileSizeCap> cap;
    juce::String path;
};

/** The length a stem's header declares. */
juce::int64 recStemLength (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An unreadable file gives -1, which fails the length checks instead of crashing on a null
    // reader.
    return reader != nullptr ? reader->lengthInSamples : -1;
}

// Runs each test below once per kind of stall.
class RecorderStall : public ::testing::TestWithParam<RecStall>
{
};

// The stall leaves the recorder "not recording"; the stop still closes every stem, so the
// headers are written at once and the recording is reported with its problem.
TEST_P (RecorderStall, AStopClosesEveryStemOfTheStalledRecording)
{
    StalledRecording r (GetParam());
    if (GetParam() == RecStall::failingStem && ! r.capSettable())
        GTEST_SKIP() << "the file size limit cannot be set here";
    ASSERT_TRUE (r.startAndStall()) << r.s.thread.getErrors().joinIntoString ("; ");
    r.clear();

    r.s.recorder.stopRecording();
    EXPECT_FALSE (r.s.thread.hasOpenOutputs());
    EXPECT_FALSE (r.s.recorder.holdsOpenStems());
    EXPECT_EQ (r.s.listener.finishedCount, 1);
    EXPECT_FALSE (r.s.listener.last.isComplete());
    // A failed file refuses every write after its failure, its header among them; a stem
    // stalled by the guard has its header written now.
    if (GetParam() == RecStall::fullDisk)
    {
        // A minimum rather than an exact length: how many blocks were written after the first one
        // depends on when the guard noticed the full disk.
        EXPECT_GE (recStemLength (juce::File (r.path)), vorx::RecorderThread::blockSize) << "the header holds the length written";
    }
}

// A record press after the stall ends the stalled recording and records into new files:
// nothing is appended to the old stem.
TEST_P (RecorderStall, TheNextRecordingStartsNewStems)
{
    StalledRecording r (GetParam());
    if (GetParam() == RecStall::failingStem && ! r.capSettable())
        GTEST_SKIP() << "the file size limit cannot be set here";
    ASSERT_TRUE (r.startAndStall()) << r.s.thread.getErrors().joinIntoString ("; ");
    r.clear();

    ASSERT_TRUE (r.s.recorder.startRecording());
    EXPECT_TRUE (r.s.recorder.isRecording());
    EXPECT_EQ (r.s.listener.finishedCount, 1) << "the stalled recording was closed and reported";
    EXPECT_FALSE (r.s.listener.last.isComplete());
    // Measured after the new start, which has closed the old stem. An earlier size could miss
    // bytes that closing adds and make the comparison at the end fail.
    const auto oldBytes = juce::File (r.path).getSize();
    if (GetParam() == RecStall::fullDisk)
    {
        EXPECT_GE (recStemLength (juce::File (r.path)), vorx::RecorderThread::blockSize) << "the header holds the length written";
    }
    const auto newPath = r.s.thread.getOutputPaths()[0];
    EXPECT_NE (newPath, r.path);

    r.s.feed (1000);
    r.s.recorder.stopRecording();
    EXPECT_EQ (r.s.listener.finishedCount, 2);
    EXPECT_EQ (r.s.listener.last.paths, juce::StringArray (newPath));
    EXPECT_TRUE (r.s.listener.last.isComplete()) << r.s.listener.last.problems.joinIntoString ("; ");
    // Exactly the 1000 samples fed after the second start: nothing left in the ring from the
    // stalled recording may reach the new stem.
    EXPECT_EQ (recStemLength (juce::File (newPath)), 1000);
    EXPECT_EQ (juce::File (r.path).getSize(), oldBytes) << "nothing was appended to the old stem";
}

// The function supplies readable test names; GoogleTest accepts letters, digits and underscores in
// them.
INSTANTIATE_TEST_SUITE_P (Stalls, RecorderStall, ::testing::Values (RecStall::fullDisk, RecStall::failingStem),
                          [] (const auto& info) { return std::string (info.param == RecStall::fullDisk ? "FullDisk" : "FailingStem"); });

TEST (Recorder, StoppingWhenIdleStillFinishesWithAnEmptyText)
{
    RecSession s;
    s.recorder.stopRecording();
    EXPECT_EQ (s.listener.finishedCount, 1);
    EXPECT_TRUE (s.listener.finished.isEmpty());
    // Nothing was running, so the listeners hear of a finish but not of a stop.
    EXPECT_FALSE (s.listener.calls.contains ("stopped"));
}

TEST (Recorder, AListenerRefusingTheStartKeepsEveryFileClosed)
{
    RecSession s;
    s.listener.allowStart = false;
    EXPECT_FALSE (s.recorder.startRecording());
    // Passes both when the folder was never made and when it exists without files.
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
    // The late listener is destroyed before the session, so it must leave while the recorder could
    // still call it.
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
    // Choosing the current index again must keep the format object, not replace it with an equal
    // one.
    s.recorder.setAudioFormat (3);
    EXPECT_EQ (s.thread.getFormat(), flac);

    // An index without a format is remembered, but the thread keeps the format it had. After the
    // return to 3 only the type is checked, because the object may be a new one.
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
    // The result is not checked, as this start neither records nor opens a file yet; the pending
    // state below is what counts.
    s.recorder.startRecording();
    EXPECT_TRUE (s.recorder.isStartPending());
    EXPECT_FALSE (s.recorder.isRecording());
    EXPECT_TRUE (s.listener.lastState.pending);
    EXPECT_FALSE (s.listener.calls.contains ("opened"));

    s.recorder.startPendingRecording();
    // Lets the recorder take up the released start at once, without waiting for a change message
    // to be delivered.
    s.recorder.refresh();
    EXPECT_TRUE (s.recorder.isRecording());
    EXPECT_FALSE (s.recorder.isStartPending());
    // Silence on purpose: the beat has released the start, so the stem must be written and
    // reported whatever the level.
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
    // The stop has returned by now, but this thread has not run its message loop since, so the
    // report must still be waiting. Pumping below delivers it.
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
    // The session's constructor has already caused one "state" call and set the folder; both are
    // cleared so that what follows comes from adding the second listener.
    s.listener.calls.clear();
    s.listener.folder.clear();
    s.recorder.addListener (&second);
    EXPECT_EQ (s.listener.calls.joinIntoString (","), "state");
    EXPECT_EQ (s.listener.folder, s.temp.file ("rec").getFullPathName());
    EXPECT_EQ (second.calls.joinIntoString (","), "state");
    EXPECT_EQ (second.prefix, "set");

    s.recorder.addListener (&second);
    // One call per addListener. Had the second listener been registered twice, the repeated add
    // would have reached it twice and made this 3.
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

    // With the beat no longer wanted, a valid letter would release the start. That it stays
    // pending after "E" is therefore due to the letter.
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
    // The result is the new paused state, not success, so resuming returns false.
    EXPECT_TRUE (s.recorder.setPaused (true));
    EXPECT_FALSE (s.recorder.setPaused (false));
    s.feed (4000);
    // Closes the intake and writes what is queued. 4000 samples are less than one block of 16384,
    // so without this step they could still sit in the ring when the output closes.
    ASSERT_TRUE (s.thread.finishWriting());
    const juce::File stem (s.thread.getOutputPaths()[0]);
    EXPECT_TRUE (s.recorder.closeOutputs (0));
    EXPECT_TRUE (s.thread.isPaused());
    EXPECT_TRUE (s.thread.getOutputPaths()[0].isEmpty());
    // The stream is released because the reader takes it over; true has it deleted even if no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stem.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4000);
    // There are six outputs, so 7 is out of range and refused, while -1 is accepted.
    EXPECT_FALSE (s.recorder.closeOutputs (7));
    EXPECT_TRUE (s.recorder.closeOutputs (-1));
}
// Checked at compile time, because the test below relies on the process-wide instances of all
// three classes.
static_assert (std::is_base_of_v<core::Singleton<vorx::Recorder>, vorx::Recorder>);
static_assert (std::is_base_of_v<core::Singleton<vorx::RecorderThread>, vorx::RecorderThread>);
static_assert (std::is_base_of_v<core::Singleton<vorx::SharedAsynchronousOutputStreamThread>, vorx::SharedAsynchronousOutputStreamThread>);

// The process-wide recorder records through the process-wide thread; its reset ends them
// in the shutdown order (recorder, recorder thread, then the shared writer thread its stems
// used), and the next use makes new ones.
TEST (Recorder, TheProcessWideRecorderGoesWithItsThreadAndWriterThread)
{
    quelbrane_testing::TempFolder temp;
    for (int round = 0; round < 2; ++round)
    {
        auto& recorder = vorx::Recorder::getInstance();
        // Looks without creating, so it shows that making the recorder also made its thread.
        ASSERT_NE (vorx::RecorderThread::getInstanceWithoutCreating(), nullptr);
        RecListener listener;
        recorder.addListener (&listener);
        recorder.setOutputs (core::Flags (vorx::RecorderThread::outputA));
        recorder.setOutputFolder (temp.file ("round" + juce::String (round)).getFullPathName());
        recorder.setInputChannels (3);
        vorx::RecorderThread::getInstance().setNonRealtime (true);
        recorder.getAudioCallback()->prepare (44100.0, 512);
        ASSERT_TRUE (recorder.startRecording());
        juce::AudioBuffer<float> buffer (2, 2000);
        buffer.clear();
        // A single sample of 0.5 keeps the buffer from being pure silence.
        buffer.setSample (0, 10, 0.5f);
        recorder.getAudioCallback()->audioDeviceIOCallbackWithContext (buffer.getArrayOfReadPointers(), 2, nullptr, 0, 2000, {});
        EXPECT_TRUE (vorx::SharedAsynchronousOutputStreamThread::hasInstance());
        recorder.stopRecording();
        EXPECT_EQ (listener.last.paths.size(), 1);
        // The listener lives for one round only, so it leaves before the recorder is deleted.
        recorder.removeListener (&listener);

        // Only the recorder is deleted by hand; the checks below expect the other two to have gone
        // with it. The second round then has to record with new instances.
        vorx::Recorder::deleteInstance();
        EXPECT_EQ (vorx::Recorder::getInstanceWithoutCreating(), nullptr);
        EXPECT_EQ (vorx::RecorderThread::getInstanceWithoutCreating(), nullptr);
        EXPECT_FALSE (vorx::SharedAsynchronousOutputStreamThread::hasInstance());
    }
}
} // namespace
