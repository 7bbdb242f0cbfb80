#include "database/core/Collection.h"
#include "database/core/Schema.h"
#include "database/tests/CollectionTestSupport.h"
#include "database/tests/FailingReadsVfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <thread>

namespace
{
using collection_testing::CollectionFixture;
using collection_testing::query;
using collection_testing::queryValue;
using collection_testing::Rows;
using samples::Collection;

class CollectionTest : public CollectionFixture
{
};

TEST_F (CollectionTest, DatabaseFileLivesInTheUserFolderUnderTheEditionsName)
{
    const auto nested = temp.folder.getChildFile ("Music").getChildFile ("Quelbrane");
    collection().setUserFolder (nested);
    EXPECT_EQ (collection().getDatabaseFile(), nested.getChildFile ("quelbrane.quelbranedb"));
    EXPECT_TRUE (nested.isDirectory()) << "the folder is made on every call";

    auto video = edition();
    video.video = true;
    collection().setEdition (video);
    EXPECT_EQ (collection().getDatabaseFile(), nested.getChildFile ("stelloview.quelbranedb"));

    collection().setUserFolder ({});
    EXPECT_EQ (collection().getDatabaseFile(), juce::File()) << "no user folder, no file";
}

TEST_F (CollectionTest, OpenOrRecoverMakesANewFileWithTheWholeSchemaAndMakesItReady)
{
    collection().openOrRecover();

    ASSERT_NE (collection().getDatabase(), nullptr);
    EXPECT_TRUE (db().isReady());
    EXPECT_FALSE (collection().isDatabaseLocked());
    EXPECT_TRUE (databaseFile().existsAsFile());
    EXPECT_EQ (query (db(), "SELECT id, appVersion, schemaVersion, lastLoadedPackId FROM DBInfo"),
               Rows ("1|3.2.1|17|-1"));

    auto tables = query (db(), "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
    Rows expected = samples::Schema::tableNames (edition());
    tables.sort (false);
    expected.sort (false);
    EXPECT_EQ (tables, expected);
}

TEST_F (CollectionTest, CreateDatabaseNeverWritesOverAFileWithContent)
{
    const auto file = databaseFile();
    ASSERT_TRUE (file.replaceWithText ("somebody's data"));

    EXPECT_FALSE (collection().createDatabase());
    EXPECT_EQ (file.loadFileAsString(), "somebody's data");
}

TEST_F (CollectionTest, ACreationThatFailsLeavesNoFileBehind)
{
    {
        // Writes past the first page fail, so the creation's commit does.
        collection_testing::ScopedFileSizeLimit limit (1024);
        EXPECT_FALSE (collection().createDatabase());
    }
    EXPECT_FALSE (databaseFile().exists());
    EXPECT_EQ (collection().getDatabase(), nullptr);

    collection().openOrRecover();
    ASSERT_NE (collection().getDatabase(), nullptr);
    EXPECT_TRUE (db().isReady());
}

TEST_F (CollectionTest, UnreadableFilesAreMovedAsideUnderNumberedNames)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const std::vector<Case> cases {
        { "not a database", [] (const juce::File& f) { f.replaceWithText (juce::String::repeatedString ("garbage ", 600)); } },
        { "a database without DBInfo",
          [] (const juce::File& f)
          {
              sqlite3* other = nullptr;
              sqlite3_open (f.getFullPathName().toRawUTF8(), &other);
              sqlite3_exec (other, "CREATE TABLE notes (id integer PRIMARY KEY, text text)", nullptr, nullptr, nullptr);
              sqlite3_close (other);
          } },
    };
    const juce::StringArray asideNames { "quelbrane.bak", "quelbrane (2).bak" };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        collection().closeDatabase();
        databaseFile().deleteFile();
        cases[i].make (databaseFile());
        juce::MemoryBlock before;
        databaseFile().loadFileAsData (before);

        collection().openOrRecover();

        const auto aside = temp.file (asideNames[(int) i]);
        ASSERT_TRUE (aside.existsAsFile());
        juce::MemoryBlock moved;
        aside.loadFileAsData (moved);
        EXPECT_EQ (moved, before);
        ASSERT_NE (collection().getDatabase(), nullptr);
        EXPECT_TRUE (db().isReady());
        EXPECT_EQ (queryValue (db(), "SELECT schemaVersion FROM DBInfo WHERE id=1"), "17");
    }
}

TEST_F (CollectionTest, AFileAnotherConnectionHoldsIsLockedNotMovedAndNeverReady)
{
    collection().openOrRecover();
    collection().closeDatabase();
    juce::MemoryBlock before;
    databaseFile().loadFileAsData (before);

    sqlite3* other = nullptr;
    ASSERT_EQ (sqlite3_open (databaseFile().getFullPathName().toRawUTF8(), &other), SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
               SQLITE_OK);

    collection().setBusyTimeoutMs (50);
    collection().openOrRecover();

    EXPECT_TRUE (collection().isDatabaseLocked());
    ASSERT_NE (collection().getDatabase(), nullptr);
    EXPECT_FALSE (db().isReady());
    EXPECT_EQ (collection().getLastOpenFailure(), Collection::OpenFailure::locked);
    EXPECT_EQ (userFolderFiles(), Rows ("quelbrane.quelbranedb")) << "nothing moved, nothing made";

    sqlite3_exec (other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close (other);
    collection().closeDatabase();
    juce::MemoryBlock after;
    databaseFile().loadFileAsData (after);
    EXPECT_EQ (after, before);

    collection().openOrRecover();
    EXPECT_FALSE (collection().isDatabaseLocked());
    EXPECT_TRUE (db().isReady());
}

TEST_F (CollectionTest, ALibraryAnotherProgramIsWritingIsLockedThoughItsReadsWouldPass)
{
    collection().openOrRecover();
    collection().closeDatabase();

    // A plain write transaction: in WAL mode it leaves reads free.
    sqlite3* other = nullptr;
    ASSERT_EQ (sqlite3_open (databaseFile().getFullPathName().toRawUTF8(), &other), SQLITE_OK);
    ASSERT_EQ (sqlite3_exec (other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);

    collection().setBusyTimeoutMs (50);
    collection().openOrRecover();
    EXPECT_TRUE (collection().isDatabaseLocked());
    EXPECT_EQ (collection().getLastOpenFailure(), Collection::OpenFailure::locked);
    EXPECT_FALSE (collection().getDatabase() != nullptr && db().isReady());

    sqlite3_exec (other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close (other);
    collection().openOrRecover();
    EXPECT_FALSE (collection().isDatabaseLocked());
    EXPECT_TRUE (db().isReady());
}

/** A condition the first read of a library meets, and whether the library must be moved
    aside for it (SQLite says the file is not a database, or is damaged) or left where it
    is (any error that may pass). */
struct FirstReadCase
{
    const char* name;
    /** Damages the closed file for good, or holds a condition while the guard it gives lives. */
    std::function<std::shared_ptr<void> (const juce::File&)> meet;
    bool movedAside;
    Collection::OpenFailure failure;
};

void PrintTo (const FirstReadCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

class FirstReadTest : public CollectionFixture, public ::testing::WithParamInterface<FirstReadCase>
{
};

TEST_P (FirstReadTest, OnlyAFileSqliteCannotReadAsADatabaseIsMovedAsideAndEveryOtherFailureIsToldAndLeftInPlace)
{
    collection().openOrRecover();
    ASSERT_GT (db().insertOrFail ("authors", { { "name", "Marker" } }), 0);
    collection().closeDatabase();
    collection().setBusyTimeoutMs (50);

    {
        const auto condition = GetParam().meet (databaseFile());
        juce::MemoryBlock before;
        databaseFile().loadFileAsData (before);

        collection().openOrRecover();

        const auto problem = collection().getOpenProblem();
        EXPECT_TRUE (problem.contains (databaseFile().getFullPathName())) << problem;
        if (GetParam().movedAside)
        {
            const auto aside = temp.file ("quelbrane.bak");
            auto files = userFolderFiles();
            files.removeString ("quelbrane.quelbranedb-journal"); // the new library's own
            EXPECT_EQ (files, Rows ({ "quelbrane.bak", "quelbrane.quelbranedb" }));
            juce::MemoryBlock moved;
            aside.loadFileAsData (moved);
            EXPECT_EQ (moved, before);
            EXPECT_TRUE (problem.contains (aside.getFullPathName())) << problem;
            ASSERT_NE (collection().getDatabase(), nullptr);
            EXPECT_TRUE (db().isReady());
            EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM authors WHERE name='Marker'"), "0") << "a new library";
            return;
        }

        EXPECT_EQ (collection().getLastOpenFailure(), GetParam().failure);
        EXPECT_FALSE (collection().getDatabase() != nullptr && db().isReady());
        EXPECT_EQ (userFolderFiles(), Rows ("quelbrane.quelbranedb")) << "nothing moved, nothing made";
        collection().closeDatabase();
        juce::MemoryBlock after;
        databaseFile().loadFileAsData (after);
        EXPECT_EQ (after, before);
    }

    // Once the condition has passed, the next start finds the library as it was.
    collection().openOrRecover();
    ASSERT_NE (collection().getDatabase(), nullptr);
    EXPECT_TRUE (db().isReady());
    EXPECT_TRUE (collection().getOpenProblem().isEmpty()) << collection().getOpenProblem();
    EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM authors WHERE name='Marker'"), "1");
}

/** Another connection that holds the file with an exclusive lock until it is let go. */
std::shared_ptr<void> holdWithAnotherConnection (const juce::File& file)
{
    sqlite3* other = nullptr;
    sqlite3_open (file.getFullPathName().toRawUTF8(), &other);
    sqlite3_exec (other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
    return std::shared_ptr<void> (other, [] (void* connection)
                                  {
                                      sqlite3_exec (static_cast<sqlite3*> (connection), "COMMIT;", nullptr, nullptr, nullptr);
                                      sqlite3_close (static_cast<sqlite3*> (connection));
                                  });
}

INSTANTIATE_TEST_SUITE_P (
    Conditions, FirstReadTest,
    ::testing::Values (
        FirstReadCase { "NotADatabase",
                        [] (const juce::File& f)
                        {
                            f.replaceWithText (juce::String::repeatedString ("garbage ", 600));
                            return std::shared_ptr<void>();
                        },
                        true, Collection::OpenFailure::unreadable },
        FirstReadCase { "DamagedSchemaPage",
                        [] (const juce::File& f)
                        {
                            // The type byte of the first page's b-tree header: no page is of type 0xff.
                            juce::FileOutputStream out (f);
                            out.setPosition (100);
                            out.writeByte ((char) 0xff);
                            return std::shared_ptr<void>();
                        },
                        true, Collection::OpenFailure::unreadable },
        FirstReadCase { "HeldByAnotherConnection", &holdWithAnotherConnection, false, Collection::OpenFailure::locked },
        FirstReadCase { "DiskReadErrorWhileOpening",
                        [] (const juce::File& f)
                        { return std::make_shared<collection_testing::ScopedFailingReads> ("/" + f.getFileName()); },
                        false, Collection::OpenFailure::readError },
        FirstReadCase { "DiskReadErrorOnTheFirstReadAfterOpening",
                        [] (const juce::File& f)
                        { return std::make_shared<collection_testing::ScopedFailingReads> ("/" + f.getFileName(), 1); },
                        false, Collection::OpenFailure::readError }),
    [] (const ::testing::TestParamInfo<FirstReadCase>& info) { return std::string (info.param.name); });

TEST_F (CollectionTest, NameLookupsFindOrInsertAndGiveTheStoredNameBack)
{
    collection().openOrRecover();

    EXPECT_EQ (collection().getKeyId ("Am"), 22);
    EXPECT_EQ (collection().getPlayModeId ("oneshot"), 1);
    EXPECT_EQ (collection().getStyleId ("None"), 0);

    const juce::String tricky = "Ann's \"band\"; DROP TABLE authors";
    const auto author = collection().getAuthorId (tricky);
    ASSERT_GT (author, 0);
    EXPECT_EQ (collection().getAuthorId (tricky), author);
    EXPECT_EQ (queryValue (db(), "SELECT name FROM authors WHERE id=" + juce::String (author)), tricky);

    const auto delay = collection().getEffectId ("delay");
    ASSERT_GT (delay, 0);
    EXPECT_EQ (collection().getEffectId ("Delay"), delay);
    EXPECT_EQ (db().findId ("effects", { { "name", "DELAY" } }), delay);
    EXPECT_EQ (collection().getEffectName (delay), "DELAY");

    const auto style = collection().getStyleId ("Deep House");
    EXPECT_EQ (collection().getStyleName (style), "Deep House");
    EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM sampleStyle WHERE name='Deep House'"), "1");
}

TEST_F (CollectionTest, TypeIdsOfUserAndSoundNeedNoDatabase)
{
    ASSERT_EQ (collection().getDatabase(), nullptr);
    EXPECT_EQ (collection().getTypeId ("user"), 1);
    EXPECT_EQ (collection().getTypeId ("sound"), 2);
    EXPECT_EQ (collection().getTypeId ("User"), -1) << "exact comparison; without a database nothing is found";
}

TEST_F (CollectionTest, ReverseLookups)
{
    collection().openOrRecover();

    struct Case
    {
        std::function<juce::String (int64_t)> lookUp;
        int64_t id;
        const char* expected;
    };
    auto& c = collection();
    const std::vector<Case> cases {
        { [&] (int64_t id) { return c.getKeyName (id); }, 1, "C" },
        { [&] (int64_t id) { return c.getKeyName (id); }, 24, "Bm" },
        { [&] (int64_t id) { return c.getKeyName (id); }, -1, "" },
        { [&] (int64_t id) { return c.getKeyName (id); }, 99, "" },
        { [&] (int64_t id) { return c.getInstrumentName (id); }, 55, "Vocoder" },
        { [&] (int64_t id) { return c.getInstrumentName (id); }, -1, "" },
        { [&] (int64_t id) { return c.getTypeName (id); }, 3, "drum" },
        { [&] (int64_t id) { return c.getStyleName (id); }, 0, "None" },
        { [&] (int64_t id) { return c.getAuthorName (id); }, 0, "" },
        { [&] (int64_t id) { return c.getAuthorName (id); }, -1, "" },
        { [&] (int64_t id) { return c.getVideoCategoryName (id); }, 3, "" },
        { [&] (int64_t id) { return c.getEffectName (id); }, 1234, "" },
    };
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.id);
        EXPECT_EQ (testCase.lookUp (testCase.id), testCase.expected);
        EXPECT_EQ (testCase.lookUp (testCase.id), testCase.expected) << "the same from the cache";
    }
}

TEST_F (CollectionTest, AFailedLookupIsNotRemembered)
{
    collection().openOrRecover();
    ASSERT_TRUE (db().execute ({ "CREATE TRIGGER refuseAuthor BEFORE INSERT ON authors WHEN NEW.name = 'Refused' "
                                 "BEGIN SELECT RAISE(FAIL, 'refused'); END",
                                 {} }));

    EXPECT_EQ (collection().getAuthorId ("Refused"), -1);

    ASSERT_TRUE (db().execute ({ "DROP TRIGGER refuseAuthor", {} }));
    const auto id = collection().getAuthorId ("Refused");
    EXPECT_GT (id, 0);
    EXPECT_EQ (collection().getAuthorName (id), "Refused");
}

TEST_F (CollectionTest, ALookupInsideATransactionThatRollsBackIsNotRemembered)
{
    collection().openOrRecover();
    int64_t insideId = -1;
    {
        samples::Database::Transaction transaction (db());
        insideId = collection().getAuthorId ("Rolled back");
        ASSERT_GT (insideId, 0);
        transaction.rollback();
    }
    EXPECT_EQ (db().findId ("authors", { { "name", "Rolled back" } }), -1);

    const auto id = collection().getAuthorId ("Rolled back");
    EXPECT_GT (id, 0);
    EXPECT_EQ (db().findId ("authors", { { "name", "Rolled back" } }), id);
}

TEST_F (CollectionTest, CachesAreEmptiedWhenTheDatabaseIsReplaced)
{
    collection().openOrRecover();
    const auto id = collection().getAuthorId ("Only in the first file");
    ASSERT_GT (id, 0);

    collection().closeDatabase();
    ASSERT_TRUE (databaseFile().moveFileTo (temp.file ("first.quelbranedb")));
    ASSERT_TRUE (collection().createDatabase());

    EXPECT_EQ (collection().getAuthorName (id), "");
    EXPECT_EQ (db().findId ("authors", { { "name", "Only in the first file" } }), -1);
}

TEST_F (CollectionTest, ConcurrentLookupsOfTheSameNamesMakeOneRowEach)
{
    collection().openOrRecover();
    constexpr int names = 40;
    constexpr int threads = 4;
    std::vector<std::vector<int64_t>> seen (threads, std::vector<int64_t> (names, -1));

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&, t]
            {
                for (int n = 0; n < names; ++n)
                {
                    // Half the threads look the names up inside transactions, as pack jobs do.
                    if (t % 2 == 0)
                    {
                        samples::Database::Transaction transaction (db());
                        seen[(size_t) t][(size_t) n] = collection().getAuthorId ("Author " + juce::String ((n * 7 + t) % names));
                        transaction.commit();
                    }
                    else
                    {
                        seen[(size_t) t][(size_t) n] = collection().getAuthorId ("Author " + juce::String ((n * 7 + t) % names));
                    }
                }
            });
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM authors WHERE name LIKE 'Author %'"), juce::String (names));
    for (int t = 0; t < threads; ++t)
        for (int n = 0; n < names; ++n)
            EXPECT_EQ (seen[(size_t) t][(size_t) n],
                       db().findId ("authors", { { "name", "Author " + juce::String ((n * 7 + t) % names) } }));
}

TEST_F (CollectionTest, SkinKeywordNamesTheRowKeySeparator)
{
    struct RecordingSink : samples::SkinKeywordSink
    {
        void setKeyword (const juce::String& name, const juce::String& value) override { keywords.set (name, value); }
        juce::StringPairArray keywords;
    } sink;

    collection().skinChanged (sink);
    EXPECT_EQ (sink.keywords.size(), 0) << "no database, nothing to say";

    collection().openOrRecover();
    collection().skinChanged (sink);
    EXPECT_EQ (sink.keywords["{{APP_databaseSeparator}}"], "|");
}

TEST (CollectionPaletteTest, ColourIdsStandForTheSixteenOpaqueColours)
{
    const std::vector<std::pair<int, juce::uint32>> palette {
        { 0, 0xff3286ea }, { 1, 0xff3beafc }, { 2, 0xff6eec7d }, { 3, 0xff00ff68 }, { 4, 0xff6eb6ff },
        { 5, 0xffc7ddff }, { 6, 0xffaf91e2 }, { 7, 0xffdd56ff }, { 8, 0xffe8281e }, { 9, 0xffff5454 },
        { 10, 0xffff89b6 }, { 11, 0xfffb548d }, { 12, 0xffff7a16 }, { 13, 0xffff8a60 }, { 14, 0xffffdf6f },
        { 15, 0xfff1e300 },
    };
    for (const auto& [id, argb] : palette)
        EXPECT_EQ (Collection::getPaletteColour (id), juce::Colour (argb)) << id;
    EXPECT_EQ (Collection::getPaletteColour (-1), juce::Colour());
    EXPECT_EQ (Collection::getPaletteColour (16), juce::Colour());
}
} // namespace

namespace
{
/** An effect name as a caller may spell it, and the seeded row it must come to. */
struct SeededEffectCase
{
    const char* label;
    const char* asAsked;
    int64_t seededId;
    const char* seededName;
};

void PrintTo (const SeededEffectCase& c, std::ostream* os)
{
    *os << c.asAsked;
}

class SeededEffectLookupTest : public CollectionFixture, public ::testing::WithParamInterface<SeededEffectCase>
{
protected:
    void SetUp() override
    {
        collection().setFocusedEffectNamesProvider ([] { return juce::StringArray { "Reactor", "Low Phaser", "Infinite Delay", "DUB" }; });
        ASSERT_TRUE (collection().createDatabase());
    }

    juce::String effectRows() { return queryValue (db(), "SELECT group_concat(id || '=' || name, ',') FROM (SELECT id, name FROM effects ORDER BY id)"); }
};

TEST_P (SeededEffectLookupTest, FindsTheSeededRowWhateverTheCaseAndAddsNone)
{
    const auto& c = GetParam();
    const auto before = effectRows();
    ASSERT_EQ (before, "0=,1=Reactor,2=Low Phaser,3=Infinite Delay,4=DUB");

    EXPECT_EQ (collection().getEffectId (c.asAsked), c.seededId);
    EXPECT_EQ (collection().getEffectId (c.asAsked), c.seededId) << "the cached answer is the same row";
    EXPECT_EQ (effectRows(), before) << "no row added, and the seeded name kept as seeded";
    EXPECT_EQ (collection().getEffectName (c.seededId), c.seededName);
}

INSTANTIATE_TEST_SUITE_P (EffectNames, SeededEffectLookupTest,
                          ::testing::Values (SeededEffectCase { "AsSeeded", "Low Phaser", 2, "Low Phaser" },
                                             SeededEffectCase { "UpperCase", "LOW PHASER", 2, "Low Phaser" },
                                             SeededEffectCase { "LowerCase", "low phaser", 2, "Low Phaser" },
                                             SeededEffectCase { "OtherMixedCase", "iNFINITE dELAY", 3, "Infinite Delay" },
                                             SeededEffectCase { "SeededInUpperCaseAskedInLowerCase", "dub", 4, "DUB" }),
                          [] (const auto& info) { return std::string (info.param.label); });

} // namespace
