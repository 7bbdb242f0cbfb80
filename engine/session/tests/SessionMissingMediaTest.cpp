/*
 * Puts tracks whose files do not exist on several pads and checks that the pads keep their rows,
 * that one alert covers them all and that the database stays as it was. It then creates one of the
 * files and applies the same rows again, which now load.
 */
#include "database/rows/SampleTrack.h"
#include "database/tests/CollectionTestSupport.h"
#include "engine/pads/tests/ColumnsPadSession.h"
#include "engine/session/tests/SessionTestRig.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// Adds a row that names the path without touching the disk and returns its id. The collection must
// already be open, so the rig has to be built first.
std::int64_t missingMediaTrack (const juce::String& path)
{
    return samples::Collection::getInstance().getDatabase()->insertOrFail (
        "sampleTracks", { { "name", juce::File::createFileWithoutCheckingPath (path).getFileName() }, { "filePath", path } });
}
} // namespace

TEST (SessionMissingMedia, PadsOfMissingFilesRaiseOneAlertKeepTheirTracksAndLoadOnceTheFileIsBack)
{
    session_rig::SessionTestRig rig;
    auto& session = *rig.session;
    auto& db = *samples::Collection::getInstance().getDatabase();
    const auto first = rig.temp.folder.getChildFile ("unplugged/first.wav");
    const auto second = rig.temp.folder.getChildFile ("unplugged/second.wav");
    const auto firstTrack = missingMediaTrack (first.getFullPathName());
    const auto secondTrack = missingMediaTrack (second.getFullPathName());
    const auto tracksBefore = collection_testing::query (db, "SELECT * FROM sampleTracks ORDER BY id");

    // Two loop pads and a drum pad name the first file, one loop pad the second.
    std::vector<std::pair<quelbrane_engine::Pad*, std::int64_t>> pads { { session.getPad (0, 0), firstTrack },
                                                                        { session.getPad (3, 2), firstTrack },
                                                                        { session.getPad (12, 4), firstTrack },
                                                                        { session.getPad (5, 5), secondTrack } };
    for (auto& [pad, track] : pads)
    {
        ASSERT_NE (pad, nullptr);
        // Applying the element fails, yet the pad still remembers the track row, which is what
        // allows a later retry.
        EXPECT_FALSE (pad->applyElement (db.getTrackItem (track), false));
        EXPECT_TRUE (pad->isMediaMissing());
        EXPECT_FALSE (pad->hasMedia());
        ASSERT_NE (pad->getTrackRow(), nullptr);
        EXPECT_EQ (pad->getTrackRow()->getId(), track);
    }
    // Waiting ends at the first alert. The flush after it gives a second one the chance to arrive,
    // so the count of one is meaningful.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! rig.alert.shown.empty(); }));
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_EQ (rig.alert.shown.size(), 1u);
    // Three pads share the first file, but it is listed once.
    EXPECT_EQ (rig.alert.shown[0], juce::StringArray (first.getFullPathName(), second.getFullPathName()));
    // Timers run on before the rows are compared, so that a delayed write would be noticed.
    rig.advanceTimers (6000.0);
    EXPECT_EQ (collection_testing::query (db, "SELECT * FROM sampleTracks ORDER BY id"), tracksBefore);

    // The drive is back: the same rows load.
    ASSERT_TRUE (first.getParentDirectory().createDirectory());
    ASSERT_TRUE (columns_test::writeConstantWav (first, 0.5f));
    for (auto& [pad, track] : pads)
    {
        // The second file is still missing, so only the three pads of the first one are tried
        // again.
        if (track != firstTrack)
            continue;
        EXPECT_TRUE (pad->applyElement (db.getTrackItem (track), false));
        EXPECT_FALSE (pad->isMediaMissing());
        EXPECT_TRUE (pad->hasMedia());
    }
}
