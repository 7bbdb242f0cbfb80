/*
 * Exercises recording rows together with the files that belong to them: the recorded sound and the
 * artwork pictures with their thumbnails. A test adds a row with plain SQL values, loads it as a
 * SessionRecording, changes or removes it, and then looks at the table and the folders directly.
 * Recordings live in a Recordings folder inside the temporary one, with artwork in a subfolder of
 * it. Time comes from a hand-driven timer source, so a delayed save happens when a test advances
 * the clock.
 */
#include "database/rows/ArtworkFolder.h"
#include "database/rows/SessionRecording.h"
#include "database/tests/CollectionTestSupport.h"
#include "foundation/core/TimerSource.h"

#include <gtest/gtest.h>

namespace session_recording_test
{
using samples::SessionRecording;

juce::Image pictureOf (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::teal);
    return image;
}

// Gives each test a freshly created database and the paths below which its files go. Rows are made
// by addRecording and loaded by recordingOf, while queryValue reads the table without going
// through SessionRecording.
class SessionRecordingTest : public collection_testing::CollectionFixture
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on the
    // tables being there.
    void SetUp() override { ASSERT_TRUE (collection().createDatabase()); }

    // Inserts a row and returns its id. Names count up as Take 1, Take 2 and so on, while entries
    // in `more` are set last and so replace a default of the same name. The filePath column is
    // unique, so each call in a test needs another path.
    int64_t addRecording (const juce::String& filePath, const juce::NamedValueSet& more = {})
    {
        juce::NamedValueSet values { { "name", "Take " + juce::String (++takes) }, { "filePath", filePath } };
        for (const auto& v : more)
            values.set (v.name, v.value);
        return db().insertOrFail (SessionRecording::tableName, values);
    }

    // Builds a new object on every call. An id without a row gives null, and the tests use the
    // result unchecked, so they pass ids that addRecording returned and whose rows still exist.
    std::unique_ptr<SessionRecording> recordingOf (int64_t id)
    {
        auto item = db().getRecordingItem (id);
        return item != nullptr ? std::make_unique<SessionRecording> (item) : nullptr;
    }

    juce::String queryValue (const juce::String& sql) { return collection_testing::queryValue (db(), sql); }

    juce::File recordingsFolder() const { return temp.folder.getChildFile ("Recordings"); }
    // Just a path; nothing is created here. A test that needs the folder, or something else in its
    // place, has to make it.
    juce::File artworkFolder() const { return recordingsFolder().getChildFile ("_artworks"); }

    // The parent folders must exist before the text can be written. Returning the file lets a test
    // create it and keep its path in one statement.
    static juce::File makeFile (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("recorded");
        return file;
    }

    // The stream is local, so it is flushed and closed by the time the caller opens the picture. A
    // FileOutputStream appends to a file that already exists, so each call needs a new name.
    static juce::File writePicture (const juce::File& file, int width, int height)
    {
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (pictureOf (width, height), out);
        return file;
    }

    // Must stay declared before timerScope, which refers to it: members are destroyed in reverse
    // order, so the scope ends while its source still exists.
    core::ManualTimerSource timers;
    core::ScopedTimerSource timerScope { timers };

private:
    int takes = 0;
};

TEST_F (SessionRecordingTest, SchemaStatementsAreTheTableTextAndNoMigrationSteps)
{
    const samples::Edition edition;
    const auto create = SessionRecording::createStatements (edition);
    ASSERT_EQ (create.size(), 1u);
    EXPECT_EQ (create[0].sql,
               "CREATE TABLE sessionRecordings (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL,"
               "artworkId text,description text,dateAdded integer(4) not null default (strftime('%s','now')),"
               "bpm double,duration double,size int,filePath text NOT NULL UNIQUE);");
    EXPECT_TRUE (SessionRecording::initialData (edition).empty());
    // A sample of versions from 0 up to 17; for each of them the table asks for no step before or
    // after the migration.
    for (int version : { 0, 9, 12, 16, 17 })
    {
        EXPECT_TRUE (SessionRecording::beforeMigration (edition, version).empty());
        EXPECT_TRUE (SessionRecording::afterMigration (edition, version).empty());
    }
}

// The setters run on one object and the getters on another, loaded after the first is gone, so the
// values have to pass through the database.
TEST_F (SessionRecordingTest, SaveWritesEveryMemberWithSizesAndDatesBeyond32Bits)
{
    const auto id = addRecording ("/rec/one.wav");
    {
        const auto recording = recordingOf (id);
        recording->setName ("Friday set", false);
        // The quotes would break a statement that pasted the text in without escaping or binding
        // it.
        recording->setDescription ("with 'quotes'", false);
        recording->setArtworkId ("77", false);
        // Stored as 4102444800 seconds, which is above 2147483647, the largest signed 32-bit
        // number.
        recording->setDateAdded (juce::Time (4102444800000), false); // the year 2100
        recording->setBpm (126.5, false);
        recording->setDuration (3600.25, false);
        // Five thousand million does not even fit an unsigned 32-bit number, whose limit is
        // 4294967295.
        recording->setSize (5'000'000'000LL, false);
        recording->setFilePath ("/rec/two.wav", false);
        ASSERT_TRUE (recording->saveNow());
    }
    // Read as raw columns, since an error made alike in writing and reading would cancel out in
    // the getters.
    EXPECT_EQ (queryValue ("SELECT dateAdded || ',' || size FROM sessionRecordings WHERE id=" + juce::String (id)),
               "4102444800,5000000000");

    const auto recording = recordingOf (id);
    EXPECT_EQ (recording->getName(), "Friday set");
    EXPECT_EQ (recording->getDescription(), "with 'quotes'");
    EXPECT_EQ (recording->getArtworkId(), "77");
    EXPECT_EQ (recording->getDateAdded().toMilliseconds(), 4102444800000);
    EXPECT_EQ (recording->getBpm(), 126.5);
    EXPECT_EQ (recording->getDuration(), 3600.25);
    EXPECT_EQ (recording->getSize(), 5'000'000'000LL);
    EXPECT_EQ (recording->getFilePath(), "/rec/two.wav");
    EXPECT_EQ (recording->duplicate(), -1) << "recordings are not copied";
}

TEST_F (SessionRecordingTest, DateAddedRoundsToTheNearestSecondHalvesToEven)
{
    struct Case
    {
        juce::int64 milliseconds;
        int64_t seconds;
    };
    const auto id = addRecording ("/rec/dates.wav");
    const auto recording = recordingOf (id);
    // Halves go to the even neighbour: 1500 ms is 1.5 s and gives 2, 2500 ms also gives 2, and
    // 3500 ms gives 4. One millisecond past the half, 2501 gives 3. Times before 1970 follow the
    // same rule, so -1500 gives -2 and -2500 gives -2 as well.
    for (const auto& c : { Case { 1700000000600, 1700000001 }, Case { 1700000000400, 1700000000 },
                           Case { 1500, 2 }, Case { 2500, 2 }, Case { 2501, 3 }, Case { 3500, 4 }, Case { 0, 0 },
                           Case { -400, 0 }, Case { -600, -1 }, Case { -1500, -2 }, Case { -2500, -2 },
                           Case { 4102444800500, 4102444800 }, Case { 4102444801500, 4102444802 } })
    {
        EXPECT_EQ (SessionRecording::toStoredSeconds (juce::Time (c.milliseconds)), c.seconds) << c.milliseconds;
        recording->setDateAdded (juce::Time (c.milliseconds), false);
        // The same object serves all cases, and neighbours such as 1500 and 2500 store the same
        // second. A save that changes nothing in the column must still return true.
        ASSERT_TRUE (recording->saveNow());
        EXPECT_EQ (queryValue ("SELECT dateAdded FROM sessionRecordings WHERE id=" + juce::String (id)),
                   juce::String (c.seconds))
            << c.milliseconds;
    }
}

TEST_F (SessionRecordingTest, RemoveDeletesTheRowArtworkAndARecordingInsideRecordings)
{
    // The file lies one folder below Recordings, so the removal has to accept nested paths too.
    const auto recorded = makeFile (recordingsFolder().getChildFile ("2024/set.wav"));
    const auto id = addRecording (recorded.getFullPathName());
    const auto recording = recordingOf (id);
    ASSERT_TRUE (recording->setArtworkFromImage (writePicture (temp.file ("cover.png"), 64, 48)));
    // Copied before the removal, because the id is needed afterwards to name the files that should
    // be gone.
    const auto artwork = recording->getArtworkId();
    // Shows that the thumbnail was there; otherwise its absence at the end would prove nothing.
    ASSERT_TRUE (artworkFolder().getChildFile (artwork + "_thumb.png").existsAsFile());

    ASSERT_TRUE (recording->remove());
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sessionRecordings"), "0");
    EXPECT_FALSE (recorded.exists());
    EXPECT_FALSE (artworkFolder().getChildFile (artwork + ".png").exists());
    EXPECT_FALSE (artworkFolder().getChildFile (artwork + "_thumb.png").exists());
}

// Each of the four rows is deleted and remove returns true, although the file it names is left
// alone. Keeping a file is thus no failure of the removal.
TEST_F (SessionRecordingTest, RemoveLeavesFilesOutsideRecordingsAndNeverFollowsLinks)
{
    const auto outside = makeFile (temp.file ("Music/mine.wav"));
    const auto target = makeFile (temp.file ("private/secret.wav"));
    const auto link = recordingsFolder().getChildFile ("link.wav");
    // The folder has to exist before the link can be made in it.
    recordingsFolder().createDirectory();
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    // Starts with the path of the Recordings folder but leads out of it to the same file as
    // `outside`, so comparing the beginnings of the texts is not enough to tell where a file lies.
    const auto sneaky = recordingsFolder().getFullPathName() + "/../Music/mine.wav";

    for (const auto& path : { outside.getFullPathName(), link.getFullPathName(), sneaky, juce::String ("relative.wav") })
    {
        const auto id = addRecording (path);
        ASSERT_TRUE (recordingOf (id)->remove()) << path;
        EXPECT_EQ (queryValue ("SELECT count(*) FROM sessionRecordings WHERE id=" + juce::String (id)), "0");
    }
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (target.existsAsFile());
    // The link itself stays as well, not just the file it points to.
    EXPECT_TRUE (link.isSymbolicLink());
}

TEST_F (SessionRecordingTest, ARowThatCannotBeDeletedKeepsItsFiles)
{
    const auto recorded = makeFile (recordingsFolder().getChildFile ("kept.wav"));
    const auto id = addRecording (recorded.getFullPathName());
    const auto recording = recordingOf (id);
    // A trigger stands for any failure of the DELETE.
    ASSERT_TRUE (db().execute ({ "CREATE TRIGGER refuse BEFORE DELETE ON sessionRecordings "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                 {} }));
    // The file may go only once the row is gone; in the other order a refused DELETE would leave a
    // row that names a missing file.
    EXPECT_FALSE (recording->remove());
    EXPECT_TRUE (recorded.existsAsFile());
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sessionRecordings"), "1");
}

// A rollback can bring back a row but not a deleted file, so the file's removal has to wait for
// the commit. The test removes the same recording twice, first rolling back and then committing.
TEST_F (SessionRecordingTest, ARemovalInsideATransactionThatRollsBackKeepsTheRecordedFile)
{
    const auto recorded = makeFile (recordingsFolder().getChildFile ("take.wav"));
    const auto id = addRecording (recorded.getFullPathName());
    {
        samples::Database::Transaction transaction (db());
        ASSERT_TRUE (transaction.isOpen());
        ASSERT_TRUE (recordingOf (id)->remove());
        EXPECT_TRUE (recorded.existsAsFile()) << "nothing is deleted before the commit";
        transaction.rollback();
    }
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sessionRecordings"), "1");
    EXPECT_TRUE (recorded.existsAsFile());

    {
        samples::Database::Transaction transaction (db());
        // The recording object is a temporary that ends with this statement, so the file deletion
        // still to come at the commit must not depend on it.
        ASSERT_TRUE (recordingOf (id)->remove());
        ASSERT_TRUE (transaction.commit());
    }
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sessionRecordings"), "0");
    EXPECT_FALSE (recorded.exists());
}

// A free stem becomes the id itself; a taken one gets a number in brackets, starting at 2. Each id
// names two files, the full picture and its thumbnail.
TEST_F (SessionRecordingTest, StoredImagesTakeTheStemThenNumberedNamesWithThumbnails)
{
    EXPECT_EQ (SessionRecording::storeArtworkImage (pictureOf (400, 300), "1234"), "1234");
    EXPECT_EQ (SessionRecording::storeArtworkImage (pictureOf (300, 400), "1234"), "1234(2)");
    // This function shares the numbering with storeArtworkImage: 1234 and 1234(2) are taken by
    // now, so the id is 1234(3).
    EXPECT_EQ (SessionRecording::artworkIdFromImage (pictureOf (10, 10), "1234"), "1234(3)");

    struct Case
    {
        const char* id;
        int width, height, thumbHeight;
    };
    // Thumbnails are 200 wide and keep the proportions: 300 * 200 / 400 is 150, and 400 * 200 /
    // 300 is 266.67, which rounds to 267.
    for (const auto& c : { Case { "1234", 400, 300, 150 }, Case { "1234(2)", 300, 400, 267 } })
    {
        const auto full = juce::ImageFileFormat::loadFrom (artworkFolder().getChildFile (juce::String (c.id) + ".png"));
        const auto thumb = juce::ImageFileFormat::loadFrom (artworkFolder().getChildFile (juce::String (c.id) + "_thumb.png"));
        EXPECT_EQ (full.getBounds(), juce::Rectangle<int> (c.width, c.height)) << c.id;
        EXPECT_EQ (thumb.getBounds(), juce::Rectangle<int> (200, c.thumbHeight)) << c.id;
    }
}

// An empty id is the sign that nothing was stored, both for a null picture and for a stem that is
// empty or holds path parts.
TEST_F (SessionRecordingTest, NullPicturesAndStemsThatAreNoPlainNameStoreNothing)
{
    EXPECT_EQ (SessionRecording::artworkIdFromImage (juce::Image(), "55"), "");
    EXPECT_EQ (SessionRecording::storeArtworkImage (juce::Image(), "55"), "");
    for (const auto* stem : { "../outside", "a/b", "..", "" })
        EXPECT_EQ (SessionRecording::storeArtworkImage (pictureOf (4, 4), stem), "") << stem;
    EXPECT_FALSE (temp.folder.getChildFile ("outside.png").exists());
    EXPECT_TRUE (artworkFolder().findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST_F (SessionRecordingTest, AnUnwritableArtworkFolderGivesNoId)
{
    // The blocking file is written inside this folder, so it must exist first.
    recordingsFolder().createDirectory();
    // A file where the folder should be: nothing can be written into it.
    artworkFolder().replaceWithText ("in the way");
    EXPECT_EQ (SessionRecording::storeArtworkImage (pictureOf (4, 4), "9"), "");
}

// The new id is set only after the picture could be read. A missing file returns false, leaves the
// old id in place and schedules no save.
TEST_F (SessionRecordingTest, SetArtworkFromImageWithAMissingFileKeepsTheArtwork)
{
    const auto id = addRecording ("/rec/art.wav", { { "artworkId", "old" } });
    const auto recording = recordingOf (id);
    EXPECT_FALSE (recording->setArtworkFromImage (temp.file ("missing.png")));
    EXPECT_EQ (recording->getArtworkId(), "old");
    EXPECT_FALSE (recording->hasPendingSave());

    ASSERT_TRUE (recording->setArtworkFromImage (writePicture (temp.file ("new.png"), 20, 10)));
    EXPECT_TRUE (recording->hasPendingSave());
    EXPECT_EQ (recording->getArtworkFile (true), artworkFolder().getChildFile (recording->getArtworkId() + "_thumb.png"));
    // No saveNow here: advancing the manual clock lets the pending save run, and the query then
    // finds the new id in the row.
    timers.advance (5000);
    EXPECT_EQ (queryValue ("SELECT artworkId FROM sessionRecordings WHERE id=" + juce::String (id)),
               recording->getArtworkId());
}

TEST_F (SessionRecordingTest, ArtworkFileFallsBackToTheDefaultThumbnail)
{
    const auto recording = recordingOf (addRecording ("/rec/none.wav"));
    EXPECT_EQ (recording->getArtworkFile (false), artworkFolder().getChildFile ("_thumb.png"));
    // An id that climbs out of the artwork folder is treated like no id at all, so the path
    // returned stays inside that folder.
    recording->setArtworkId ("../../x", false);
    EXPECT_EQ (recording->getArtworkFile (true), artworkFolder().getChildFile ("_thumb.png"));
}
} // namespace session_recording_test
