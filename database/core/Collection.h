#pragma once

#include "database/core/Database.h"
#include "database/core/Migration.h"
#include "foundation/core/Singleton.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace samples
{
/** The process-wide entry to the sample database: finds the database file in the
    program's user folder, opens it (creating, migrating or setting it aside as needed),
    owns the one `samples::Database`, and turns the names of the small lookup tables
    into row ids and back through caches.

    Opening (`openOrRecover`, once at start-up): a missing file is created with the
    whole schema; a file of an older schema version is migrated after a backup copy (one
    per library and version), all or nothing; a file SQLite reports as no database or a
    damaged one, or another program's database (no DBInfo row), is moved aside to a
    ".bak" name and a new one is made. Any other failure leaves the file exactly as it
    is and the database does not become ready: a file another process holds stays
    closed to us, a read that failed (disk, memory) leaves no database open, and a file
    that failed its migration stays open for reading only. Every such outcome leaves a
    text for the performer in `getOpenProblem`.

    Lookups: the six id lookups insert a missing name (effects found ignoring case, added in upper case); the seven
    name lookups read the row. Results are cached, except failures (-1, empty) and
    results met inside a transaction (it may still roll back); the caches are emptied
    whenever the database is replaced.

    Threads: open, create, close and replace the database on the message thread while
    nothing else uses it. Lookups may be called from any thread (pack jobs call them
    inside their transactions); the caches have their own lock, taken after the
    connection lock and never held while waiting for it.
        auto& collection = samples::Collection::getInstance();
        collection.openOrRecover();
        if (! collection.isDatabaseLocked())
            auto keyId = collection.getKeyId ("Am");
*/
class Collection : public core::Singleton<Collection>
{
public:
    static constexpr int currentSchemaVersion = Database::currentSchemaVersion;
    /** How many colours the palette of colour ids holds. */
    static constexpr int paletteSize = 16;

    virtual ~Collection();

    //==============================================================================
    // The file and the database

    /** The owned database; null before the first open and after `closeDatabase`. On a
        thread where a ScopedJobDatabase lives, that scope's job connection instead. */
    Database* getDatabase() const;

    /** For one job's run on its thread: opens a job connection on the owned database
        (`Database::openJobConnection`) and, while it lives, makes `getDatabase` on this
        thread return it, so the job's readers and writers work on it unchanged and its
        transactions never hold the main connection. Without an open database, or inside
        another scope on the same thread, it changes nothing.

        Threads: made and destroyed on the job's thread, which must not keep items or
        row objects of the connection past the scope. The database must not be replaced
        or closed while a scope lives. */
    class ScopedJobDatabase
    {
    public:
        /** On the collection when there is one. */
        ScopedJobDatabase();
        explicit ScopedJobDatabase (Collection& collection);
        ~ScopedJobDatabase();
        ScopedJobDatabase (const ScopedJobDatabase&) = delete;
        ScopedJobDatabase& operator= (const ScopedJobDatabase&) = delete;

        /** The job connection this scope opened; null when it opened none. */
        Database* get() const { return jobDatabase.get(); }

    private:
        explicit ScopedJobDatabase (Collection* collection);
        std::unique_ptr<Database> jobDatabase;
    };

    /** The user folder / "quelbrane.quelbranedb" ("stelloview.quelbranedb" in the video
        edition); the folder is created when missing, on every call. A non-existent file
        without a user folder. */
    juce::File getDatabaseFile();

    /** Opens the database file, creating, migrating or replacing it as the class comment
        says; the database becomes ready when it was opened (or made) and is not locked.
        Whatever went wrong is in `getOpenProblem`. */
    void openOrRecover();
    /** Creates the file (with its folders) and the schema in one transaction; false, and
        no file left behind, when that fails. Refuses a file that already has content. */
    bool createDatabase();
    /** Replaces the database by one on `file`; with `migrate`, reads the DBInfo row and
        migrates an older file. False when the file could not be opened or read, has no
        DBInfo row, is locked, or failed its migration (see `getLastOpenFailure`). */
    bool openDatabase (const juce::File& file, bool migrate);
    /** Deletes the database object (closing the connection) and empties the caches. */
    void closeDatabase();
    /** A database exists and another process holds its file. */
    bool isDatabaseLocked() const;

    enum class OpenFailure
    {
        none,
        /** SQLite reports the file as no database or a damaged one, or it holds no DBInfo
            row: `openOrRecover` moves it aside. */
        unreadable,
        /** Another process holds the file. */
        locked,
        /** The migration failed and was rolled back: the file is as it was, open to read only. */
        migrationFailed,
        /** Reading the file failed for a reason that may pass (a disk or memory error):
            it is left where it is, and no database is open. */
        readError,
    };
    /** Why the last `openDatabase` gave false. */
    OpenFailure getLastOpenFailure() const { return lastOpenFailure; }
    /** The backup copy the last migration made, or found from an earlier try of the same
        library at the same version (a non-existent file when there is none). */
    juce::File getLastBackupFile() const { return lastBackupFile; }
    /** What the last `openOrRecover` found wrong with the library, in words for the
        performer (what happened, and where the file or its copy is); empty when the
        library opened, or was made, as it should. */
    juce::String getOpenProblem() const { return openProblem; }

    /** Gives the skin the row-key separator keyword; nothing without a database. */
    void skinChanged (SkinKeywordSink& skin);

    //==============================================================================
    // Name caches

    /** Lookup or insert; "user" and "sound" are 1 and 2 without a query. -1 on failure. */
    int64_t getTypeId (const juce::String& name);
    int64_t getStyleId (const juce::String& name);
    int64_t getKeyId (const juce::String& name);
    int64_t getAuthorId (const juce::String& name);
    /** Found whatever its case; a new name is stored in upper case (Effect::findOrInsertId). */
    int64_t getEffectId (const juce::String& name);
    int64_t getPlayModeId (const juce::String& name);

    /** The stored name of a row; empty when there is no such row. */
    juce::String getTypeName (int64_t id);
    juce::String getStyleName (int64_t id);
    /** Empty for -1 without a query. */
    juce::String getKeyName (int64_t id);
    juce::String getInstrumentName (int64_t id);
    juce::String getVideoCategoryName (int64_t id);
    juce::String getAuthorName (int64_t id);
    juce::String getEffectName (int64_t id);

    //==============================================================================
    // Colours

    /** The opaque colour a colour id (of pack columns and pads) stands for; transparent
        black outside 0 to 15. */
    static juce::Colour getPaletteColour (int colourId);

    //==============================================================================
    // Settings (the program leaves them as they are; tests set them)

    /** The folder the database file lives in; by default the program's user folder. */
    void setUserFolder (const juce::File& folder);
    juce::File getUserFolder() const;
    /** The build the schema is made for; by default the running program's. */
    void setEdition (const Edition& newEdition) { edition = newEdition; }
    const Edition& getEdition() const { return edition; }
    /** Where a new file's effects table gets the focused effect names from. */
    void setFocusedEffectNamesProvider (std::function<juce::StringArray()> provider);
    /** How long a statement waits for a file another process holds (5000 ms). */
    void setBusyTimeoutMs (int milliseconds) { busyTimeoutMs = milliseconds; }
    /** Lets a test change the migration lists before they run. */
    void setMigrationListsHook (Migration::ListsHook hook) { migrationListsHook = std::move (hook); }

private:
    friend class core::Singleton<Collection>;
    Collection();

    enum CacheIndex
    {
        typeCache,
        styleCache,
        keyCache,
        instrumentCache,
        videoCategoryCache,
        authorCache,
        effectCache,
        playModeCache,
        cacheCount
    };

    struct NameCache
    {
        std::map<juce::String, int64_t> ids;
        std::map<int64_t, juce::String> names;
    };

    int64_t lookUpId (CacheIndex cache, const char* table, const juce::String& name, const juce::String& storedName);
    /** A row's id and its name as stored. */
    struct StoredName
    {
        int64_t id = -1;
        juce::String name;
    };
    int64_t lookUpId (CacheIndex cache, const juce::String& name, const std::function<StoredName (Database&)>& findOrInsert);
    juce::String lookUpName (CacheIndex cache, const char* table, int64_t id);
    void clearCaches();
    /** Moves the file (and its journal) to a numbered ".bak" name; that name, or a
        non-existent file when the move failed. */
    juce::File moveAside (const juce::File& file);
    /** Records why the open failed and what to tell the performer; always false. */
    bool refuseOpen (OpenFailure failure, const juce::String& detail);

    std::unique_ptr<Database> database;
    OpenFailure lastOpenFailure = OpenFailure::none;
    juce::File lastBackupFile;
    juce::String openProblem;
    /** SQLite's words (or ours) for the last open's failure. */
    juce::String lastOpenDetail;

    std::mutex cacheLock;
    std::array<NameCache, cacheCount> caches;

    juce::File userFolder;
    bool userFolderSet = false;
    Edition edition;
    std::function<juce::StringArray()> focusedEffectNames;
    int busyTimeoutMs = Database::busyTimeoutMs;
    Migration::ListsHook migrationListsHook;

    JUCE_LEAK_DETECTOR (Collection)
};
} // namespace samples
