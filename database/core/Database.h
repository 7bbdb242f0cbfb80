#pragma once

#include "database/core/SqlStatement.h"
#include "database/sqlite/Database.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace samples
{
class DatabaseView;

/** Told the keyword a skin may use to name the separator of row keys. The skin engine
    implements it; the database knows nothing else of skins. */
class SkinKeywordSink
{
public:
    virtual ~SkinKeywordSink() = default;
    virtual void setKeyword (const juce::String& name, const juce::String& value) = 0;
};

/** The sample database: one SQLite file (in WAL mode once it is known to be a library
    of this version, see `useWriteAheadLog`) with foreign keys on, the statement builders every table is read and written through, and the row
    items that stay subscribed to their rows.

    Every statement is built from a table name, column names and "?" placeholders; every
    value is bound. Table and column names must be plain identifiers (`isSqlIdentifier`)
    and order texts `isSqlOrderText`; anything else makes the call fail (null, empty,
    -1 or false) without touching the file. Values bind by kind: text as text, integers
    as 64-bit integers, booleans as 0 or 1, doubles as reals with NaN and infinities as
    NULL, void as NULL. A void value in a where set matches NULL ("IS NULL").

    Columns read by declared type (ignoring case): "int…" and "DATE…" as 64-bit integers
    (NULL gives 0), "double…", "float…" and "real…" as doubles (NULL gives 0.0), "text"
    and "char…" as text (NULL gives the empty text); other columns are not read.

    Threads: any thread. The connection is used by one thread at a time: every statement
    holds the connection lock (`getConnectionLock`) while it lives, and a transaction
    holds it from its begin to its commit or rollback, so statements of other threads
    wait for the whole transaction. Readers need no transaction. Change notifications
    are delivered on the thread whose statement made the change, after its step.

    Background work that writes much (pack jobs) uses a connection of its own
    (`openJobConnection`): its transactions never hold this connection's lock, and
    readers here go on reading the last committed state while one is open.

    One copy of the program at a time: the main connection holds an advisory lock on
    the side file "<file>.lock" for its life; a second one finds it taken, opens no
    connection and reports `isLocked`.

    The database outlives the row items and row objects made from it.
        samples::Database db (file);
        auto id = db.insertOrFail ("authors", { { "name", "Ann's \"band\"" } });
        auto item = db.getItem ("authors", id);
*/
class Database : private sqlite_wrapper::Database::TableListener
{
public:
    class DatabaseItem;
    class Transaction;
    using ItemPtr = std::shared_ptr<DatabaseItem>;
    using Items = std::vector<ItemPtr>;

    static constexpr int currentSchemaVersion = 17;
    static constexpr int busyTimeoutMs = 5000;
    /** Joins a table name and a row id in row keys; skins name it "{{APP_databaseSeparator}}". */
    static constexpr const char* rowKeySeparator = "|";

    /** Takes the side file's lock, opens the file (creating it and its folder when
        missing), sets foreign keys and the busy timeout (WAL mode is `useWriteAheadLog`). Whether that worked is
        `isOpen` and `isLocked`. */
    explicit Database (const juce::File& file, const Edition& edition = Edition::current());

    /** A second connection on this database's file for one job's thread: no migration,
        no side-file lock, the same busy timeout, foreign keys on, read-only when this one
        is, and every transaction begun IMMEDIATE (the write lock taken at its begin).

        Its changes reach its own items and listeners as usual; they are also gathered
        while its transaction is open and, once the outermost level has committed, handed
        on the committing thread to this database's listeners and items (which then read
        the committed rows through this connection). A rolled-back transaction hands over
        nothing; a change made outside any transaction is handed over after its step.

        Null when this database is not open. It must be destroyed before this database,
        and the items made from it must not outlive it. */
    std::unique_ptr<Database> openJobConnection();
    /** Turns the file to WAL mode (kept in the file), so this connection reads while a
        job connection writes. It changes the file's header: only for a file known to be
        a library of the current version. True when the file is in WAL mode. */
    bool useWriteAheadLog();
    /** How long a statement waits for a file another connection holds; kept for the job
        connections opened later. */
    void setBusyTimeout (int milliseconds);
    /** The database whose listeners hear of this one's commits; null for a main connection. */
    Database* getMainDatabase() const { return mainDatabase; }
    ~Database() override;
    Database (const Database&) = delete;
    Database& operator= (const Database&) = delete;

    //==============================================================================
    // The file and the connection

    const juce::File& getFile() const { return file; }
    const Edition& getEdition() const { return edition; }
    sqlite_wrapper::Database& getConnection() { return connection; }
    std::recursive_mutex& getConnectionLock() const { return connection.getConnectionLock(); }

    bool isOpen() const { return connection.isOpen(); }
    /** Another process holds the file: another copy of the program holds its side-file
        lock, the first read found another program writing it, or the open or a
        statement found it busy or locked. */
    bool isLocked() const { return instanceLockRefused || writerFound || connection.isBusy(); }
    bool isReady() const { return ready.load(); }
    void setReady (bool shouldBeReady) { ready = shouldBeReady; }

    /** What the first read of the file found. */
    struct FirstRead
    {
        /** SQLite's extended result code of the read: 0 (SQLITE_OK) when the file could be
            read, SQLITE_NOTADB or SQLITE_CORRUPT when it is no database or a damaged one,
            and any other code for an error that may pass (busy, I/O, memory). */
        int resultCode = 0;
        /** SQLite's words for a failed read. */
        juce::String message;
        /** The file was read and holds DBInfo row 1: it is a library. */
        bool hasInfoRow = false;
    };
    /** Reads the file's schema and looks for DBInfo row 1; the first thing to do with a
        file opened as it was found. */
    FirstRead readFirst();

    /** Runs the create list, then the initial-data list, in one transaction: the first
        failing statement rolls everything back and gives false. */
    bool createTables (const SqlStatements& createList, const SqlStatements& initialData);
    /** Runs each statement with non-empty text in order, binding its arguments; false at
        the first failure (the rest is not run). Uses no transaction of its own. */
    bool executeAll (const SqlStatements& statements);
    /** Runs one statement, binding its arguments; true when it ran. */
    bool execute (const SqlStatement& statement);

    /** Forwarded to the connection; see sqlite_wrapper::Database. Prefer `Transaction`. */
    bool beginTransaction (bool exclusive);
    bool commitTransaction();
    bool rollbackTransaction();
    /** True while the calling thread holds an open transaction. */
    bool isInTransaction() const;

    /** Work that must not happen unless the calling thread's transaction commits (file
        deletions of removed rows, see FileDeletion::afterCommit): it runs, in the order
        given, on this thread right after the outermost level has committed, and is
        dropped when the transaction rolls back or its COMMIT fails. Without a
        transaction it runs at once. */
    void runAfterCommit (std::function<void()> work);

    /** Packs the old-pack migration merged into others, read once after it. */
    std::vector<int64_t>& getMergedPacks() { return mergedPacks; }

    void addListener (sqlite_wrapper::Database::TableListener* listener);
    void removeListener (sqlite_wrapper::Database::TableListener* listener);
    void addTableListener (const juce::String& table, sqlite_wrapper::Database::TableListener* listener);
    void removeTableListener (const juce::String& table, sqlite_wrapper::Database::TableListener* listener);
    void addRowListener (const juce::String& table, int64_t rowId, sqlite_wrapper::Database::RowListener* listener);
    void removeRowListener (const juce::String& table, int64_t rowId, sqlite_wrapper::Database::RowListener* listener);

    /** Makes a query object over this database, kept in the database's list until
        `deleteView` or the database's end. Message thread. */
    DatabaseView* createView();
    /** Takes the view out of the list and deletes it; a view not in the list is left alone. */
    void deleteView (DatabaseView* view);

    /** Gives the skin the row-key separator ("{{APP_databaseSeparator}}" = "|"); called
        whenever a skin is (re)loaded. */
    void skinChanged (SkinKeywordSink& skin);

    //==============================================================================
    // Statement builders

    /** The row with that id, read into `itemToRefill` (which must be of the same table
        and id) or a new item; null when there is no such row or the statement fails (an
        item to refill is then left unchanged). */
    ItemPtr getItem (const juce::String& table, int64_t id, const ItemPtr& itemToRefill = nullptr);
    /** One new item per row matching every (column = value) of `where`, in result order
        (ordered by `order` when not empty); empty on failure. */
    Items selectItems (const juce::String& table, const juce::NamedValueSet& where, const juce::String& order = {});
    /** The id of the first row matching every (column = value) of `values`; -1 when none
        does, on failure, or when `values` is empty (then without a query). A void value
        makes no term. */
    int64_t findId (const juce::String& table, const juce::NamedValueSet& values);

    /** Inserts one row ("DEFAULT VALUES" when `values` is empty) with the conflict rule of
        the name; the new row's id, or -1 when the statement fails or inserted nothing. */
    int64_t insertOrAbort (const juce::String& table, const juce::NamedValueSet& values);
    int64_t insertOrFail (const juce::String& table, const juce::NamedValueSet& values);
    int64_t insertOrIgnore (const juce::String& table, const juce::NamedValueSet& values);
    int64_t insertOrReplace (const juce::String& table, const juce::NamedValueSet& values);

    /** Sets the columns of `values` in the rows matching `where` (every row when empty);
        true when the statement ran. An empty `values` gives false. */
    bool update (const juce::String& table, const juce::NamedValueSet& values, const juce::NamedValueSet& where);
    /** Deletes the rows matching `where`; with an empty `where` every row of the table
        (each one reported to the listeners). True when the statement ran. */
    bool deleteRows (const juce::String& table, const juce::NamedValueSet& where);

    /** The text values of one column (rows whose value is not text give nothing), in
        result order, grouped by the column when `group` is set. */
    juce::StringArray getDistinctValues (const juce::String& table, const juce::String& column, bool group);
    /** `base`, or the first of "base (1)", "base (2)"... not yet in the column "name";
        empty when the table name is not an identifier. */
    juce::String makeUniqueName (const juce::String& table, const juce::String& base);
    juce::String makeUniqueColumnValue (const juce::String& table, const juce::String& column, const juce::String& base);

    //==============================================================================
    // Named queries

    ItemPtr getPackItem (int64_t id) { return getItem ("samplePacks", id); }
    ItemPtr getPadItem (int64_t id) { return getItem ("samplePads", id); }
    ItemPtr getTrackItem (int64_t id) { return getItem ("sampleTracks", id); }
    ItemPtr getRecordingItem (int64_t id) { return getItem ("sessionRecordings", id); }
    Items getSessionsOfPack (int64_t packId) { return selectItems ("sampleSessions", byId ("samplePackId", packId)); }
    Items getGridsOfSession (int64_t sessionId) { return selectItems ("sampleGrids", byId ("sampleSessionId", sessionId)); }
    Items getColumnsOfSession (int64_t sessionId) { return selectItems ("samplePackColumns", byId ("sampleSessionId", sessionId)); }
    Items getPadsOfGrid (int64_t gridId) { return selectItems ("samplePads", byId ("sampleGridId", gridId)); }

    /** The diagnostic text of the last failure, with a context; sent to the debug log. */
    juce::String reportError (const juce::String& context);

private:
    class ItemRegistry;
    friend class DatabaseItem;

    struct JobConnectionTag {};
    Database (Database& main, JobConnectionTag);

    struct GatheredChange
    {
        int operation;
        juce::String databaseName, tableName;
        int64_t rowId;
    };

    /** The connection refuses every write ("PRAGMA query_only"). */
    bool isQueryOnly();
    /** Takes the advisory lock on "<file>.lock"; false when another holder has it. */
    bool takeInstanceLock();
    void releaseInstanceLock();
    /** Of a job connection, after a commit or rollback call: hands the gathered changes
        to the main database once the outermost level committed, drops them when it did
        not. */
    void endJobChanges (bool committed);

    static juce::NamedValueSet byId (const char* column, int64_t id);
    ItemPtr makeItem (const juce::String& table, int64_t id);
    int64_t insertWithVerb (const char* verb, const juce::String& table, const juce::NamedValueSet& values);
    bool runChange (const juce::String& sql, const juce::Array<juce::var>& arguments);

    void tableChanged (int operation, const juce::String& databaseName, const juce::String& tableName,
                       int64_t rowId) override;

    const juce::File file;
    const Edition edition;
    /** Null for the main connection. */
    Database* const mainDatabase = nullptr;
    sqlite_wrapper::Database connection;
    std::atomic<int> busyTimeout { busyTimeoutMs };
    int instanceLockHandle = -1;
    bool instanceLockRefused = false;
    /** The first read found another program writing the file. */
    std::atomic<bool> writerFound { false };
    /** Of a job connection: changes of the open transaction, in SQLite's order. Touched by
        its thread only, with the connection lock held. */
    std::vector<GatheredChange> gatheredChanges;
    /** Above 0 while a commit or rollback call runs: what it reports (the rows a rollback
        restores) is no news for the main database until the outcome is known. */
    int endingTransaction = 0;
    std::shared_ptr<ItemRegistry> registry;
    std::atomic<bool> ready { false };
    std::vector<int64_t> mergedPacks;
    /** Declared after the connection: they stop listening to it before it closes. */
    std::vector<std::unique_ptr<DatabaseView>> views;
    /** Of the transaction under way; only its thread touches it, holding the connection lock. */
    std::vector<std::function<void()>> afterCommitWork;

    /** After a commit or rollback: when the outermost level has ended, hands over the
        waiting work (when it committed) or drops it. Connection lock held. */
    std::vector<std::function<void()>> takeAfterCommitWork (bool committed);

    JUCE_LEAK_DETECTOR (Database)
};

/** One row read as column name → value (without the id), shared by counted pointers and
    subscribed to its row for as long as it lives.

    When the row changes (from any statement of the program), the item reads it again
    and calls its listeners' `reload`; when it is deleted, `removed`. Both come on the
    thread whose statement made the change, after its step, and hold a counted reference
    to the item. Listeners are walked from the last to the first and may remove
    themselves or others during a call; a listener removed from another thread is not
    called after `removeListener` has returned (the call waits for a walk under way).
    An item whose row was deleted stays valid with its last values.

    Threads: values are guarded by the item's own lock; `getValues` returns a copy.
*/
class Database::DatabaseItem
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void reload (const ItemPtr& item) = 0;
        virtual void removed (const ItemPtr& item) = 0;
    };

    ~DatabaseItem();
    DatabaseItem (const DatabaseItem&) = delete;
    DatabaseItem& operator= (const DatabaseItem&) = delete;

    Database& getDatabase() const { return database; }
    const juce::String& getTable() const { return table; }
    int64_t getId() const { return id; }

    /** A copy of the row's values. */
    juce::NamedValueSet getValues() const;
    /** One value; void when the column was not read. */
    juce::var getValue (const juce::Identifier& column) const;

    /** Adds once; null is ignored. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    friend class Database;

    DatabaseItem (Database& database, std::shared_ptr<ItemRegistry> registry, const juce::String& table, int64_t id);

    /** Overwrites the names it is given, keeps the others. */
    void mergeValues (const juce::NamedValueSet& newValues);
    /** Called after the step that changed the row: re-reads it or reports the deletion. */
    void rowChanged (int operation);
    template <typename Call>
    void callListeners (Call&& call);

    Database& database;
    const std::shared_ptr<ItemRegistry> registry;
    const juce::String table;
    const int64_t id;
    std::weak_ptr<DatabaseItem> self;

    mutable std::mutex valuesLock;
    juce::NamedValueSet values;

    std::recursive_mutex listenersLock;
    juce::Array<Listener*> listeners;
};

/** A transaction on the calling thread, begun by the constructor; `commit` commits, and
    the destructor rolls back one that was not committed. Nested transactions join the
    outermost one, and a rolled-back inner one makes the outermost roll back.

    Threads: the transaction, and every statement of other threads, wait for the
    connection; from the begin to the end the calling thread has it to itself. Commit,
    roll back and destroy on the thread that made it.
        samples::Database::Transaction transaction (db);
        if (transaction.isOpen() && db.insertOrFail (...) >= 0)
            transaction.commit();
*/
class Database::Transaction
{
public:
    explicit Transaction (Database& database, bool exclusive = false);
    ~Transaction();
    Transaction (const Transaction&) = delete;
    Transaction& operator= (const Transaction&) = delete;

    /** The BEGIN succeeded (for a nested transaction: the outermost one is open). */
    bool isOpen() const { return open; }
    /** True when the outermost level committed, or when an inner level ended cleanly. */
    bool commit();
    /** Gives the transaction up (the outermost one rolls back). */
    void rollback();

private:
    Database& database;
    bool open = false;
    bool finished = false;
    bool outermost = false;
};
} // namespace samples
