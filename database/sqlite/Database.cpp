/*
 * Owns one SQLite connection, serialises its use between threads and tells listeners which rows
 * changed. A recursive lock guards the connection: a prepared statement keeps it until finalized,
 * and a transaction keeps one level for each begin, so other threads wait while the owning thread
 * can nest calls. Nested transactions are only counted; the outermost end commits, or rolls back
 * if any level failed. SQLite's update hook merely queues changes, and `deliverChanges` later
 * passes them on in order. Rows touched by a transaction are also remembered, so that after a
 * rollback listeners hear what the file really holds.
 */
#include "database/sqlite/Database.h"

#include "database/sqlite/Statement.h"

#include <sqlite3.h>

#include <algorithm>

namespace sqlite_wrapper
{
namespace
{
// Walks a listener list from its last entry to its first over a copy taken before the
// first call: a listener removed (by itself or another) during a call is skipped if it
// has not been called yet, and no listener is called twice.
template <typename ListenerType, typename Call>
void callBackwards (const juce::Array<ListenerType*>& list, Call&& call)
{
    // A listener added during a call is missing from the copy, so it first hears the next change.
    // The `contains` test below asks the live list, which is how a removal takes effect at once.
    const auto snapshot = list;
    for (int i = snapshot.size() - 1; i >= 0; --i)
    {
        auto* listener = snapshot.getUnchecked (i);
        if (list.contains (listener))
            call (listener);
    }
}
} // namespace

Database::Database (const juce::String& p) : path (p)
{
    if (path.isNotEmpty())
        workOutFilePresent();
}

Database::~Database()
{
    close();
}

// A file of zero length counts as absent, since SQLite treats it as a new database. The answer is
// taken before `open` can create the file.
void Database::workOutFilePresent()
{
    const juce::File file (path);
    filePresent = file.existsAsFile() && file.getSize() > 0;
}

bool Database::open()
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    if (handle != nullptr)
        return true;

    // Only an absolute path has a folder to make; a relative path or a special name such as
    // ":memory:" goes to SQLite as it is.
    if (! filePresent && juce::File::isAbsolutePath (path) && ! juce::File (path).getParentDirectory().createDirectory())
    {
        openError = "its folder could not be made";
        return false;
    }

    const int result = sqlite3_open_v2 (path.toRawUTF8(), &handle,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result == SQLITE_OK)
    {
        busy = false;
        openError.clear();
        // Later results may carry a detail in their upper bits, which is why the callers compare
        // only the lowest byte.
        sqlite3_extended_result_codes (handle, 1);
        sqlite3_update_hook (handle, &Database::updateHook, this);
        // Installed once: setting an authorizer expires every prepared statement.
        sqlite3_set_authorizer (handle, &Database::authorize, this);
        opened();
        return true;
    }

    busy = (result & 0xff) == SQLITE_LOCKED;
    // The message must be read before the handle is closed. If SQLite could not even allocate a
    // handle there is no message, and the text for the result code is used instead.
    openError = reportError ({});
    if (openError.isEmpty())
        openError = juce::String::fromUTF8 (sqlite3_errstr (result));
    // SQLite usually hands out a handle even when opening fails, and it must be closed to free its
    // memory.
    if (handle != nullptr)
        sqlite3_close (handle);
    handle = nullptr;
    return false;
}

bool Database::close()
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    if (handle == nullptr)
        return true;

    closing();
    // `sqlite3_close` refuses while prepared statements are still open. The handle then stays
    // valid, and the queue and listeners are kept.
    if (sqlite3_close (handle) != SQLITE_OK)
    {
        reportError ({});
        return false;
    }
    handle = nullptr;
    pendingChanges.clear();
    // Listeners do not outlive the connection: after reopening they have to register again.
    clearRegistries();
    return true;
}

juce::String Database::getOpenError() const
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    return openError;
}

bool Database::isOpen() const
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    return handle != nullptr;
}

// An open database is closed and reopened at the new path, which drops its listeners through
// `close`. If closing fails the old path stays in use. An empty new path leaves the database
// closed and still counts as success.
bool Database::setPath (const juce::String& newPath)
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    if (newPath == path)
        return true;

    const bool wasOpen = handle != nullptr;
    if (wasOpen && ! close())
        return false;

    path = newPath;
    if (path.isNotEmpty())
    {
        workOutFilePresent();
        if (wasOpen && ! open())
            return false;
    }
    return true;
}

juce::String Database::getPath() const
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    return path;
}

// Runs the first statement of the text for one step. `finalize` is called whatever happened
// before, as it gives back the connection lock, and its failure also makes the result false.
bool Database::execute (const juce::String& sql)
{
    Statement statement (*this, sql);
    bool ok = prepare (statement) && statement.next();
    if (! statement.finalize())
        ok = false;
    return ok;
}

bool Database::prepare (Statement& statement)
{
    // Releases what an earlier prepare left in the statement, including its hold on the lock,
    // before a new hold is taken.
    statement.finalize();

    // Locked by hand because a successful prepare returns with the lock still held. Each failing
    // exit must therefore unlock it itself.
    connectionLock.lock();
    if (handle == nullptr)
    {
        connectionLock.unlock();
        return false;
    }

    // No tail pointer is asked for, so anything after the first statement is ignored: of "A; B"
    // only A is compiled.
    const int result = sqlite3_prepare_v2 (handle, statement.sql.toRawUTF8(), -1, &statement.handle, nullptr);
    // The mask drops the extended part of the code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is
    // 5, SQLITE_BUSY.
    busy = (result & 0xff) == SQLITE_BUSY;
    if (result != SQLITE_OK || statement.handle == nullptr)
    {
        // An empty text (only blanks or comments) compiles to no statement: nothing to run.
        if (result != SQLITE_OK)
            reportError ("prepare=[" + statement.sql + "]");
        if (statement.handle != nullptr)
            sqlite3_finalize (statement.handle);
        statement.handle = nullptr;
        connectionLock.unlock();
        return false;
    }
    statement.holdsLock = true;
    return true;
}

bool Database::prepareReadOnly (Statement& statement)
{
    statement.finalize();

    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    if (handle == nullptr)
        return false;

    // Kept in a local because `tail` points into this text after the compile.
    const auto text = statement.sql.toStdString();
    const char* tail = nullptr;
    // SQLite consults the authorizer while it compiles, so the raised depth makes `authorize`
    // restrict exactly this text. It is lowered before any exit, or later ordinary statements
    // would be refused.
    ++readOnlyDepth;
    const int result = sqlite3_prepare_v2 (handle, text.c_str(), static_cast<int> (text.size() + 1), &statement.handle, &tail);
    --readOnlyDepth;
    busy = (result & 0xff) == SQLITE_BUSY;

    // "SELECT 1; " passes, as only blanks follow. "SELECT 1; SELECT 2" is refused, and so is a
    // comment after the semicolon, since its text is not blank.
    const bool moreStatements = tail != nullptr && juce::String::fromUTF8 (tail).trim().isNotEmpty();
    if (result != SQLITE_OK || statement.handle == nullptr || moreStatements)
    {
        if (result != SQLITE_OK)
            reportError ("prepare=[" + statement.sql + "]");
        else if (moreStatements)
            reportError ("more than one statement=[" + statement.sql + "]");
        if (statement.handle != nullptr)
            sqlite3_finalize (statement.handle);
        statement.handle = nullptr;
        return false;
    }
    // The statement keeps the lock from here until it is finalized, like `prepare`.
    connectionLock.lock();
    // The guard above gives back its own level on return; the level just added stays with the
    // statement.
    statement.holdsLock = true;
    statement.readOnly = true;
    return true;
}

int Database::authorize (void* context, int action, const char* first, const char*, const char*, const char*)
{
    const auto& self = *static_cast<Database*> (context);
    if (self.readOnlyDepth == 0)
        return SQLITE_OK;
    // Works as a list of what is allowed, so an action not named here makes the compile fail. That
    // includes recursive queries, which SQLite reports as an action of their own.
    switch (action)
    {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
            return SQLITE_OK;
        case SQLITE_PRAGMA:
            // Only the schema reading that checks names; every other pragma may change
            // the connection or the file.
            return first != nullptr && juce::String::fromUTF8 (first).equalsIgnoreCase ("table_info") ? SQLITE_OK : SQLITE_DENY;
        default:
            return SQLITE_DENY;
    }
}

// Each call must be matched by one commit or rollback, even when it returns false, because the
// lock level and the depth have been taken by then. A nested call starts nothing in SQLite and
// ignores `exclusive`; the outermost one ignores it too when `immediateTransactions` is set.
bool Database::beginTransaction (bool exclusive)
{
    // The lock stays taken until the outermost commit or rollback of this thread.
    connectionLock.lock();
    if (transactionDepth++ > 0)
        return ! transactionDoomed;

    transactionDoomed = false;
    transactionRows.clear();
    transactionOwner = std::this_thread::get_id();
    // Without a real transaction every statement of the caller would commit on its own:
    // doom it, so the caller's commit reports the failure.
    if (! execute (immediateTransactions ? "BEGIN IMMEDIATE;" : exclusive ? "BEGIN EXCLUSIVE;" : "BEGIN;"))
        transactionDoomed = true;
    return ! transactionDoomed;
}

bool Database::commitTransaction()
{
    // This guard adds a level of its own, so the explicit `unlock` calls below return the level
    // taken by `beginTransaction` while the connection stays protected until the return.
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    // No counted transaction is open, so this serves one begun by plain SQL through `execute`.
    // SQLite reports an error if there is none, which gives false.
    if (transactionDepth <= 0)
    {
        transactionDepth = 0;
        return execute ("COMMIT;");
    }

    // With two begins, the inner commit takes the depth from 2 to 1 and returns false although
    // nothing failed: nothing is committed until the outermost call.
    if (--transactionDepth > 0)
    {
        connectionLock.unlock();
        return false;
    }

    const bool committed = endTransaction (! transactionDoomed);
    connectionLock.unlock();
    return committed;
}

bool Database::rollbackTransaction()
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    if (transactionDepth <= 0)
    {
        transactionDepth = 0;
        return false;
    }

    // A rollback at an inner level cannot undo just its own part, so it dooms the whole
    // transaction: the outermost commit will then roll back and return false.
    transactionDoomed = true;
    if (--transactionDepth > 0)
    {
        connectionLock.unlock();
        return false;
    }

    endTransaction (false);
    // `endTransaction (false)` has no success to report, so SQLite is asked: autocommit is on
    // again only when no transaction is open.
    const bool rolledBack = handle != nullptr && sqlite3_get_autocommit (handle) != 0;
    connectionLock.unlock();
    return rolledBack;
}

bool Database::endTransaction (bool commit)
{
    bool committed = commit && execute ("COMMIT;");

    // A failed COMMIT leaves SQLite's transaction open; give it up rather than let the
    // next caller's statements join it. (SQLite may also have rolled back by itself.)
    if (! committed && handle != nullptr && sqlite3_get_autocommit (handle) == 0)
        execute ("ROLLBACK;");

    // Cleared before listeners are told of the rolled-back rows, so they already find the
    // transaction ended and can begin their own. A default thread id matches no running thread.
    transactionDoomed = false;
    transactionOwner = std::thread::id();
    if (committed)
        transactionRows.clear();
    else
        queueRolledBackRows();
    return committed;
}

void Database::queueRolledBackRows()
{
    // Moved out first, because listeners called at the end may start a transaction that fills
    // `transactionRows` anew. The `clear` gives the moved-from container a known state.
    auto touched = std::move (transactionRows);
    transactionRows.clear();
    if (touched.empty() || handle == nullptr)
        return;

    // Listeners heard of these rows when the transaction changed them; tell them what
    // the file holds now. The names come from SQLite itself, quoted as identifiers.
    const auto quoteName = [] (const juce::String& name) { return "\"" + name.replace ("\"", "\"\"") + "\""; };
    std::vector<Change> changes;
    for (auto& [names, ids] : touched)
    {
        // A row changed several times is reported once: 7, 3, 7 becomes 3, 7.
        std::sort (ids.begin(), ids.end());
        ids.erase (std::unique (ids.begin(), ids.end()), ids.end());
        Statement exists (*this, "SELECT 1 FROM " + quoteName (names.first) + "." + quoteName (names.second)
                                     + " WHERE rowid=?");
        // A table created inside the transaction vanished with the rollback, so its check no
        // longer compiles and its rows are passed over.
        if (! prepare (exists))
            continue;
        for (const auto rowId : ids)
        {
            // SQLite accepts no new binding on a statement that has been stepped until it is
            // reset.
            exists.reset();
            exists.bindInt64 (rowId);
            exists.next();
            // A row inserted by the transaction is gone now and is reported as deleted. One that
            // was updated or deleted is back with its old content and is reported as updated.
            changes.push_back ({ exists.hasRow() ? operationUpdate : operationDelete, names.first, names.second, rowId });
        }
    }
    pendingChanges.insert (pendingChanges.end(), changes.begin(), changes.end());
    deliverChanges();
}

bool Database::isInTransaction() const
{
    // Reads an atomic and takes no lock, so asking never waits for another thread's transaction.
    // It is true only on the thread that began the transaction.
    return transactionOwner.load() == std::this_thread::get_id();
}

bool Database::vacuum()
{
    // SQLite refuses VACUUM inside a transaction, so the result is false there.
    return execute ("VACUUM;");
}

juce::String Database::reportError (const juce::String& context)
{
    // SQLite keeps only the message of the latest call on the connection, so this has to run
    // before any other call replaces it.
    juce::String text = handle != nullptr ? juce::String::fromUTF8 (sqlite3_errmsg (handle)) : juce::String();
    if (context.isNotEmpty())
        text << ": " << context;
    DBG ("sqlite: " << text);
    return text;
}

// Keeps the bare pointer without owning it: a listener must be removed before it is destroyed.
// Adding it twice registers it once, and null is ignored.
void Database::addListener (TableListener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    if (listener != nullptr)
        connectionListeners.addIfNotAlreadyThere (listener);
}

void Database::removeListener (TableListener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    connectionListeners.removeFirstMatchingValue (listener);
}

void Database::addTableListener (const juce::String& table, TableListener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    if (listener != nullptr)
        tableListeners[table].addIfNotAlreadyThere (listener);
}

void Database::removeTableListener (const juce::String& table, TableListener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    // The table's entry stays even when its list becomes empty. A listener may remove itself while
    // `callBackwards` is walking that list by reference, and erasing the entry would destroy it.
    const auto found = tableListeners.find (table);
    if (found != tableListeners.end())
        found->second.removeFirstMatchingValue (listener);
}

void Database::addRowListener (const juce::String& table, int64_t rowId, RowListener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    if (listener != nullptr)
        rowListeners[table][rowId].addIfNotAlreadyThere (listener);
}

void Database::removeRowListener (const juce::String& table, int64_t rowId, RowListener* listener)
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    const auto tableFound = rowListeners.find (table);
    if (tableFound == rowListeners.end())
        return;
    const auto rowFound = tableFound->second.find (rowId);
    if (rowFound != tableFound->second.end())
        rowFound->second.removeFirstMatchingValue (listener);
}

void Database::clearRegistries()
{
    connectionListeners.clear();
    tableListeners.clear();
    rowListeners.clear();
}

void Database::updateHook (void* context, int operation, const char* databaseName,
                           const char* tableName, long long rowId)
{
    // Runs inside sqlite3_step on the thread that holds the connection lock: only record.
    auto& self = *static_cast<Database*> (context);
    // SQLite's name pointers are valid only during this call, so the texts are copied.
    Change change { operation, juce::String::fromUTF8 (databaseName), juce::String::fromUTF8 (tableName),
                    static_cast<int64_t> (rowId) };
    // The change is queued as well, so listeners can hear of it before the commit; this second
    // record is what corrects them after a rollback.
    if (self.transactionDepth > 0)
        self.transactionRows[{ change.databaseName, change.tableName }].push_back (change.rowId);
    self.pendingChanges.push_back (std::move (change));
}

// Feeds a change not made through this connection's hook into the same queue. It is not recorded
// for a rollback, as the transaction here did not make it. Called during a delivery, it only
// appends, and the running loop picks it up.
void Database::deliverForeignChange (int operation, const juce::String& databaseName, const juce::String& tableName,
                                     int64_t rowId)
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    pendingChanges.push_back ({ operation, databaseName, tableName, rowId });
    deliverChanges();
}

void Database::deliverChanges()
{
    const std::lock_guard<std::recursive_mutex> lock (connectionLock);
    // A listener's own statements add to the queue; the outermost delivery drains it,
    // so changes are heard in the order SQLite made them.
    if (delivering)
        return;
    delivering = true;
    // The size is read afresh on each pass because listeners can append: a change added while
    // entry 0 is being handled is delivered as the last entry of the same loop.
    for (size_t i = 0; i < pendingChanges.size(); ++i)
    {
        // A copy, since an append may move the vector's storage and leave a reference dangling.
        const Change change = pendingChanges[i];
        dispatch (change);
    }
    pendingChanges.clear();
    delivering = false;
}

void Database::dispatch (const Change& change)
{
    // The widest audience hears first: connection, then table, then row listeners. The later lists
    // are looked up only after the earlier calls, so a registration made or removed by those calls
    // already counts.
    callBackwards (connectionListeners, [&] (TableListener* l)
                   { l->tableChanged (change.operation, change.databaseName, change.tableName, change.rowId); });

    // Lists are keyed by table name alone, so same-named tables of two attached databases share
    // listeners, which can tell them apart by the database name. `find` avoids adding empty
    // entries for tables nobody listens to.
    const auto tableFound = tableListeners.find (change.tableName);
    if (tableFound != tableListeners.end())
        callBackwards (tableFound->second, [&] (TableListener* l)
                       { l->tableChanged (change.operation, change.databaseName, change.tableName, change.rowId); });

    const auto rowTable = rowListeners.find (change.tableName);
    if (rowTable == rowListeners.end())
        return;
    const auto row = rowTable->second.find (change.rowId);
    if (row == rowTable->second.end())
        return;
    callBackwards (row->second, [&] (RowListener* l)
                   {
                       // Inserts and updates both arrive as `rowChanged`; the operation argument
                       // tells them apart.
                       if (change.operation == operationDelete)
                           l->rowDeleted (change.operation, change.databaseName, change.tableName, change.rowId);
                       else
                           l->rowChanged (change.operation, change.databaseName, change.tableName, change.rowId);
                   });
}
} // namespace sqlite_wrapper
