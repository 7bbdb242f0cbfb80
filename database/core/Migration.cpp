/*
 * Takes a database file from an older schema version to the current one. `run` holds the
 * connection lock, makes or finds the copy, switches foreign keys off, and hands over to
 * `migrateInTransaction`, which mixes the statement lists of `Schema` with the data steps of
 * `OldPackMigration`. The steps depend on their order, since later ones use tables, temporary rows
 * and notes that earlier ones left. Each step gives false on failure, and the first reason stored
 * in `failure` is the one the caller reads.
 */
#include "database/core/Migration.h"

#include "database/core/Database.h"
#include "database/core/MigrationOfOldPacks.h"
#include "database/core/Schema.h"
#include "database/sqlite/Statement.h"

#include <sqlite3.h>

namespace samples
{
namespace
{
// Files before this version kept one pack row per grid size; their packs move into sessions.
constexpr int firstVersionWithSessions = 10;

/** Whether `copy` is a copy of the library created at `creationTime`, at `version`. */
bool holdsLibraryAt (const juce::File& copy, int version, juce::int64 creationTime)
{
    // `same` becomes true only at the end of the chain, so a file that cannot be opened, has no
    // `DBInfo` table or has no row 1 counts as no match. Opening read-only keeps the candidate
    // unchanged.
    sqlite3* connection = nullptr;
    bool same = false;
    if (sqlite3_open_v2 (copy.getFullPathName().toRawUTF8(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2 (connection, "SELECT schemaVersion, creationTime FROM DBInfo WHERE id=1", -1, &statement, nullptr)
                == SQLITE_OK
            && sqlite3_step (statement) == SQLITE_ROW)
            same = sqlite3_column_int64 (statement, 0) == version && sqlite3_column_int64 (statement, 1) == creationTime;
        sqlite3_finalize (statement);
    }
    // Reached after a failed open too, because SQLite may hand out a connection even then. Closing
    // a null one does nothing.
    sqlite3_close (connection);
    return same;
}
} // namespace

juce::File uniqueSibling (const juce::File& file)
{
    if (! file.exists())
        return file;

    const auto folder = file.getParentDirectory();
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    // Counts from 2, the file that already bears the plain name being the first.
    for (int number = 2;; ++number)
    {
        auto candidate = folder.getChildFile (stem + " (" + juce::String (number) + ")" + extension);
        if (! candidate.exists())
            return candidate;
    }
}

juce::String Migration::backupStamp (juce::Time when)
{
    // The day is counted within the year, not the month: 5 March of a non-leap year gives "03" and
    // then "064".
    return when.formatted ("%Y%m%j%H%M%S");
}

juce::File Migration::backupFileFor (const juce::File& databaseFile, juce::Time when)
{
    return uniqueSibling (databaseFile.getSiblingFile (databaseFile.getFileNameWithoutExtension() + "."
                                                      + backupStamp (when) + databaseFile.getFileExtension()
                                                      + ".bak"));
}

Migration::Migration (Database& db, int version) : database (db), oldVersion (version) {}

bool Migration::run()
{
    // `fail` keeps the first reason it gets, so one left from an earlier run would hide the new
    // one.
    failure.clear();
    const std::lock_guard<std::recursive_mutex> connectionLock (database.getConnectionLock());
    // Foreign keys can only be switched outside a transaction.
    if (database.isInTransaction())
        return fail ("the database was inside a transaction");
    if (! makeBackup())
        return false;

    if (! database.execute ({ "PRAGMA foreign_keys = OFF", {} }))
        return failWithSqliteText ("switching foreign keys off");
    // The result is kept instead of returned at once, so foreign keys are switched back on after a
    // failed migration as well.
    const bool migrated = migrateInTransaction();
    const bool keysBackOn = database.execute ({ "PRAGMA foreign_keys = ON", {} });
    if (migrated && ! keysBackOn)
        return failWithSqliteText ("switching foreign keys on");
    return migrated;
}

// The copy goes through SQLite's backup interface on this connection: opening the file a
// second time and closing it would drop the process's POSIX locks on it, exclusive lock included.
bool Migration::makeBackup()
{
    auto* source = database.getConnection().getHandle();
    if (source == nullptr)
        return fail ("the file is not open");

    // An empty `File` from the search does not exist as a file, so the code goes on to make a new
    // copy.
    backupFile = findEarlierBackup();
    if (backupFile.existsAsFile())
        return true;

    backupFile = backupFileFor (database.getFile(), juce::Time::getCurrentTime());
    sqlite3* copy = nullptr;
    bool copied = sqlite3_open_v2 (backupFile.getFullPathName().toRawUTF8(), &copy,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                  == SQLITE_OK;
    if (copied)
    {
        auto* backup = sqlite3_backup_init (copy, "main", source, "main");
        // -1 copies all remaining pages in one step; only `SQLITE_DONE` means that the copy is
        // complete.
        copied = backup != nullptr && sqlite3_backup_step (backup, -1) == SQLITE_DONE;
        // Finishing is needed after a failed step as well: it releases the backup object, which
        // would otherwise keep `copy` from closing. It also reports errors met while copying.
        if (backup != nullptr && sqlite3_backup_finish (backup) != SQLITE_OK)
            copied = false;
    }
    if (copy != nullptr && sqlite3_close (copy) != SQLITE_OK)
        copied = false;

    if (! copied)
    {
        database.reportError ("backup=[" + backupFile.getFullPathName() + "]");
        // Only a file this run made itself is removed.
        backupFile.deleteFile();
        backupFile.getSiblingFile (backupFile.getFileName() + "-journal").deleteFile();
        // Taken before `backupFile` is reset, as the message still names the place that was tried.
        const auto path = backupFile.getFullPathName();
        backupFile = juce::File();
        return fail ("no copy of it could be made at \"" + path + "\"");
    }
    return true;
}

// An earlier run whose migration failed rolled back, so its copy still holds what the file
// holds: the same library (its creation time) at the same version, of the same size.
juce::File Migration::findEarlierBackup()
{
    const auto& file = database.getFile();
    const auto info = database.getItem ("DBInfo", 1);
    if (info == nullptr)
        return {};
    const auto creationTime = static_cast<juce::int64> (info->getValue ("creationTime"));
    // The second "*" also matches numbered copies: for "lib.db", `uniqueSibling` puts its number
    // before the last extension, as in "lib.<stamp>.db (2).bak".
    const auto pattern = file.getFileNameWithoutExtension() + ".*" + file.getFileExtension() + "*.bak";
    // The size is compared first, so candidates of another size are not opened.
    for (const auto& candidate : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, pattern))
        if (candidate.getSize() == file.getSize() && holdsLibraryAt (candidate, oldVersion, creationTime))
            return candidate;
    return {};
}

bool Migration::migrateInTransaction()
{
    const auto& edition = database.getEdition();
    // Both lists are built before the transaction begins, so the hook can change either one before
    // a statement of it has run.
    auto before = Schema::beforeMigrationList (edition, oldVersion);
    auto after = Schema::afterMigrationList (edition, oldVersion);
    if (listsHook)
        listsHook (before, after);

    // Each return before `commit` leaves the transaction uncommitted, and that is what rolls the
    // file back.
    Database::Transaction transaction (database, true);
    if (! transaction.isOpen())
        return failWithSqliteText ("beginning the migration");

    // Version 9 takes the four extra data steps below, version 10 skips them.
    const bool fromPacksWithoutSessions = oldVersion < firstVersionWithSessions;
    if (fromPacksWithoutSessions && ! noteTracksOfUnnamedTypes())
        return false;
    if (! database.executeAll (before))
        return failWithSqliteText ("bringing the tables up to date");
    if (fromPacksWithoutSessions && ! nameTracksOfUnnamedTypes())
        return false;

    // One object serves both calls: `moveIntoSessions` records which pack went into which, and
    // `removeMergedPacks` reads that record after the tables were rebuilt.
    OldPackMigration oldPacks (database);
    if (fromPacksWithoutSessions && ! oldPacks.moveIntoSessions())
        return failWithSqliteText ("moving the packs into sessions");
    if (! database.executeAll (after))
        return failWithSqliteText ("rebuilding the tables");
    if (fromPacksWithoutSessions && ! oldPacks.removeMergedPacks())
        return failWithSqliteText ("removing the merged packs");

    // Stored in the same transaction as the table changes, so the file cannot hold new tables
    // under the old version or the reverse.
    if (! database.update ("DBInfo", { { "schemaVersion", Database::currentSchemaVersion } }, { { "id", 1 } }))
        return failWithSqliteText ("storing the new version");
    // With foreign keys off, SQLite has let dangling references pass until here; after the commit
    // it would be too late to undo them. The check stores its own reason.
    if (! foreignKeysHold())
        return false;
    return transaction.commit() || failWithSqliteText ("saving the migration");
}

// Tracks of a type the file has no row for are noted before the type rows change: the
// new type 4 ("note") would otherwise seem to name old type 4.
bool Migration::noteTracksOfUnnamedTypes()
{
    // With tracks of types 2, 4, 7 and 7 and no type rows for 4 and 7, the table holds 4 and 7
    // once each.
    return database.execute ({ "CREATE TEMP TABLE unnamedTrackTypes AS SELECT DISTINCT typeId AS oldType FROM sampleTracks "
                               "WHERE typeId IS NOT NULL AND typeId NOT IN (1, 2, 3) AND typeId NOT IN (SELECT id FROM sampleType)",
                               {} })
           || failWithSqliteText ("reading the track types");
}

// Each such type gets a row that says which it was; the tracks point at it, and the
// rebuild of the tracks keeps them with it.
bool Migration::nameTracksOfUnnamedTypes()
{
    // The new row gets its id from SQLite, so tracks find it by name: a track of type 7 takes the
    // id of "old type 7". A single UPDATE changes each track once, so a new id that happens to
    // equal another old type is not mapped a second time.
    return database.executeAll ({
               { "INSERT OR IGNORE INTO sampleType (name) SELECT 'old type ' || oldType FROM temp.unnamedTrackTypes", {} },
               { "UPDATE sampleTracks SET typeId = (SELECT t.id FROM sampleType t WHERE t.name = 'old type ' || sampleTracks.typeId) "
                 "WHERE typeId IN (SELECT oldType FROM temp.unnamedTrackTypes)",
                 {} },
               { "DROP TABLE temp.unnamedTrackTypes", {} },
           })
           || failWithSqliteText ("naming the track types");
}

bool Migration::foreignKeysHold()
{
    // The window count is taken before LIMIT cuts the result to one row, so that row carries the
    // total. The reads below must follow the column order of this query.
    sqlite_wrapper::Statement check (database.getConnection(),
                                     "SELECT 0, \"table\", rowid, parent, count(*) OVER () FROM pragma_foreign_key_check LIMIT 1");
    if (! database.getConnection().prepare (check) || ! check.next())
        return failWithSqliteText ("checking the references between rows");
    // `next` succeeds without a row as well; no row means that no reference dangles.
    if (! check.hasRow())
        return true;

    const auto table = check.readText();
    const auto row = check.readInt64();
    const auto parent = check.readText();
    const auto count = check.readInt64();
    database.reportError ("foreign_key_check: a row refers to a missing row");
    // A count of 3 names the first reference and adds "(and 2 more such references)"; a count of 1
    // adds nothing.
    return fail ("row " + juce::String (row) + " of " + table + " refers to a row of " + parent + " that the file does not hold"
                 + (count > 1 ? " (and " + juce::String (count - 1) + " more such references)" : juce::String()));
}

// Gives false in every case, so a step can end with `return fail (...)`. A later reason does not
// replace the first, which lies closest to the cause.
bool Migration::fail (const juce::String& reason)
{
    if (failure.isEmpty())
        failure = reason;
    return false;
}

// SQLite's text belongs to the latest call on the connection, so call this straight after the step
// that failed, before other database work. Without an open handle only the step is named.
bool Migration::failWithSqliteText (const juce::String& step)
{
    auto* handle = database.getConnection().getHandle();
    return fail (step + (handle != nullptr ? ": " + juce::String::fromUTF8 (sqlite3_errmsg (handle)) : juce::String()));
}
} // namespace samples
