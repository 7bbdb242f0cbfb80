#pragma once

#include "database/core/SqlStatement.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace samples
{
class Database;

/** Brings a database file of an older schema version to the current one, all or nothing.

    Before anything changes, the file is copied beside itself (`backupFileFor`); without
    that copy nothing runs. A copy of the same library at the same version that an
    earlier run left (its migration failed, so the file has not changed since) is used
    instead of a new one: a file that keeps failing does not fill its folder with copies. Then, with foreign keys off (table rebuilds rename and drop
    tables that others refer to), one exclusive transaction runs the before-migration
    list, the move of old packs into sessions (files older than version 10), the
    after-migration list and the removal of the merged packs, sets the stored version,
    and commits only when `PRAGMA foreign_key_check` finds no dangling reference. Any
    failure rolls everything back: the file holds exactly what it held before, the copy
    stays, and `getFailure` says what went wrong.

    No row is lost on the way: tracks of files older than version 10 whose type is none
    of the three old ones keep it (a type the file does not name gets a type row that
    says which it was, "old type 7").

    Threads: holds the connection lock for the whole run; call it where nothing else
    uses the database yet (the collection does while it opens the file).
        Migration migration (database, storedVersion);
        if (! migration.run())
            keepTheFileAndStop();
*/
class Migration
{
public:
    /** Lets a test change the two migration lists before they run. */
    using ListsHook = std::function<void (SqlStatements& beforeMigration, SqlStatements& afterMigration)>;

    Migration (Database& database, int oldVersion);
    Migration (const Migration&) = delete;
    Migration& operator= (const Migration&) = delete;

    void setListsHook (ListsHook hook) { listsHook = std::move (hook); }

    /** Backs the file up and migrates it; true when the file now holds the current version. */
    bool run();

    /** The copy made (or found) by `run`; a non-existent file before, or when the copy failed. */
    const juce::File& getBackupFile() const { return backupFile; }
    /** Why `run` gave false, in a few words (SQLite's own text where it had one); empty
        before and after a migration that worked. */
    const juce::String& getFailure() const { return failure; }

    /** Where the copy of `databaseFile` made at `when` goes: its name without extension,
        ".", the stamp, its extension and ".bak", beside it; numbered like `uniqueSibling`
        when that name is taken. */
    static juce::File backupFileFor (const juce::File& databaseFile, juce::Time when);
    /** Fifteen digits of local time: year, month, day of the year (three digits), hours,
        minutes, seconds ("%Y%m%j%H%M%S"). */
    static juce::String backupStamp (juce::Time when);

private:
    bool makeBackup();
    juce::File findEarlierBackup();
    bool migrateInTransaction();
    bool noteTracksOfUnnamedTypes();
    bool nameTracksOfUnnamedTypes();
    bool foreignKeysHold();
    bool fail (const juce::String& reason);
    bool failWithSqliteText (const juce::String& step);

    Database& database;
    const int oldVersion;
    ListsHook listsHook;
    juce::File backupFile;
    juce::String failure;
};

/** `file` when nothing exists under its name, else the first free sibling named with a
    number in brackets before the extension: "quelbrane (2).bak", "quelbrane (3).bak"... */
juce::File uniqueSibling (const juce::File& file);
} // namespace samples
