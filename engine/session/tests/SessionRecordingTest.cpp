/*
 * Checks what starting, stopping and filing a session recording leave behind: the recorder's
 * state, the stem on disk, the paths told to listeners and the rows of the recordings table. The
 * usual path is to prepare the rig, start, render a known number of blocks and stop; the stem and
 * its row are read after the stop. Some tests break that path on purpose, by leaving out the
 * preparation or waiting for a beat, and others call addRecordingRow directly to check the row
 * without a recorder. Expected lengths and durations follow from block count, block size and
 * sample rate, so these have to change together.
 */
#include "database/rows/SamplePack.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/tests/SessionRecordingTestSupport.h"

#include <gtest/gtest.h>

namespace session_recording_start_test
{
using namespace session_recording_test;
namespace keys = quelbrane_engine::engine_settings;

// At 44100 Hz this block lasts exactly 10 ms, which keeps the expected durations whole: 100 blocks
// are 44100 samples, or 1000 ms. Another size would break the exact duration checks below.
constexpr int sessionRecordingBlock = 441;

/** Reads a stem written by the recorder; null when it is not a readable audio file. */
std::unique_ptr<juce::AudioFormatReader> readStem (const juce::File& stem)
{
    // The manager may be local because the reader it creates does not depend on it afterwards; the
    // raw pointer it hands back belongs to the caller, hence the unique_ptr.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (stem));
}

//==============================================================================
struct StartCase
{
    // Shown by PrintTo when a row fails; the test's logic does not use it.
    const char* label;
    bool recordingSwitch;
    // When false, the rig is never prepared, so the session has neither a sample rate nor a block
    // size at the start.
    bool prepared;
    bool withFolder;
    bool startOnBeat;
    // Inputs end with this field; the three after it are the results expected right after
    // startRecording.
    bool answer;
    // The return value of startRecording. It is true for a start that still waits for its beat as
    // well as for one that records at once.
    bool recording;
    // Excludes `recording`: a start that waits for its beat has not begun to record.
    bool waiting;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in StartCase's
// namespace. Without it a failing row would be printed as raw bytes.
void PrintTo (const StartCase& row, std::ostream* os)
{
    *os << row.label;
}

// An empty fixture that gives the TEST_P below its StartCase parameter. Its instances run under
// the "Table/" prefix, which keeps them apart from the plain TEST that uses the same suite name.
class SessionRecordingStart : public ::testing::TestWithParam<StartCase>
{
};

TEST_P (SessionRecordingStart, AnswersWhetherTheRecorderRecordsOrWaitsForItsBeat)
{
    const auto& c = GetParam();
    RecordingRig setup (session_rig::switchesWith ([&c] (auto& s) { s.Recording = c.recordingSwitch; }), [&c] (SessionTestRig& rig) {
        if (! c.withFolder)
        {
            // A file where the folder should be: no stem can be made in it.
            const auto notAFolder = rig.temp.file ("not-a-folder");
            notAFolder.replaceWithText ("text");
            rig.settingsManager->setValue (keys::recordBasePath, settings::PropertyValue (notAFolder.getFullPathName()));
        }
    });
    if (c.prepared)
        setup.rig.prepare (sessionRecordingBlock);
    // Has to be set before the start, since startRecording is where the recorder either records at
    // once or begins to wait.
    setup.recorder().setDeferredStart (c.startOnBeat);

    EXPECT_EQ (setup.rig.session->startRecording(), c.answer);
    EXPECT_EQ (setup.recorder().isRecording(), c.recording);
    EXPECT_EQ (setup.recorder().isStartPending(), c.waiting);

    // In the table, the row without a rate or block size is the one that gets here.
    if (c.recordingSwitch && ! c.prepared)
    {
        EXPECT_FALSE (setup.recorderThread().isPrepared()) << "nothing starts, so nothing is prepared";
    }

    // Runs for the refused rows too, so a stop has to be harmless when nothing started; in the
    // beat row it cancels the waiting start.
    setup.rig.session->stopRecordingIfRunning();
    EXPECT_FALSE (setup.recorder().isRecording());
    EXPECT_FALSE (setup.recorder().isStartPending());
}

// Each row after the first changes one input of the "prepared" row, so a failure points to that
// single condition. A new row should keep to this.
INSTANTIATE_TEST_SUITE_P (Table, SessionRecordingStart,
                          ::testing::Values (StartCase { "prepared", true, true, true, false, true, true, false },
                                             StartCase { "no rate or block size yet", true, false, true, false, false, false, false },
                                             StartCase { "recording switched off", false, true, true, false, false, false, false },
                                             StartCase { "a folder it cannot write: the recorder refuses", true, true, false, false, false, false, false },
                                             StartCase { "start on the beat", true, true, true, true, true, false, true }));

// A recorder prepared by a start that never happened would count as recording at its next
// refresh (its last recording left it unpaused) and take blocks that nobody writes.
TEST (SessionRecordingStart, AStartWithoutRateOrBlockSizeLeavesTheRecorderIdleAfterAnEarlierRecording)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    rig.prepare (sessionRecordingBlock);
    ASSERT_TRUE (rig.session->startRecording());
    rig.renderBlocks (10);
    rig.session->stopRecordingIfRunning();
    // The earlier recording has already posted "Record" on and off; remembering the count lets the
    // loop below look at the later posts alone.
    const auto postedBefore = setup.posted (RecorderControllable::recordControl).size();

    // Takes away the rate and block size the session had, so the next start meets the same refusal
    // as a session that was never prepared.
    rig.processor().releaseResources();
    EXPECT_FALSE (rig.session->startRecording());
    setup.recorder().setDeferredStart (false);

    EXPECT_FALSE (setup.recorder().isRecording());
    EXPECT_FALSE (setup.recorderThread().isPrepared());
    const auto posted = setup.posted (RecorderControllable::recordControl);
    // Posting "off" again is allowed, and so is posting nothing, in which case the loop does not
    // run and the control's value is checked by the read below.
    for (auto i = postedBefore; i < posted.size(); ++i)
        EXPECT_FALSE (posted[i].getLogic()) << "\"Record\" posted on";
    EXPECT_FALSE (setup.read (RecorderControllable::recordControl).getLogic());
}

/** Records a few blocks of a pack of the given name and answers the one stem written. */
juce::File recordSessionRecordingOfPack (RecordingRig& setup, const juce::String& packName)
{
    auto& rig = setup.rig;
    const auto made = pack_testing::makeFilledPack (rig, packName, 2, 2);
    // The pack has to be loaded before the start, because its name goes into the file name prefix
    // that the start sets.
    rig.session->loadSamplePack (made.packId);
    EXPECT_EQ (rig.session->getLoadedPackId(), made.packId);
    rig.prepare (sessionRecordingBlock);
    EXPECT_TRUE (rig.session->startRecording());
    rig.renderBlocks (10);
    rig.session->stopRecordingIfRunning();
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and
    // so do not compile in a function that returns one.
    EXPECT_EQ (setup.finished.finished.size(), 1);
    return juce::File (setup.finished.finished[0]);
}

// The prefix is a time pattern such as "%Y %m %D - Beats - ", so the percent signs of a pack name
// must survive its expansion. Put in as it is, the "%Y" of this name would come out as the year.
TEST (SessionRecordingPrefix, APercentSignOfThePackNameStaysInTheName)
{
    RecordingRig setup;
    const auto stem = recordSessionRecordingOfPack (setup, "100% %Y");
    EXPECT_TRUE (stem.existsAsFile());
    EXPECT_TRUE (stem.getFileName().contains (" - 100% %Y - ")) << stem.getFileName();
}

TEST (SessionRecordingPrefix, APackNameWithFolderPartsStaysInsideTheRecordingFolder)
{
    RecordingRig setup;
    // Read before the recording, so the stem is compared with the folder configured at the start.
    // Separators or ".." taken literally from the name would give the stem another parent
    // directory.
    const auto folder = setup.recorderThread().getOutputFolder();
    const auto stem = recordSessionRecordingOfPack (setup, "../x/y");
    EXPECT_TRUE (stem.existsAsFile());
    EXPECT_EQ (stem.getParentDirectory(), folder) << stem.getFullPathName();
}

TEST (SessionRecordingPrefix, AStartWhileRecordingOnlyRenewsIt)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    auto& session = *rig.session;
    rig.prepare (sessionRecordingBlock);

    ASSERT_TRUE (session.startRecording());
    // With no pack loaded the name part is empty, which leaves two spaces between the dashes.
    EXPECT_EQ (setup.recorderThread().getFileNamePrefix(), "%Y %m %D -  - ");
    rig.renderBlocks (20);
    // No block is rendered between this reading and the comparison below, so the two values match
    // exactly unless the second start resets the count.
    const auto elapsed = setup.recorder().getElapsedMilliseconds();

    const auto made = pack_testing::makeFilledPack (rig, "Beats", 2, 2);
    session.loadSamplePack (made.packId);
    ASSERT_EQ (session.getLoadedPackId(), made.packId);
    EXPECT_TRUE (session.startRecording());
    // The new prefix is set while the first file is still being written; that file keeps its old
    // name, and the next recording is the first to use "Beats".
    EXPECT_EQ (setup.recorderThread().getFileNamePrefix(), "%Y %m %D - Beats - ");
    EXPECT_EQ (setup.recorder().getElapsedMilliseconds(), elapsed) << "the running recording was not prepared again";

    rig.renderBlocks (20);
    session.stopRecordingIfRunning();
    ASSERT_TRUE (session.startRecording());
    rig.renderBlocks (20);
    session.stopRecordingIfRunning();

    ASSERT_EQ (setup.finished.finished.size(), 2);
    const auto year = juce::String (juce::Time::getCurrentTime().getYear());
    const juce::File first (setup.finished.finished[0]), second (setup.finished.finished[1]);
    EXPECT_TRUE (first.getFileName().contains (" -  - ")) << first.getFileName();
    // 20 blocks before the second start and 20 after it make 40 * 441 = 17640 samples. A start
    // that opened a new file would split them.
    EXPECT_EQ (readStem (first)->lengthInSamples, 40 * sessionRecordingBlock) << "one file for the whole first recording";
    EXPECT_TRUE (second.getFileName().startsWith (year)) << second.getFileName();
    EXPECT_TRUE (second.getFileName().contains (" - Beats - ")) << second.getFileName();
}

TEST (SessionRecordingStems, TakeTheSessionsSampleRate)
{
    RecordingRig setup;
    // 480 samples at 48000 Hz are again 10 ms, so 100 blocks make 48000 samples, one second.
    setup.rig.prepare (480, 48000.0);
    ASSERT_TRUE (setup.rig.session->startRecording());
    setup.rig.renderBlocks (100);
    setup.rig.session->stopRecordingIfRunning();
    ASSERT_EQ (setup.finished.finished.size(), 1);
    auto reader = readStem (juce::File (setup.finished.finished[0]));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 48000);
    // The duration is in milliseconds and depends on the rate: 48000 samples at 48000 Hz give
    // 1000, while reckoning with 44100 would give about 1088.
    EXPECT_DOUBLE_EQ (samples::SessionRecording (recordingRows().at (0)).getDuration(), 1000.0);
}

//==============================================================================
TEST (SessionRecordingStop, WithNothingRunningNothingHappens)
{
    RecordingRig setup;
    setup.rig.prepare (sessionRecordingBlock);
    setup.rig.session->stopRecordingIfRunning();
    // Delivers whatever the stop may have posted, so that a late notification or row would be seen
    // by the checks below.
    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (setup.finished.finished.isEmpty());
    EXPECT_TRUE (recordingRows().empty());
    EXPECT_FALSE (setup.recorderThread().isPrepared());
}

TEST (SessionRecordingStop, AStopWritesTheWholeRecordingTellsTheListenersAndReleasesTheCallback)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    rig.prepare (sessionRecordingBlock);
    rig.loadConstantPad (0, 0, 0.25f)->start (false);

    ASSERT_TRUE (rig.session->startRecording());
    EXPECT_TRUE (setup.recorderThread().isPrepared());
    // The division is exact: 132300 / 441 = 300 blocks, hence 3000 ms in the row.
    const int blocks = 3 * 44100 / sessionRecordingBlock;
    rig.renderBlocks (blocks);
    rig.session->stopRecordingIfRunning();

    EXPECT_FALSE (setup.recorderThread().isPrepared()) << "the callback is released";
    ASSERT_EQ (setup.finished.finished.size(), 1);
    const juce::File stem (setup.finished.finished[0]);
    // Read after the stop, when the file has been closed and its header states the final length.
    auto reader = readStem (stem);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, static_cast<juce::int64> (blocks) * sessionRecordingBlock);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_TRUE (setup.recorder().getLastErrors().isEmpty()) << setup.recorder().getLastErrors().joinIntoString ("; ");

    const auto rows = recordingRows();
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_DOUBLE_EQ (samples::SessionRecording (rows[0]).getDuration(), 3000.0);
}

TEST (SessionRecordingStop, AStopWhileWaitingForTheBeatCancelsTheStart)
{
    RecordingRig setup;
    setup.rig.prepare (sessionRecordingBlock);
    setup.recorder().setDeferredStart (true);
    ASSERT_TRUE (setup.rig.session->startRecording());
    ASSERT_TRUE (setup.recorder().isStartPending());

    setup.rig.session->stopRecordingIfRunning();
    EXPECT_FALSE (setup.recorder().isStartPending());
    EXPECT_FALSE (setup.recorder().isRecording());
    EXPECT_FALSE (setup.part()->isLit());
    EXPECT_FALSE (setup.recorderThread().isPrepared());
    EXPECT_EQ (setup.posted (RecorderControllable::recordStateControl).back().getInteger(), RecorderControllable::idleState);
    // Listeners are told of a cancelled start as well, with an empty path in place of a stem, so
    // they must be ready for one; an empty path makes no row.
    ASSERT_EQ (setup.finished.finished.size(), 1);
    EXPECT_TRUE (setup.finished.finished[0].isEmpty()) << "nothing was recorded";
    EXPECT_TRUE (recordingRows().empty());
}

//==============================================================================
/** Gives a pack row the picture of a generated PNG as its artwork. */
juce::File giveSessionRecordingPackArtwork (SessionTestRig& rig, std::int64_t packId)
{
    juce::Image picture (juce::Image::RGB, 64, 48, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    const auto file = rig.temp.file ("pack-picture.png");
    {
        // The inner scope destroys the stream, which flushes and closes the file before
        // setArtworkFromImage reads it.
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (picture, stream);
    }
    samples::SamplePack pack (pack_testing::packDatabase().getItem ("samplePacks", packId));
    EXPECT_TRUE (pack.setArtworkFromImage (file, false));
    EXPECT_TRUE (pack.saveNow());
    return file;
}

TEST (SessionRecordingRow, EachRecordingOfAPackBecomesARowNamedAfterItWithItsArtwork)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    auto& session = *rig.session;
    const auto made = pack_testing::makeFilledPack (rig, "Beats", 2, 2, 96.0);
    giveSessionRecordingPackArtwork (rig, made.packId);
    session.loadSamplePack (made.packId);
    ASSERT_EQ (session.getLoadedPackId(), made.packId);
    rig.prepare (sessionRecordingBlock);

    // 100 and 50 blocks of 10 ms give the 1000 and 500 ms expected below; the different lengths
    // also show which row belongs to which recording.
    for (const int blocks : { 100, 50 })
    {
        ASSERT_TRUE (setup.setRecord (true));
        rig.renderBlocks (blocks);
        ASSERT_TRUE (setup.setRecord (false));
    }

    const auto rows = recordingRows();
    ASSERT_EQ (rows.size(), 2u);
    ASSERT_EQ (setup.finished.finished.size(), 2);
    // Both recordings come from the same pack, so the second name gets a numbered suffix to stay
    // distinct.
    const char* names[] { "Beats", "Beats (1)" };
    const double durations[] { 1000.0, 500.0 };
    for (int i = 0; i < 2; ++i)
    {
        samples::SessionRecording row (rows[(size_t) i]);
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (row.getName(), names[i]);
        EXPECT_DOUBLE_EQ (row.getBpm(), 96.0);
        EXPECT_DOUBLE_EQ (row.getDuration(), durations[i]);
        EXPECT_EQ (row.getFilePath(), setup.finished.finished[i]);
        EXPECT_EQ (row.getSize(), juce::File (row.getFilePath()).getSize());
        EXPECT_TRUE (row.getArtworkId().isNotEmpty());
        EXPECT_TRUE (row.getArtworkFile (false).existsAsFile()) << "a copy of the pack's picture";
    }
}

TEST (SessionRecordingRow, OnlyAnExistingFileMakesARowAndWithoutAPackItIsARecordingAtNoTempo)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    auto& session = *rig.session;

    // An empty path, an absolute path to a file that does not exist and a relative path: none of
    // them may leave a row.
    for (const auto& path : { juce::String(), rig.temp.file ("missing.wav").getFullPathName(), juce::String ("relative.wav") })
        session.addRecordingRow (path, 1000.0, false);
    EXPECT_TRUE (recordingRows().empty());

    const auto take = rig.writeWav ("take.wav", 0.5, 0.2f);
    // The row keeps the duration it is given, here 1500 ms, while the size is taken from the file.
    session.addRecordingRow (take.getFullPathName(), 1500.0, false);
    session.addRecordingRow (rig.writeWav ("take2.wav", 0.25, 0.2f).getFullPathName(), 250.0, false);
    const auto rows = recordingRows();
    ASSERT_EQ (rows.size(), 2u);
    samples::SessionRecording row (rows[0]);
    EXPECT_EQ (row.getName(), "Recording");
    // The fallback name is numbered in the same way as a pack's name.
    EXPECT_EQ (samples::SessionRecording (rows[1]).getName(), "Recording (1)");
    EXPECT_DOUBLE_EQ (row.getBpm(), 0.0);
    EXPECT_DOUBLE_EQ (row.getDuration(), 1500.0);
    EXPECT_EQ (row.getSize(), take.getSize());
    EXPECT_EQ (row.getFilePath(), take.getFullPathName());
    EXPECT_TRUE (row.getArtworkId().isEmpty());
}

TEST (SessionRecordingRow, TheVideoEditionTakesThePictureFromTheVideoObjectOrLeavesTheRecordingsToIt)
{
    RecordingRig setup (session_rig::videoEdition (false));
    auto& rig = setup.rig;
    auto* video = rig.parts.video;
    ASSERT_NE (video, nullptr);
    ASSERT_EQ (rig.session->getSessionVideo(), video);

    // The picture is set before each call because the row asks the video object for it when the
    // last argument is true.
    video->picture = juce::Image (juce::Image::RGB, 32, 24, true);
    rig.session->addRecordingRow (rig.writeWav ("video-take.wav", 0.25, 0.2f).getFullPathName(), 250.0, true);
    video->picture = juce::Image();
    rig.session->addRecordingRow (rig.writeWav ("video-take2.wav", 0.25, 0.2f).getFullPathName(), 250.0, true);
    auto rows = recordingRows();
    ASSERT_EQ (rows.size(), 2u);
    // One request for each of the two calls; the null picture was asked for too and simply gave no
    // artwork.
    EXPECT_EQ (video->pictureRequests.load(), 2);
    samples::SessionRecording withPicture (rows[0]), withoutPicture (rows[1]);
    EXPECT_TRUE (withPicture.getArtworkId().isNotEmpty());
    EXPECT_TRUE (withPicture.getArtworkFile (false).existsAsFile());
    EXPECT_TRUE (withoutPicture.getArtworkId().isEmpty()) << "a null picture gives no artwork";

    // Stems of the recorder become rows unless the video object keeps them itself.
    rig.prepare (sessionRecordingBlock);
    // The kept recording comes first: its stem is finished and told to the listeners but adds no
    // row. The second adds one, so two stems raise the two earlier rows to three, and the third
    // row holds the path of the second stem.
    for (const bool kept : { true, false })
    {
        video->recordingsHandled = kept;
        ASSERT_TRUE (setup.setRecord (true));
        rig.renderBlocks (10);
        ASSERT_TRUE (setup.setRecord (false));
    }
    ASSERT_EQ (setup.finished.finished.size(), 2);
    rows = recordingRows();
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (samples::SessionRecording (rows[2]).getFilePath(), setup.finished.finished[1]);
    EXPECT_EQ (video->pictureRequests.load(), 2) << "an audio stem asks for no picture";
}
} // namespace session_recording_start_test
