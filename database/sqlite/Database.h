#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite_wrapper
{
class Statement;

/** One connection to one SQLite file: runs SQL, counts nested transactions and turns
    SQLite's row-change notifications into calls on connection-wide, table and row
    listeners.

    Threads: any thread may call, but the connection is used by one thread at a time.
    A recursive connection lock is held by every live prepared Statement and, from the
    outermost beginTransaction to its matching commit or rollback, by the thread that
    began the transaction, so no other thread's statement can slip into it.

    Change notifications are collected while SQLite steps a statement (SQLite forbids
    using the connection inside its update hook) and delivered, in the order SQLite
    reported them, on the stepping thread once the step has returned.
        sqlite_wrapper::Database db (file.getFullPathName());
        db.open();
        db.beginTransaction (false);
        db.execute ("CREATE TABLE t (id integer PRIMARY KEY, v text)");
        db.commitTransaction();
*/
class Database
{
public:
    /** Told of every inserted (18), updated (23) or deleted (9) row of a rowid table. */
    class TableListener
    {
    public:
        virtual ~TableListener() = default;
        virtual void tableChanged (int operation, const juce::String& databaseName,
                                   const juce::String& tableName, int64_t rowId) = 0;
    };

    /** Told of changes of one row. */
    class RowListener
    {
    public:
        virtual ~RowListener() = default;
        virtual void rowChanged (int operation, const juce::String& databaseName,
                                 const juce::String& tableName, int64_t rowId) = 0;
        virtual void rowDeleted (int operation, const juce::String& databaseName,
                                 const juce::String& tableName, int64_t rowId) = 0;
    };

    static constexpr int operationDelete = 9;
    static constexpr int operationInsert = 18;
    static constexpr int operationUpdate = 23;

    /** Stores the path; opens nothing. */
    explicit Database (const juce::String& path);
    virtual ~Database();
    Database (const Database&) = delete;
    Database& operator= (const Database&) = delete;

    /** Opens (creating the file and its folder when missing); false on failure. */
    bool open();
    /** Closes; listener registries are dropped, so listeners register again after a reopen. */
    bool close();
    bool isOpen() const;
    /** SQLite's words for the last failed `open`; empty after one that worked. */
    juce::String getOpenError() const;
    /** True when the last open found the file locked or the last prepare found it busy. */
    bool isBusy() const { return busy.load(); }

    /** Closes, takes the new path and reopens when the connection was open. */
    bool setPath (const juce::String& newPath);
    juce::String getPath() const;
    /** True when the file existed with content when the path was last set. */
    bool isFilePresent() const { return filePresent; }
    sqlite3* getHandle() const { return handle; }

    /** Prepares, steps once and finalizes; true when the step gave a row or finished. */
    bool execute (const juce::String& sql);
    /** Compiles the statement's text and attaches the handle to it. */
    bool prepare (Statement& statement);
    /** The same for a text that must only read: while it compiles (and whenever SQLite
        compiles it again during a step) the connection's authorizer allows reading
        tables, calling functions and PRAGMA table_info, and refuses everything else, so
        the statement cannot write, attach or change the schema. A text holding more than
        one statement is refused too. For statements whose parts come from outside. */
    bool prepareReadOnly (Statement& statement);

    /** Opens a (nested) transaction: takes the connection lock for this thread until the
        matching commit or rollback, which must come in every case; the outermost level
        issues BEGIN. False when that BEGIN failed: the transaction is then doomed, and
        its commit rolls back and gives false. */
    bool beginTransaction (bool exclusive);
    /** Closes one level; the outermost level commits (or rolls back when an inner
        level rolled back). True only when the outermost COMMIT ran. */
    bool commitTransaction();
    /** Closes one level and dooms the whole transaction: the outermost level issues
        ROLLBACK. True when the outermost ROLLBACK ran; false at inner levels. Every row
        the transaction changed is reported again after the rollback (as updated when
        it exists, else as deleted), so listeners drop what they heard of it. */
    bool rollbackTransaction();
    /** True while the calling thread holds an open transaction. */
    bool isInTransaction() const;
    /** With it set, every outermost BEGIN takes the write lock at once (BEGIN IMMEDIATE),
        whatever `exclusive` says: on a file shared with other connections in WAL mode a
        transaction that read first and wrote later could otherwise fail on a snapshot
        another connection's commit made stale. */
    void setImmediateTransactions (bool shouldBeImmediate) { immediateTransactions = shouldBeImmediate; }
    bool vacuum();

    /** Hands a change another connection on the same file has committed to this
        connection's listeners, as if one of its own steps had made it (on the calling
        thread, after this connection's lock was taken). */
    void deliverForeignChange (int operation, const juce::String& databaseName, const juce::String& tableName,
                               int64_t rowId);

    /** Forms the diagnostic text (last SQLite message, then ": " and the context) and
        sends it to the debug log. Returns the text. */
    juce::String reportError (const juce::String& context);

    void addListener (TableListener* listener);
    void removeListener (TableListener* listener);
    void addTableListener (const juce::String& table, TableListener* listener);
    void removeTableListener (const juce::String& table, TableListener* listener);
    void addRowListener (const juce::String& table, int64_t rowId, RowListener* listener);
    void removeRowListener (const juce::String& table, int64_t rowId, RowListener* listener);

    /** The lock that makes one thread at a time use the connection; held by statements
        and transactions. Callers may hold it around a series of statements. */
    std::recursive_mutex& getConnectionLock() const { return connectionLock; }

    /** How long a step keeps retrying while another connection holds the file (after
        the busy timeout inside each try); then it fails. 10 s unless set. */
    void setLockRetryLimit (int milliseconds) { lockRetryLimitMs = milliseconds; }
    int getLockRetryLimit() const { return lockRetryLimitMs.load(); }

protected:
    virtual void opened() {}
    virtual void closing() {}

private:
    friend class Statement;

    struct Change
    {
        int operation;
        juce::String databaseName, tableName;
        int64_t rowId;
    };

    static void updateHook (void* context, int operation, const char* databaseName,
                            const char* tableName, long long rowId);
    static int authorize (void* context, int action, const char* first, const char* second,
                          const char* databaseName, const char* trigger);
    /** Called by a statement after each step: delivers the changes it collected. */
    void deliverChanges();
    /** Ends the outermost transaction with COMMIT or ROLLBACK; true when it committed. */
    bool endTransaction (bool commit);
    /** After a rollback: queues every row the transaction touched as updated or deleted. */
    void queueRolledBackRows();
    void dispatch (const Change& change);
    void clearRegistries();
    void workOutFilePresent();

    mutable std::recursive_mutex connectionLock;
    juce::String path;
    sqlite3* handle = nullptr;
    int transactionDepth = 0;
    /** Above 0 while a read-only statement compiles; touched only with the connection lock held. */
    int readOnlyDepth = 0;
    bool transactionDoomed = false;
    bool immediateTransactions = false;
    std::atomic<std::thread::id> transactionOwner {};
    bool filePresent = false;
    std::atomic<bool> busy { false };
    juce::String openError;

    std::vector<Change> pendingChanges;
    bool delivering = false;
    /** Rows changed inside the open transaction: (database, table) → row ids. */
    std::map<std::pair<juce::String, juce::String>, std::vector<int64_t>> transactionRows;
    std::atomic<int> lockRetryLimitMs { 10000 };

    juce::Array<TableListener*> connectionListeners;
    std::map<juce::String, juce::Array<TableListener*>> tableListeners;
    std::map<juce::String, std::map<int64_t, juce::Array<RowListener*>>> rowListeners;

    JUCE_LEAK_DETECTOR (Database)
};
} // namespace sqlite_wrapper
