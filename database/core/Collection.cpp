#include "database/core/Collection.h"

#include "database/core/Schema.h"
#include "database/rows/LookupRows.h"
#include "framework/program/Program.h"

#include <sqlite3.h>

namespace samples
{
namespace
{
// Named in the order of the palette's colour ids 0 to 15.
constexpr std::array<juce::uint32, Collection::paletteSize> paletteColours {
    0xff3286ea, 0xff3beafc, 0xff6eec7d, 0xff00ff68, 0xff6eb6ff, 0xffc7ddff, 0xffaf91e2, 0xffdd56ff,
    0xffe8281e, 0xffff5454, 0xffff89b6, 0xfffb548d, 0xffff7a16, 0xffff8a60, 0xffffdf6f, 0xfff1e300,
};
} // namespace

Collection::Collection() : edition (Edition::current()) {}

Collection::~Collection()
{
    closeDatabase();
}

namespace
{
// The job connection of the calling thread, while a ScopedJobDatabase lives on it.
thread_local Database* jobDatabaseOfThisThread = nullptr;
} // namespace

Database* Collection::getDatabase() const
{
    if (jobDatabaseOfThisThread != nullptr)
        return jobDatabaseOfThisThread;
    return database.get();
}

Collection::ScopedJobDatabase::ScopedJobDatabase() : ScopedJobDatabase (Collection::getInstanceWithoutCreating()) {}

Collection::ScopedJobDatabase::ScopedJobDatabase (Collection& collection) : ScopedJobDatabase (&collection) {}

Collection::ScopedJobDatabase::ScopedJobDatabase (Collection* collection)
{
    // An inner scope of the same thread goes on with the outer one's connection.
    if (jobDatabaseOfThisThread != nullptr || collection == nullptr || collection->database == nullptr)
        return;
    jobDatabase = collection->database->openJobConnection();
    jobDatabaseOfThisThread = jobDatabase.get();
}

Collection::ScopedJobDatabase::~ScopedJobDatabase()
{
    if (jobDatabase == nullptr)
        return;
    jobDatabaseOfThisThread = nullptr;
    jobDatabase.reset();
}

//==============================================================================
void Collection::setUserFolder (const juce::File& folder)
{
    userFolder = folder;
    userFolderSet = true;
}

juce::File Collection::getUserFolder() const
{
    if (userFolderSet)
        return userFolder;
    if (auto* program = program::Program::getInstance())
        return program->getUserFolder();
    return {};
}

void Collection::setFocusedEffectNamesProvider (std::function<juce::StringArray()> provider)
{
    focusedEffectNames = std::move (provider);
}

juce::File Collection::getDatabaseFile()
{
    const auto folder = getUserFolder();
    if (folder == juce::File())
        return {};
    folder.createDirectory();
    return folder.getChildFile (juce::String (edition.video ? "stelloview" : "quelbrane") + ".quelbranedb");
}

//==============================================================================
namespace
{
juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

// Only SQLite's word that the file is no database, or a damaged one, lets the file be
// moved aside: any other error (busy, I/O, memory) may pass, and the library with it.
Collection::OpenFailure failureOfRead (int resultCode, bool locked)
{
    switch (resultCode & 0xff)
    {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return Collection::OpenFailure::unreadable;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Collection::OpenFailure::locked;
        default:
            return locked ? Collection::OpenFailure::locked : Collection::OpenFailure::readError;
    }
}
} // namespace

void Collection::openOrRecover()
{
    openProblem.clear();
    const auto file = getDatabaseFile();
    if (file == juce::File())
        return;

    bool usable = false;
    if (! file.existsAsFile())
    {
        usable = createDatabase();
        if (! usable)
            openProblem = "The sample library " + quoted (file) + " could not be made.";
    }
    else if (openDatabase (file, true))
    {
        usable = true;
    }
    else if (lastOpenFailure == OpenFailure::unreadable)
    {
        // The unreadable file is kept under another name, never overwritten.
        const auto why = "The sample library " + quoted (file) + " could not be read as a library (" + lastOpenDetail + ").";
        const auto aside = moveAside (file);
        usable = aside != juce::File() && createDatabase();
        if (aside == juce::File())
            openProblem = why + " It could not be moved aside either, and was left where it is.";
        else
            openProblem = why + " It was kept as " + quoted (aside)
                          + (usable ? ", and a new, empty library was made." : ", but a new library could not be made.");
    }

    if (usable && database != nullptr && ! database->isLocked())
        database->setReady (true);
}

juce::File Collection::moveAside (const juce::File& file)
{
    closeDatabase();
    const auto aside = uniqueSibling (file.withFileExtension (".bak"));
    if (! file.moveFileTo (aside))
        return {};
    // A journal or write-ahead log left beside the moved file belongs to it: a new file
    // must not take it as its own.
    for (const auto* suffix : { "-journal", "-wal" })
    {
        const auto journal = file.getSiblingFile (file.getFileName() + suffix);
        if (journal.existsAsFile())
            journal.moveFileTo (aside.getSiblingFile (aside.getFileName() + suffix));
    }
    file.getSiblingFile (file.getFileName() + "-shm").deleteFile();
    return aside;
}

bool Collection::createDatabase()
{
    const auto file = getDatabaseFile();
    if (file == juce::File() || (file.existsAsFile() && file.getSize() > 0))
        return false;

    const bool existed = file.existsAsFile();
    if (! file.create())
        return false;

    if (openDatabase (file, false)
        && database->createTables (Schema::createList (edition), Schema::initialDataList (edition, focusedEffectNames)))
        return true;

    // Nothing half-made stays: the transaction rolled back, and a file made here goes.
    const bool locked = isDatabaseLocked();
    closeDatabase();
    if (! existed && ! locked)
    {
        file.deleteFile();
        for (const auto* suffix : { "-journal", "-wal", "-shm" })
            file.getSiblingFile (file.getFileName() + suffix).deleteFile();
    }
    return false;
}

bool Collection::refuseOpen (OpenFailure failure, const juce::String& detail)
{
    lastOpenFailure = failure;
    lastOpenDetail = detail;
    const auto file = database != nullptr ? database->getFile() : juce::File();
    switch (failure)
    {
        case OpenFailure::locked:
            openProblem = "The sample library " + quoted (file)
                          + " is in use by another program. It was left as it is; the library stays closed until that "
                            "program lets it go and this one starts again.";
            break;
        case OpenFailure::readError:
            openProblem = "The sample library " + quoted (file) + " could not be read (" + detail
                          + "). It was left where it is, unchanged; the program goes on without it and tries again at "
                            "its next start.";
            // A connection that could not read its file is not offered to anyone.
            closeDatabase();
            break;
        case OpenFailure::unreadable:
            openProblem = "The sample library " + quoted (file) + " could not be read as a library (" + detail + ").";
            break;
        case OpenFailure::migrationFailed:
        case OpenFailure::none:
            break;
    }
    return false;
}

bool Collection::openDatabase (const juce::File& file, bool migrate)
{
    closeDatabase();
    lastOpenFailure = OpenFailure::none;
    lastOpenDetail.clear();
    lastBackupFile = juce::File();

    database = std::make_unique<Database> (file, edition);
    // SQLite does not judge the file's content while opening it: a failed open is never a
    // damaged file, and the file stays where it is.
    if (! database->isOpen())
        return refuseOpen (database->isLocked() ? OpenFailure::locked : OpenFailure::readError,
                           database->getConnection().getOpenError());
    if (busyTimeoutMs != Database::busyTimeoutMs)
        database->setBusyTimeout (busyTimeoutMs);

    if (! migrate)
    {
        database->useWriteAheadLog();
        return true;
    }

    const auto firstRead = database->readFirst();
    if (firstRead.resultCode != SQLITE_OK)
        return refuseOpen (failureOfRead (firstRead.resultCode, database->isLocked()), firstRead.message);
    if (! firstRead.hasInfoRow)
        return refuseOpen (OpenFailure::unreadable, "it holds no DBInfo row");

    const auto info = database->getItem ("DBInfo", 1);
    if (info == nullptr)
        return refuseOpen (database->isLocked() ? OpenFailure::locked : OpenFailure::readError, "its DBInfo row could not be read");

    // A newer file is used as it is.
    const auto storedVersion = static_cast<int> (static_cast<juce::int64> (info->getValue ("schemaVersion")));
    if (storedVersion >= currentSchemaVersion)
    {
        database->useWriteAheadLog();
        return true;
    }

    Migration migration (*database, storedVersion);
    migration.setListsHook (migrationListsHook);
    const bool migrated = migration.run();
    lastBackupFile = migration.getBackupFile();
    if (! migrated)
    {
        if (database->isLocked())
            return refuseOpen (OpenFailure::locked, migration.getFailure());

        // The library is offered as it was: readable, and safe from any write until a
        // version of the program that can migrate it (or a mended file) comes along.
        database->execute ({ "PRAGMA query_only = ON", {} });
        lastOpenFailure = OpenFailure::migrationFailed;
        lastOpenDetail = migration.getFailure();
        openProblem = "The sample library " + quoted (file) + " is of version " + juce::String (storedVersion)
                      + " and could not be brought up to version " + juce::String (currentSchemaVersion) + " ("
                      + lastOpenDetail + "). It was left as it was and is open for reading only."
                      + (lastBackupFile.existsAsFile() ? " The copy made before the attempt is " + quoted (lastBackupFile) + "."
                                                       : juce::String());
        return false;
    }

    database->useWriteAheadLog();
    if (auto* program = program::Program::getInstance())
        program->saveSettings();
    return true;
}

void Collection::closeDatabase()
{
    database.reset();
    clearCaches();
}

bool Collection::isDatabaseLocked() const
{
    return database != nullptr && database->isLocked();
}

void Collection::skinChanged (SkinKeywordSink& skin)
{
    if (database != nullptr)
        database->skinChanged (skin);
}

//==============================================================================
int64_t Collection::getTypeId (const juce::String& name)
{
    if (name == "user")
        return 1;
    if (name == "sound")
        return 2;
    return lookUpId (typeCache, "sampleType", name, name);
}

int64_t Collection::getStyleId (const juce::String& name) { return lookUpId (styleCache, "sampleStyle", name, name); }
int64_t Collection::getKeyId (const juce::String& name) { return lookUpId (keyCache, "sampleKey", name, name); }
int64_t Collection::getAuthorId (const juce::String& name) { return lookUpId (authorCache, "authors", name, name); }
int64_t Collection::getPlayModeId (const juce::String& name) { return lookUpId (playModeCache, "samplePlayMode", name, name); }

int64_t Collection::getEffectId (const juce::String& name)
{
    return lookUpId (effectCache, name, [&name] (Database& db)
    {
        StoredName found;
        found.id = Effect::findOrInsertId (db, name, found.name);
        return found;
    });
}

juce::String Collection::getTypeName (int64_t id) { return lookUpName (typeCache, "sampleType", id); }
juce::String Collection::getStyleName (int64_t id) { return lookUpName (styleCache, "sampleStyle", id); }
juce::String Collection::getEffectName (int64_t id) { return lookUpName (effectCache, "effects", id); }

juce::String Collection::getKeyName (int64_t id)
{
    return id == -1 ? juce::String() : lookUpName (keyCache, "sampleKey", id);
}

juce::String Collection::getInstrumentName (int64_t id)
{
    return id == -1 ? juce::String() : lookUpName (instrumentCache, "sampleInstrument", id);
}

juce::String Collection::getVideoCategoryName (int64_t id)
{
    return id == -1 ? juce::String() : lookUpName (videoCategoryCache, "sampleVideoCategory", id);
}

juce::String Collection::getAuthorName (int64_t id)
{
    return id == -1 ? juce::String() : lookUpName (authorCache, "authors", id);
}

// Lock order: the connection lock, then the cache lock. A hit takes only the cache lock;
// a miss takes the connection lock first (a thread inside a transaction already holds
// it), so a pack job holding the connection never waits for a thread that waits for it.
int64_t Collection::lookUpId (CacheIndex index, const char* table, const juce::String& name,
                              const juce::String& storedName)
{
    return lookUpId (index, name, [&] (Database& db)
    {
        const juce::NamedValueSet values { { "name", storedName } };
        const auto found = db.findId (table, values);
        return StoredName { found >= 0 ? found : db.insertOrFail (table, values), storedName };
    });
}

int64_t Collection::lookUpId (CacheIndex index, const juce::String& name, const std::function<StoredName (Database&)>& findOrInsert)
{
    {
        const std::lock_guard<std::mutex> lock (cacheLock);
        const auto found = caches[(size_t) index].ids.find (name);
        if (found != caches[(size_t) index].ids.end())
            return found->second;
    }

    // A job's thread asks its own connection, so "inside a transaction" is its own question.
    auto* db = getDatabase();
    if (db == nullptr)
        return -1;

    const std::lock_guard<std::recursive_mutex> connectionLock (db->getConnectionLock());
    const auto [id, storedName] = findOrInsert (*db);

    // A failure may pass (the next call tries again), and a transaction may still roll
    // back the row it found or made: neither is remembered.
    if (id >= 0 && ! db->isInTransaction())
    {
        const std::lock_guard<std::mutex> lock (cacheLock);
        caches[(size_t) index].ids[name] = id;
        caches[(size_t) index].names[id] = storedName;
    }
    return id;
}

juce::String Collection::lookUpName (CacheIndex index, const char* table, int64_t id)
{
    {
        const std::lock_guard<std::mutex> lock (cacheLock);
        const auto found = caches[(size_t) index].names.find (id);
        if (found != caches[(size_t) index].names.end())
            return found->second;
    }

    auto* db = getDatabase();
    if (db == nullptr)
        return {};

    const std::lock_guard<std::recursive_mutex> connectionLock (db->getConnectionLock());
    const auto item = db->getItem (table, id);
    if (item == nullptr)
        return {};

    const auto name = item->getValue ("name").toString();
    if (! db->isInTransaction())
    {
        const std::lock_guard<std::mutex> lock (cacheLock);
        caches[(size_t) index].names[id] = name;
        caches[(size_t) index].ids.emplace (name, id);
    }
    return name;
}

void Collection::clearCaches()
{
    const std::lock_guard<std::mutex> lock (cacheLock);
    for (auto& cache : caches)
    {
        cache.ids.clear();
        cache.names.clear();
    }
}

//==============================================================================
juce::Colour Collection::getPaletteColour (int colourId)
{
    if (colourId < 0 || colourId >= paletteSize)
        return {};
    return juce::Colour (paletteColours[(size_t) colourId]);
}
} // namespace samples
