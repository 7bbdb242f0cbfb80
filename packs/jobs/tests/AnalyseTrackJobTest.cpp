/*
 * Runs the analysis of a sample track against files on disk and a database, then reads the row's
 * artwork id back to see what it did. Rows start with the artwork id "old", so a cleared, a
 * replaced and an untouched value can be told apart. The analysis is reached in three ways: a job
 * run on the test's own thread, the static call without a job, and the starter, which needs a
 * current pool.
 */
#include "packs/jobs/AnalyseTrackJob.h"

#include "database/core/Collection.h"
#include "database/rows/SampleTrack.h"
#include "engine/session/tests/SessionTestRig.h"
#include "packs/exchange/tests/PackFixture.h"

#include <gtest/gtest.h>

namespace analyse_track_job_test
{
using namespace quelbrane_engine;
using namespace pack_testing;

class AnalyseTrackJobTest : public rows_testing::SampleRowsFixture
{
protected:
    juce::String artworkOf (std::int64_t track)
    {
        // A NULL column reads as empty text here, so a cleared artwork compares equal to "" either
        // way.
        return queryValue ("SELECT ifnull(artworkId, '') FROM sampleTracks WHERE id = " + juce::String (track));
    }
};

TEST_F (AnalyseTrackJobTest, AnAudioTrackLosesItsArtwork)
{
    const auto wav = temp.file ("media/kick.wav");
    writeWav (wav);
    const auto track = addTrack (wav.getFullPathName(), { { "artworkId", "old" }, { "mediaTypeId", 1 } });
    // Never handed to a pool, so it has no tracker and its destructor has no count to lower.
    AnalyseTrackJob job (track);
    EXPECT_EQ (job.getJobName(), "AnalyseTrackJob:" + juce::String (track));
    EXPECT_EQ (job.runJob(), juce::ThreadPoolJob::jobHasFinished);
    EXPECT_EQ (artworkOf (track), "");
}

TEST (AnalyseTrackJob, APictureInTheVideoEditionGetsItsPreviewAsArtwork)
{
    session_rig::SessionTestRig rig (session_rig::videoEdition (false));
    auto& collection = samples::Collection::getInstance();
    if (collection.getDatabase() == nullptr)
        collection.openOrRecover();
    auto* db = collection.getDatabase();
    ASSERT_NE (nullptr, db);
    rig.parts.video->previewPicture = juce::Image (juce::Image::RGB, 400, 300, true);
    const auto png = rig.temp.file ("media/cover.png");
    writePng (png, 400, 300);
    const auto track = db->insertOrFail ("sampleTracks", { { "name", "cover" }, { "filePath", png.getFullPathName() },
                                                           { "artworkId", "old" }, { "mediaTypeId", 4 } });
    ASSERT_NE (track, -1);

    ASSERT_TRUE (AnalyseTrackJob::analyseTrack (track));
    const samples::SampleTrack row (db->getTrackItem (track));
    const auto artwork = row.getArtworkId();
    // Empty would mean cleared and "old" would mean untouched; only a new id passes both checks.
    ASSERT_NE (artwork, "");
    ASSERT_NE (artwork, "old");
    EXPECT_TRUE (juce::File (row.getArtworkFile (false)).existsAsFile());
    EXPECT_TRUE (juce::File (row.getArtworkFile (true)).existsAsFile());
}

struct UnchangedCase
{
    const char* name;
    bool trackExists;
};

class UnchangedCases : public AnalyseTrackJobTest, public ::testing::WithParamInterface<UnchangedCase>
{
};

TEST_P (UnchangedCases, AGoneTrackOrAnUnreadableFileChangesNothing)
{
    // The file is not there, so the analyser finds nothing usable.
    const auto track = addTrack (temp.file ("media/missing.wav").getFullPathName(), { { "artworkId", "old" } });
    // The row that does exist is still read below, so asking for a missing id must not change its
    // neighbour.
    const auto asked = GetParam().trackExists ? track : track + 100;
    EXPECT_FALSE (AnalyseTrackJob::analyseTrack (asked));
    EXPECT_EQ (artworkOf (track), "old");
}

INSTANTIATE_TEST_SUITE_P (Tracks, UnchangedCases,
                          ::testing::Values (UnchangedCase { "unreadableFile", true }, UnchangedCase { "goneTrack", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (AnalyseTrackJobTest, TheStarterNeedsAPool)
{
    const auto wav = temp.file ("media/kick.wav");
    writeWav (wav);
    const auto track = addTrack (wav.getFullPathName(), { { "artworkId", "old" } });
    EXPECT_FALSE (startAnalyseTrackJob (track));
    EXPECT_EQ (artworkOf (track), "old");
    PackJobPool pool;
    pool.makeCurrent();
    ASSERT_TRUE (startAnalyseTrackJob (track));
    // The pool's threads are real: wait (bounded) for the job to have been deleted.
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    // Closing at once could delete the job while it still waits, unrun, and leave "old" in the
    // row. The job list can be empty before the job's destructor has ended; close() waits for that
    // too.
    while (pool.hasPendingJobs() && juce::Time::getMillisecondCounter() < giveUp)
        juce::Thread::yield();
    pool.close();
    EXPECT_EQ (artworkOf (track), "");
}
} // namespace analyse_track_job_test
