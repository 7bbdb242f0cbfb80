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
} // namespace

juce::File uniqueSibling (const juce::File& file)
{
    if (! file.exists())
        return file;

    const auto folder = file.getParentDirectory();
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    for (int number = 2;; ++number)
    {
        auto candidate = folder.getChildFile (stem + " (" + juce::String (number) + ")" + extension);
        if (! candidate.exists())
            return candidate;
    }
}

juce::String Migration::backupStamp (juce::Time when)
{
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
    const std::lock_guard<std::recursive_mutex> connectionLock (database.getConnectionLock());
    // Foreign keys can only be switched outside a transaction.
    if (database.isInTransaction() || ! makeBackup())
        return false;

    if (! database.execute ({ "PRAGMA foreign_keys = OFF", {} }))
        return false;
    const bool migrated = migrateInTransaction();
    const bool keysBackOn = database.execute ({ "PRAGMA foreign_keys = ON", {} });
    return migrated && keysBackOn;
}

// The copy goes through SQLite's backup interface on this connection: opening the file a
// second time and closing it would drop the process's POSIX locks on it, exclusive lock included.
bool Migration::makeBackup()
{
    auto* source = database.getConnection().getHandle();
    if (source == nullptr)
        return false;

    backupFile = backupFileFor (database.getFile(), juce::Time::getCurrentTime());
    sqlite3* copy = nullptr;
    bool copied = sqlite3_open_v2 (backupFile.getFullPathName().toRawUTF8(), &copy,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                  == SQLITE_OK;
    if (copied)
    {
        auto* backup = sqlite3_backup_init (copy, "main", source, "main");
        copied = backup != nullptr && sqlite3_backup_step (backup, -1) == SQLITE_DONE;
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
    }
    return copied;
}

bool Migration::migrateInTransaction()
{
    const auto& edition = database.getEdition();
    auto before = Schema::beforeMigrationList (edition, oldVersion);
    auto after = Schema::afterMigrationList (edition, oldVersion);
    if (listsHook)
        listsHook (before, after);

    Database::Transaction transaction (database, true);
    if (! transaction.isOpen() || ! database.executeAll (before))
        return false;

    OldPackMigration oldPacks (database);
    if (oldVersion < firstVersionWithSessions && ! oldPacks.moveIntoSessions())
        return false;
    if (! database.executeAll (after))
        return false;
    if (oldVersion < firstVersionWithSessions && ! oldPacks.removeMergedPacks())
        return false;

    return database.update ("DBInfo", { { "schemaVersion", Database::currentSchemaVersion } }, { { "id", 1 } })
           && foreignKeysHold() && transaction.commit();
}

bool Migration::foreignKeysHold()
{
    sqlite_wrapper::Statement check (database.getConnection(), "PRAGMA foreign_key_check");
    if (! database.getConnection().prepare (check) || ! check.next())
        return false;
    if (check.hasRow())
    {
        database.reportError ("foreign_key_check: a row refers to a missing row");
        return false;
    }
    return true;
}
} // namespace samples
