#include "engine/session/EngineSettingKeys.h"
#include "engine/session/tests/SessionRecordingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace session_recording_trouble_test
{
using namespace session_recording_test;
namespace keys = quelbrane_engine::engine_settings;

constexpr int troubleBlock = 441;

juce::int64 troubleStemLength (const juce::File& stem)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (stem));
    return reader != nullptr ? reader->lengthInSamples : -1;
}

/** A session recording whose disk fills up once `fill` is called: the recorder thread
    pauses it by itself, and the recorder then counts as not recording. */
struct FullDiskRecording
{
    FullDiskRecording()
    {
        // Set before the recording starts: the recorder thread reads it while it writes.
        setup.recorderThread().setFreeSpaceProbe ([full = diskFull] (const juce::File&) -> juce::int64 {
            return full->load() ? 500000 : juce::int64 (1) << 34;
        });
        setup.rig.prepare (troubleBlock);
        setup.rig.loadConstantPad (0, 0, 0.25f)->start (false);
    }

    /** Records until the recorder thread has written a block, then fills the disk and renders
        until the recording has stalled. */
    bool recordAndStall()
    {
        if (! setup.setRecord (true))
            return false;
        path = setup.recorderThread().getOutputPaths()[0];
        renderAWriterBlock();
        diskFull->store (true);
        for (int round = 0; round < 20 && setup.recorder().isRecording(); ++round)
            renderAWriterBlock();
        quelbrane_testing::pumpUntil ([this] { return ! setup.recorder().isRecording(); });
        return ! setup.recorder().isRecording() && setup.recorder().holdsOpenStems();
    }

    void renderAWriterBlock()
    {
        setup.rig.renderBlocks (vorx::RecorderThread::blockSize / troubleBlock + 1);
        quelbrane_testing::pumpUntil ([this] {
            return setup.recorderThread().getQueuedSamples() < vorx::RecorderThread::blockSize || ! setup.recorder().isRecording();
        });
    }

    RecordingRig setup;
    std::shared_ptr<std::atomic<bool>> diskFull = std::make_shared<std::atomic<bool>> (false);
    juce::String path;
};

// "Record" off after the disk filled up closes the stem (its header is written now, not at
// the program's end); the recording becomes a row marked incomplete, and "RecordProblem"
// tells the skin why.
TEST (SessionRecordingTrouble, AStopAfterTheDiskFilledUpClosesTheStemAndKeepsItAsIncomplete)
{
    FullDiskRecording r;
    ASSERT_TRUE (r.recordAndStall()) << r.setup.recorderThread().getErrors().joinIntoString ("; ");
    EXPECT_TRUE (recordingRows().empty());

    r.setup.setRecord (false);
    EXPECT_FALSE (r.setup.recorder().holdsOpenStems());
    ASSERT_EQ (r.setup.finished.recordings.size(), 1u);
    const auto& finished = r.setup.finished.recordings[0];
    EXPECT_EQ (finished.paths, juce::StringArray (r.path));
    EXPECT_TRUE (finished.problems.joinIntoString (" ").contains ("is full")) << finished.problems.joinIntoString ("; ");
    EXPECT_GE (troubleStemLength (juce::File (r.path)), vorx::RecorderThread::blockSize);

    const auto rows = recordingRows();
    ASSERT_EQ (rows.size(), 1u);
    const samples::SessionRecording row (rows[0]);
    EXPECT_EQ (row.getFilePath(), r.path);
    EXPECT_TRUE (row.getDescription().startsWith (quelbrane_engine::Session::incompleteRecordingNote)) << row.getDescription();
    EXPECT_TRUE (row.getDescription().contains ("is full")) << row.getDescription();

    auto* part = r.setup.part();
    EXPECT_TRUE (part->getProblemText().contains ("is full")) << part->getProblemText();
    const auto posted = r.setup.posted (RecorderControllable::recordProblemControl);
    ASSERT_FALSE (posted.empty());
    EXPECT_EQ (posted.back().getString(), part->getProblemText());
    EXPECT_EQ (r.setup.read (RecorderControllable::recordProblemControl).getString(), part->getProblemText());
}

// "Record" on after the stall ends the stalled recording and records into a new file; a
// clean take then clears "RecordProblem" and its row has no note.
TEST (SessionRecordingTrouble, RecordingAgainAfterTheDiskFilledUpStartsANewFile)
{
    FullDiskRecording r;
    ASSERT_TRUE (r.recordAndStall()) << r.setup.recorderThread().getErrors().joinIntoString ("; ");
    r.diskFull->store (false);

    ASSERT_TRUE (r.setup.setRecord (true));
    EXPECT_TRUE (r.setup.recorder().isRecording());
    ASSERT_EQ (r.setup.finished.recordings.size(), 1u) << "the stalled recording was closed first";
    const auto oldLength = troubleStemLength (juce::File (r.path));
    EXPECT_GE (oldLength, vorx::RecorderThread::blockSize);
    const auto newPath = r.setup.recorderThread().getOutputPaths()[0];
    EXPECT_NE (newPath, r.path);

    r.setup.rig.renderBlocks (100);
    r.setup.setRecord (false);
    ASSERT_EQ (r.setup.finished.recordings.size(), 2u);
    EXPECT_EQ (r.setup.finished.recordings[1].paths, juce::StringArray (newPath));
    EXPECT_TRUE (r.setup.finished.recordings[1].isComplete());
    EXPECT_EQ (troubleStemLength (juce::File (newPath)), 100 * troubleBlock);
    EXPECT_EQ (troubleStemLength (juce::File (r.path)), oldLength) << "nothing was appended to the old file";

    const auto rows = recordingRows();
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_TRUE (samples::SessionRecording (rows[0]).getDescription().startsWith (quelbrane_engine::Session::incompleteRecordingNote));
    EXPECT_TRUE (samples::SessionRecording (rows[1]).getDescription().isEmpty());
    EXPECT_TRUE (r.setup.part()->getProblemText().isEmpty());
}

// The stem's path reaches the row whole, whatever characters the folder's name holds.
TEST (SessionRecordingTrouble, AFolderWithASemicolonInItsNameGetsOneRowPerStem)
{
    juce::File folder;
    RecordingRig setup (session_rig::standardSwitches(), [&folder] (SessionTestRig& rig) {
        folder = rig.temp.file ("a;b");
        rig.settingsManager->setValue (keys::recordBasePath, settings::PropertyValue (folder.getFullPathName()));
    });
    setup.rig.prepare (troubleBlock);
    setup.rig.loadConstantPad (0, 0, 0.25f)->start (false);
    ASSERT_TRUE (setup.setRecord (true));
    setup.rig.renderBlocks (50);
    setup.setRecord (false);

    ASSERT_EQ (setup.finished.recordings.size(), 1u);
    ASSERT_EQ (setup.finished.recordings[0].paths.size(), 1);
    const juce::File stem (setup.finished.recordings[0].paths[0]);
    EXPECT_EQ (stem.getParentDirectory(), folder);
    EXPECT_EQ (troubleStemLength (stem), 50 * troubleBlock);

    const auto rows = recordingRows();
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (samples::SessionRecording (rows[0]).getFilePath(), stem.getFullPathName());
}
} // namespace session_recording_trouble_test
