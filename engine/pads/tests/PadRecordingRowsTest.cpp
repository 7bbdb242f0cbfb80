// Pad recording against a real sample database: the recording's file names, its track
// description and row, and the end of a take loading the new track into the pad.

#include "engine/pads/tests/PadRowsTestSupport.h"

#include "engine/graph/sequencer/Sequencer.h"

namespace pad_recording_rows_test
{
using quelbrane_engine::Pad;

/** The grid session double with the recording services a pad asks for. */
class RecordingGridSession : public pad_rows_test::GridPadSession
{
public:
    // The length is kept in beats, and the double takes any value without limiting it.
    int getRecordLength() override { return recordLength; }
    void setRecordLength (int beats) override { recordLength = beats; }
    bool isRecordLengthFromPad() override { return fromPad; }
    juce::File getRecordingsFolder() override { return recordingsFolder; }
    // Keeps just the last state and ignores which kind of pad asked.
    void setFocusSuspended (int, bool on) override { suspended = on; }
    // Accepts every take and keeps its output stream open without writing to it. The tests play
    // the recorder's part: they close the stream, write or leave the file, and then report the
    // result to the pad.
    bool startPadRecorder (quelbrane_engine::PadAudioProcessor&, std::unique_ptr<juce::OutputStream> destination, int, bool, int,
                           double) override
    {
        stream = std::move (destination);
        return true;
    }
    // In beats. A pattern take stores this value as the replay quantize of its pad row.
    double getDrumQuantize() override { return 0.25; }

    int recordLength = 1;
    // When set, the record length follows the media in the pad instead of the chosen index, and
    // pattern passes repeat until switched off.
    bool fromPad = false;
    bool suspended = false;
    juce::File recordingsFolder;
    // Must be reset before a test rewrites the file or expects it to be deleted, since the stream
    // holds the file open until then.
    std::unique_ptr<juce::OutputStream> stream;
};

/** One loop pad on a prepared processor, a loop grid, the clock at 120 bpm. */
class PadRecordingRows : public rows_testing::SampleRowsFixture
{
protected:
    void SetUp() override
    {
        rows_testing::SampleRowsFixture::SetUp();
        loopGrid = addGrid();
        session.gridIds = { loopGrid, -1 };
        session.features.drumming = true;
        // Just named here, not created; one test relies on the folder being missing.
        session.recordingsFolder = samplesFolder().getChildFile ("_recordings");
        // At 120 bpm a beat lasts half a second, from which the expected durations follow.
        session.graph.clock.setTempo (120.0, false);
        processor.prepareToPlay (44100.0, 512);
        pad = std::make_unique<Pad> (session, 0, Pad::loopPad, 0);
        pad->setAudioProcessor (&processor);
        // The session holds a plain pointer and does not own the pad.
        session.pads.push_back (pad.get());
    }

    // The session's list is emptied before the pad it points to is destroyed.
    void TearDown() override
    {
        session.pads.clear();
        pad.reset();
    }

    // Makes the parent folder if needed and returns the file, so calls can be chained. It uses
    // EXPECT because a fatal gtest check cannot be used in a function that returns a value.
    juce::File writeWav (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (columns_test::writeConstantWav (file, 0.25f));
        return file;
    }

    // Runs the message loop, handing over the pad's deferred work before each look at the
    // condition, and gives up with false after 30 seconds.
    bool deliverUntil (const std::function<bool()>& condition)
    {
        return quelbrane_testing::pumpUntil (
            [&] {
                pad->deliverDeferred();
                return condition();
            },
            30000);
    }

    // The session comes before the processor and the pad, as both are built on it.
    RecordingGridSession session;
    quelbrane_engine::PadAudioProcessor processor { "Pad", true, session.graph };
    std::unique_ptr<Pad> pad;
    std::int64_t loopGrid = -1;
};

// The first argument is the length in beats, the second selects a pattern. Four beats at 120 bpm
// give 2.0 seconds, two beats give 1.0.
TEST_F (PadRecordingRows, DescriptionCarriesTheTrackColumnsAndAUniqueName)
{
    pad->prepareRecordingDescription (4, false);
    const auto& description = pad->getRecordingDescription();
    EXPECT_EQ (description["name"].toString(), "Record");
    EXPECT_DOUBLE_EQ (static_cast<double> (description["duration"]), 2.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (description["bpm"]), 120.0);
    EXPECT_EQ (static_cast<int> (description["typeId"]), 1);
    EXPECT_EQ (static_cast<int> (description["isUser"]), 1);
    EXPECT_EQ (static_cast<int> (description["beats"]), 4);
    EXPECT_EQ (static_cast<int> (description["sampleSourceId"]), 6);
    // Style and key are compared with the collection's own answers, so the test does not depend on
    // particular row ids.
    EXPECT_EQ (static_cast<juce::int64> (description["styleId"]), collection().getStyleId ({}));
    EXPECT_EQ (static_cast<juce::int64> (description["keyId"]), collection().getKeyId ({}));

    // The name is made unique among the tracks.
    addTrack (writeWav (temp.folder.getChildFile ("taken.wav")).getFullPathName(), { { "name", "Record" } });
    // The name is looked up when the description is prepared, so it has to be prepared again after
    // the row "Record" was added.
    pad->prepareRecordingDescription (4, false);
    // The database's numbering of a taken name.
    EXPECT_EQ (pad->getRecordingDescription()["name"].toString(), "Record (1)");
    pad->prepareRecordingDescription (2, true);
    EXPECT_EQ (pad->getRecordingDescription()["name"].toString(), "Pattern");
    EXPECT_DOUBLE_EQ (static_cast<double> (pad->getRecordingDescription()["duration"]), 1.0);
}

TEST_F (PadRecordingRows, WithoutADescriptionNothingIsInserted)
{
    // Asking for the row without a prepared description is allowed and answers with -1.
    EXPECT_EQ (pad->insertRecordedTrack(), -1);
}

TEST_F (PadRecordingRows, FileNamesCarryTheDateAndANumberWhenTaken)
{
    const auto folder = session.recordingsFolder;
    // juce::Time counts months from zero, so 11 shows as 12 in the file name. The last argument
    // makes it local time, which is also what formatted() uses.
    const juce::Time at (2026, 11, 17, 21, 5, 9, 0, true);
    // The name contains a colon and a slash on purpose: both must be removed, and the slash must
    // not lead into a subfolder.
    const auto first = Pad::recordingFileIn (folder, "Record: take/1", at, ".wav");
    EXPECT_EQ (first.getParentDirectory(), folder);
    EXPECT_TRUE (first.getFileName().startsWith (juce::File::createLegalFileName ("Record: take/1")));
    EXPECT_TRUE (first.getFileName().endsWith (at.formatted ("%Y-%m-%d %H-%M-%S") + ".wav"));
    // A name that is already legal passes through createLegalFileName unchanged.
    EXPECT_EQ (first.getFileName(), juce::File::createLegalFileName (first.getFileName()));

    // recordingFileIn picks a name and creates nothing, so the file has to exist before the next
    // call can find the name taken. Numbering then starts at 2.
    writeWav (first);
    const auto second = Pad::recordingFileIn (folder, "Record: take/1", at, ".wav");
    EXPECT_EQ (second.getFileName(), first.getFileNameWithoutExtension() + " (2).wav");
    writeWav (second);
    EXPECT_EQ (Pad::recordingFileIn (folder, "Record: take/1", at, ".wav").getFileName(),
               first.getFileNameWithoutExtension() + " (3).wav");
    // The extension is part of the comparison: the same stem is taken as .wav but still free as
    // .mid, so no number is added.
    EXPECT_EQ (Pad::recordingFileIn (folder, "Record: take/1", at, ".mid").getFileName(),
               first.getFileNameWithoutExtension() + ".mid");
}

TEST_F (PadRecordingRows, TheRecordingsFolderIsMadeWhenMissingAndItsFileOpened)
{
    ASSERT_FALSE (session.recordingsFolder.exists());
    // The file is named after the description, so this has to precede createRecordingFile.
    pad->prepareRecordingDescription (1, false);
    const auto stream = pad->createRecordingFile();
    ASSERT_NE (stream, nullptr);
    EXPECT_TRUE (session.recordingsFolder.isDirectory());
    EXPECT_TRUE (pad->getRecordingFile().isAChildOf (session.recordingsFolder));
    EXPECT_TRUE (pad->getRecordingFile().hasFileExtension (".wav"));
    // The space separates the description's name from the time stamp that follows it.
    EXPECT_TRUE (pad->getRecordingFile().getFileName().startsWith ("Record "));

    // A folder that cannot be made gives no file.
    session.recordingsFolder = writeWav (temp.folder.getChildFile ("plain.wav")).getChildFile ("_recordings");
    // The folder's parent is now a plain file, so no directory can be made beneath it, and the
    // caller gets a null stream.
    EXPECT_EQ (pad->createRecordingFile(), nullptr);
}

// Plays a whole take by hand: the pad opens the file, the test writes it, and the report of
// success adds the row and loads it.
TEST_F (PadRecordingRows, AWrittenTakeBecomesTheTrackThePadLoads)
{
    // The clock is not running, so the take starts at once instead of waiting for a boundary.
    pad->setRecord (true);
    ASSERT_TRUE (pad->getRecord());
    ASSERT_TRUE (session.suspended);
    const auto file = pad->getRecordingFile();
    // Closes the recorder's stream before the same file is written again below.
    session.stream.reset();
    writeWav (file);

    // The recorder's answer. With true, the pad inserts the described track and makes it its own
    // before the call returns.
    pad->sampleRecordingWritten (true);

    ASSERT_NE (pad->getTrackRow(), nullptr);
    EXPECT_EQ (pad->getTrackRow()->getFile(), file.getFullPathName());
    // Columns come back joined by bars. One beat at 120 bpm gives the duration of 0.5 seconds.
    EXPECT_EQ (query ("SELECT name, filePath, beats, bpm, duration, isUser, typeId, sampleSourceId FROM sampleTracks WHERE id = "
                      + juce::String (pad->getTrackRow()->getId())),
               juce::StringArray ("Record|" + file.getFullPathName() + "|1|120.0|0.5|1|1|6"));
    EXPECT_FALSE (pad->getRecord());
    EXPECT_EQ (pad->getRecordTarget(), Pad::recordIdle);
    EXPECT_FALSE (session.suspended);
    // The row is there at once, but its media is loaded in the background, so the source has to be
    // waited for.
    EXPECT_TRUE (deliverUntil ([&] { return processor.getMediaSource() != nullptr; }));
}

TEST_F (PadRecordingRows, ATakeNotWrittenKeepsTheMediaAndLeavesNoEmptyFile)
{
    const auto trackId = addTrack (writeWav (temp.folder.getChildFile ("kept.wav")).getFullPathName());
    ASSERT_TRUE (pad->applyElement (db().getPadItem (addPad (trackId, loopGrid, 0, 0)), false));
    // Compared after the failed take, to show that no row was added.
    const auto tracksBefore = queryValue ("SELECT count(*) FROM sampleTracks");

    pad->setRecord (true);
    const auto file = pad->getRecordingFile();
    // The file exists from the start of the take, still empty, so its absence later means that the
    // pad deleted it.
    ASSERT_TRUE (file.existsAsFile());
    session.stream.reset();
    pad->sampleRecordingWritten (false);

    EXPECT_FALSE (file.exists());
    // The earlier track stays in the pad, since a track is replaced only by a take that was
    // written.
    EXPECT_EQ (pad->getTrackRow()->getId(), trackId);
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleTracks"), tracksBefore);
    EXPECT_FALSE (pad->getRecord());
    EXPECT_FALSE (session.suspended);
}

TEST_F (PadRecordingRows, AWriteThatFailedPartWayLeavesNoPartialFile)
{
    pad->setRecord (true);
    const auto file = pad->getRecordingFile();
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_NE (session.stream, nullptr);
    // Leaves 4096 bytes behind, unlike the previous test, so the clean-up is shown to cover a file
    // with content as well.
    session.stream->writeRepeatedByte (0x52, 4096);
    session.stream.reset();
    ASSERT_GT (file.getSize(), 0);
    pad->sampleRecordingWritten (false);

    EXPECT_FALSE (file.exists());
    // The pad had no track before the take and has none after it.
    EXPECT_EQ (pad->getTrackRow(), nullptr);
    EXPECT_FALSE (pad->getRecord());
}

TEST_F (PadRecordingRows, AWrittenPatternLoadsAsASequenceReplayedOnTheDrumQuantize)
{
    const auto trackId = addTrack (writeWav (temp.folder.getChildFile ("loop.wav")).getFullPathName());
    const auto padId = addPad (trackId, loopGrid, 0, 0);
    // The pad needs a stored pad row, because the replay quantize is written to that row.
    ASSERT_TRUE (pad->applyElement (db().getPadItem (padId), false));
    // saveSequence takes the new track's columns from this description.
    pad->prepareRecordingDescription (2, true);

    // A pattern file as the sequencer writes it.
    const auto file = session.recordingsFolder.getChildFile ("Pattern.mid");
    session.recordingsFolder.createDirectory();
    {
        // The inner block closes the output stream at its end, so the file is complete on disk
        // before the pad is given it.
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (10, 36, 1.0f), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (10, 36), 240.0);
        juce::MidiFile midi;
        // With 960 ticks to a beat, the note released at tick 240 lasts a quarter of a beat.
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (midi.writeTo (out));
    }
    pad->saveSequence (file);

    ASSERT_NE (pad->getTrackRow(), nullptr);
    // The pad has moved from the audio loop to the newly inserted pattern track.
    EXPECT_NE (pad->getTrackRow()->getId(), trackId);
    EXPECT_EQ (pad->getTrackRow()->getMediaTypeId(), 6);
    EXPECT_EQ (pad->getTrackRow()->getFile(), file.getFullPathName());
    // The session's drum quantize, stored with the pad.
    EXPECT_EQ (queryValue ("SELECT replaySequenceQuantize FROM samplePads WHERE id = " + juce::String (pad->getPadRow()->getId())), "0.25");
    EXPECT_EQ (pad->getRecordTarget(), Pad::recordIdle);
}

// Records a pattern with a real sequencer, one audio block at a time, then reads the MIDI file
// back to compare the press times.
TEST_F (PadRecordingRows, APatternTakeIsWrittenAtItsTimesAndLoadedAsASequence)
{
    constexpr int block = 512;
    // 44100 samples a second times half a second a beat. The tolerance used at the end is
    // therefore 1024 / 22050, about 0.046 beat.
    constexpr double samplesPerBeat = 22050.0;
    session.recordLength = 4;
    session.fromPad = true; // passes repeat until the recording is switched off
    pad->setOwnQuantize (4, false);
    juce::AudioBuffer<float> audio (2, block);
    juce::MidiBuffer midi;
    // Samples rendered so far. As the clock is started at beat 0, this doubles as the position on
    // the beat grid.
    std::int64_t rendered = 0;
    // One audio block followed by the message-side delivery, so state changed while rendering is
    // visible to the checks after each call.
    const auto render = [&] {
        ASSERT_TRUE (session.graph.renderBlock (block, [&] { processor.processBlock (audio, midi); }));
        rendered += block;
        pad->deliverDeferred();
    };
    // Stops on the first whole block at or past the beat: 0.3 beat is 6615 samples, so 13 blocks
    // or 6656 samples are rendered.
    const auto renderTo = [&] (double beat) {
        while (rendered < static_cast<std::int64_t> (beat * samplesPerBeat))
            render();
    };
    session.graph.clock.start (0.0);
    // Being a little past beat 0 puts the next one-beat boundary at beat 1, where the take begins.
    renderTo (0.3);

    pad->setRecordDrumPads (true);
    ASSERT_EQ (pad->getRecordMode(), Pad::patternRecordMode);
    ASSERT_TRUE (pad->getRecordWait());
    const auto file = pad->getRecordingFile();
    ASSERT_TRUE (file.hasFileExtension (".mid"));

    // The take starts on beat 1; presses at 0.5, 1.25 and 2.75 beats into it.
    const std::pair<double, int> hits[] { { 0.5, 7 }, { 1.25, 12 }, { 2.75, 7 } };
    for (const auto& [at, index] : hits)
    {
        // Press times are relative to the take, which begins at beat 1; the first press is
        // therefore rendered to beat 1.5.
        renderTo (1.0 + at);
        pad->recordDrumHit (index, true);
        // A block between press and release keeps the two from falling at the same time.
        render();
        pad->recordDrumHit (index, false);
    }
    EXPECT_EQ (pad->getRecordTarget(), Pad::recordIdle);
    // Passes are four beats long and the first began at beat 1, so beat 6 lies in the second one.
    // Switching off here lets that pass run on to its end.
    renderTo (6.0);
    pad->setRecordDrumPads (false);
    // The take ends at the end of the pass under way; the sequencer's timer delivers it.
    ASSERT_TRUE (deliverUntil ([&] {
        // Blocks must go on being rendered while waiting, because the pass ends by the clock's
        // progress.
        render();
        // Called by hand in place of the sequencer's timer.
        pad->getSequencer()->deliverEndings();
        return pad->getTrackRow() != nullptr && ! pad->getRecordDrumPads();
    }));

    juce::MidiFile midiFile;
    juce::FileInputStream in (file);
    ASSERT_TRUE (in.openedOk());
    ASSERT_TRUE (midiFile.readFrom (in));
    ASSERT_EQ (midiFile.getNumTracks(), 1);
    std::vector<double> pressedAt;
    // Time stamps are in ticks; dividing by the ticks per quarter note gives beats from the start
    // of the take.
    for (const auto* event : *midiFile.getTrack (0))
        if (event->message.isNoteOn())
            pressedAt.push_back (event->message.getTimeStamp() / midiFile.getTimeFormat());
    // Fatal, as the loop below indexes the three presses.
    ASSERT_EQ (pressedAt.size(), 3u);
    // Each press lies within two blocks of its time (the sequencer stamps a block's presses
    // with the block's time).
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (pressedAt[i], hits[i].first, 2.0 * block / samplesPerBeat) << i;

    ASSERT_NE (pad->getTrackRow(), nullptr);
    EXPECT_EQ (pad->getTrackRow()->getMediaTypeId(), 6);
    EXPECT_EQ (pad->getTrackRow()->getFile(), file.getFullPathName());
    // The length of a pass, not of the whole take, which ran into a second pass.
    EXPECT_EQ (pad->getTrackRow()->getBeats(), 4);
    EXPECT_EQ (pad->getRecordTarget(), Pad::recordIdle);
    EXPECT_FALSE (session.suspended);
}

// Index 5 stands for one beat. It is set twice, first with the index deciding and then with the
// pad's media deciding.
TEST_F (PadRecordingRows, RecordLengthFromThePadTakesTheMediaBeats)
{
    const auto trackId = addTrack (writeWav (temp.folder.getChildFile ("eight.wav")).getFullPathName(), { { "beats", 8 }, { "bpm", 480.0 } });
    ASSERT_TRUE (pad->applyElement (db().getPadItem (addPad (trackId, loopGrid, 0, 0)), false));
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (*pad, 30000));
    ASSERT_TRUE (deliverUntil ([&] { return processor.getMediaSource() != nullptr; }));
    // Without this the second half would not show where the 8 comes from.
    ASSERT_EQ (pad->getMediaBeatsCount(), 8);

    pad->setRecordLengthIndex (5);
    EXPECT_EQ (session.recordLength, 1);
    session.fromPad = true;
    // The same index as before now gives eight beats, because the media's count takes its place.
    pad->setRecordLengthIndex (5);
    EXPECT_EQ (session.recordLength, 8);
    // Each index doubles the beats, from 5 for one beat to 9 for sixteen, so eight beats happen to
    // sit at index 8.
    EXPECT_EQ (pad->getRecordLengthIndex(), 8);
    EXPECT_EQ (pad->getRecordLengthString(), "8");
}
} // namespace pad_recording_rows_test
