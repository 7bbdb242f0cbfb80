/*
 * Builds and runs the SQL for reading, inserting, updating and deleting rows on one SQLite
 * connection, and passes reported row changes on to the items that mirror those rows. The row
 * methods check table, column and order texts before putting them into SQL and bind the values as
 * arguments. A reported change arrives in tableChanged, which finds the items through the
 * registry. A job connection works on the same file with its own registry; changes made in its
 * transaction are gathered and handed to the main connection after the outermost commit. Work
 * given to runAfterCommit waits for that commit as well, and a rollback drops it.
 */
#include "database/core/Database.h"

#include "database/core/ItemRegistry.h"
#include "database/sqlite/Statement.h"
#include "database/view/DatabaseView.h"

#include <sqlite3.h>

#include <cmath>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace samples
{
namespace
{
using sqlite_wrapper::Statement;

// Values that SQLite keeps as NULL: void, and doubles it cannot store.
bool bindsNull (const juce::var& value)
{
    // In SQL a comparison with NULL is never true, so conditions have to say IS NULL for these
    // values instead of binding them. NaN and both infinities count as null here.
    return value.isVoid() || value.isUndefined() || (value.isDouble() && ! std::isfinite (static_cast<double> (value)));
}

// Names cannot be bound like values and go into the SQL text as they are, so one bad name makes
// the callers refuse the whole set. An empty set passes.
bool allNamesAreIdentifiers (const juce::NamedValueSet& values)
{
    for (const auto& v : values)
        if (! isSqlIdentifier (v.name.toString()))
            return false;
    return true;
}

// " WHERE (a=? AND b IS NULL)", adding the bound values to `arguments`; empty for no terms.
juce::String makeWhereClause (const juce::NamedValueSet& where, juce::Array<juce::var>& arguments)
{
    if (where.isEmpty())
        return {};
    juce::StringArray terms;
    for (const auto& v : where)
    {
        if (bindsNull (v.value))
        {
            terms.add (v.name.toString() + " IS NULL");
            continue;
        }
        // Term and argument are added together, which keeps placeholders and `arguments` in the
        // same order. With a = 5 and b void, the array gets only the 5.
        terms.add (v.name.toString() + "=?");
        arguments.add (v.value);
    }
    return " WHERE (" + terms.joinIntoString (" AND ") + ")";
}

bool bindArguments (Statement& statement, const juce::Array<juce::var>& arguments)
{
    for (const auto& argument : arguments)
        if (! statement.bindValue (argument))
            return false;
    return true;
}

// Columns 1 to the last, by declared type; column 0 is the id.
juce::NamedValueSet readRowValues (Statement& statement)
{
    juce::NamedValueSet values;
    const int count = statement.columnCount();
    for (int column = 1; column < count; ++column)
    {
        const auto name = statement.columnName();
        const auto type = statement.columnDeclaredType().toLowerCase();
        // Every branch consumes one column, so the next name and type belong to the next column. A
        // declared "integer" matches "int" and is read as 64 bits; a column of another type is
        // skipped and missing from the result.
        if (type == "text" || type.startsWith ("char"))
            values.set (name, statement.readText());
        else if (type.startsWith ("int") || type.startsWith ("date"))
            values.set (name, juce::var (static_cast<juce::int64> (statement.readInt64())));
        else if (type.startsWith ("double") || type.startsWith ("float") || type.startsWith ("real"))
            values.set (name, statement.readDouble());
        else
            statement.skip();
    }
    return values;
}
} // namespace

Database::Database (const juce::File& databaseFile, const Edition& databaseEdition)
    : file (databaseFile),
      edition (databaseEdition),
      connection (databaseFile.getFullPathName()),
      registry (std::make_shared<ItemRegistry>())
{
    // Another copy of the program has the library: leave the file alone altogether.
    if (! takeInstanceLock())
    {
        // The connection stays closed in this case, so isOpen tells callers that nothing can be
        // read.
        instanceLockRefused = true;
        return;
    }
    if (connection.open())
    {
        // SQLite keeps this setting per connection and not in the file, so the job connection
        // below has to switch it on again.
        connection.execute ("PRAGMA foreign_keys = ON");
        setBusyTimeout (busyTimeoutMs);
        connection.setImmediateTransactions (true);
        connection.addListener (this);
    }
}

// Takes no instance lock: the main database has it, and flock on a second handle of the same file
// would be refused even within one process. The new object keeps a pointer to `main`, which
// therefore has to outlive it.
Database::Database (Database& main, JobConnectionTag)
    : file (main.file),
      edition (main.edition),
      mainDatabase (&main),
      connection (main.file.getFullPathName()),
      registry (std::make_shared<ItemRegistry>())
{
    if (connection.open())
    {
        connection.execute ("PRAGMA foreign_keys = ON");
        setBusyTimeout (main.busyTimeout.load());
        connection.setLockRetryLimit (main.connection.getLockRetryLimit());
        // A library left read-only (a failed migration) stays so for its jobs too.
        if (main.isQueryOnly())
            connection.execute ("PRAGMA query_only = ON");
        connection.setImmediateTransactions (true);
        connection.addListener (this);
    }
}

Database::~Database()
{
    // Views go first, while the connection they refer to is still open. The instance lock goes
    // last, so another copy of the program cannot start on the file before this connection is
    // closed.
    views.clear();
    connection.removeListener (this);
    connection.close();
    releaseInstanceLock();
}

std::unique_ptr<Database> Database::openJobConnection()
{
    // A job connection cannot open further ones, so changes have just one step to go from a job to
    // the main database.
    if (! isOpen() || mainDatabase != nullptr)
        return nullptr;
    std::unique_ptr<Database> job (new Database (*this, JobConnectionTag {}));
    if (! job->isOpen())
        return nullptr;
    return job;
}

bool Database::useWriteAheadLog()
{
    const std::lock_guard<std::recursive_mutex> lock (getConnectionLock());
    auto* handle = connection.getHandle();
    if (handle == nullptr)
        return false;
    // Run past the wrapper: a pragma changes no rows, and a busy file is not waited for
    // here (the next read reports it as it always did).
    juce::String mode;
    sqlite3_exec (handle, "PRAGMA journal_mode = WAL",
                  [] (void* result, int columns, char** values, char**)
                  {
                      if (columns > 0 && values[0] != nullptr)
                          *static_cast<juce::String*> (result) = juce::String::fromUTF8 (values[0]);
                      // Any other value would make sqlite3_exec stop with an abort error.
                      return 0;
                  },
                  &mode, nullptr);
    return mode.equalsIgnoreCase ("wal");
}

bool Database::isQueryOnly()
{
    const std::lock_guard<std::recursive_mutex> lock (getConnectionLock());
    Statement pragma (connection, "PRAGMA query_only");
    return connection.prepare (pragma) && pragma.next() && pragma.hasRow() && pragma.readId() != 0;
}

void Database::setBusyTimeout (int milliseconds)
{
    // Kept even without an open handle, because a job connection copies its timeout from here.
    busyTimeout = milliseconds;
    if (auto* handle = connection.getHandle())
        sqlite3_busy_timeout (handle, milliseconds);
}

bool Database::takeInstanceLock()
{
#if JUCE_WINDOWS
    return true;
#else
    // Only a lock held elsewhere gives false. Without an absolute path, or when the lock cannot be
    // taken for another reason, the library opens without one.
    if (! juce::File::isAbsolutePath (file.getFullPathName()))
        return true;
    file.getParentDirectory().createDirectory();
    const auto lockPath = file.getFullPathName() + ".lock";
    // The holder deletes the side file when it lets go; a lock taken on a file deleted in
    // between would lock nothing, so it is taken again on the file now at that name.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        // Without O_CLOEXEC a started child program would inherit the handle and keep the lock
        // after this program has closed its own.
        const int handle = ::open (lockPath.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // No side file can be made (a folder we may only read): there is nothing to hold.
        if (handle < 0)
            return true;
        if (::flock (handle, LOCK_EX | LOCK_NB) != 0)
        {
            // errno is read before close, which may overwrite it.
            const bool heldElsewhere = errno == EWOULDBLOCK;
            ::close (handle);
            return ! heldElsewhere;
        }
        struct stat held {}, named {};
        // Device and inode together identify a file. If the side file was deleted after the open,
        // its path now leads nowhere or to another inode, and the next attempt opens that path
        // again.
        if (::fstat (handle, &held) == 0 && ::stat (lockPath.toRawUTF8(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        {
            // The handle stays open as long as the lock is needed, since closing it lets the lock
            // go.
            instanceLockHandle = handle;
            return true;
        }
        ::close (handle);
    }
    return true;
#endif
}

void Database::releaseInstanceLock()
{
#if ! JUCE_WINDOWS
    // A copy that was refused the lock has no handle and must leave the holder's side file in
    // place.
    if (instanceLockHandle < 0)
        return;
    // Deleted while still held, so nobody can take a lock on it that another copy then misses.
    ::unlink ((file.getFullPathName() + ".lock").toRawUTF8());
    ::close (instanceLockHandle);
    instanceLockHandle = -1;
#endif
}

DatabaseView* Database::createView()
{
    JUCE_ASSERT_MESSAGE_THREAD
    views.push_back (std::unique_ptr<DatabaseView> (new DatabaseView (*this)));
    // The database keeps ownership: the pointer is valid until deleteView or the end of this
    // object.
    return views.back().get();
}

void Database::deleteView (DatabaseView* view)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto found = std::find_if (views.begin(), views.end(), [view] (const auto& v) { return v.get() == view; });
    // Null and views already deleted are not in the list and are ignored.
    if (found == views.end())
        return;
    views.erase (found);
}

// Reading the schema makes SQLite read the file's header and first page, so what it says
// of them is what it says of the file; the DBInfo row then tells a library from another
// program's database.
Database::FirstRead Database::readFirst()
{
    const std::lock_guard<std::recursive_mutex> lock (getConnectionLock());
    FirstRead result;
    const auto failed = [this, &result]
    {
        // SQLite keeps only the latest error of a connection, so this has to run directly after
        // the failing call, before any other statement.
        auto* handle = connection.getHandle();
        result.resultCode = handle != nullptr ? sqlite3_extended_errcode (handle) : SQLITE_CANTOPEN;
        result.message = handle != nullptr ? juce::String::fromUTF8 (sqlite3_errmsg (handle)) : juce::String ("not open");
        // A step can end without a row and without an error; the caller must still see a failure,
        // so OK becomes SQLITE_ERROR.
        if (result.resultCode == SQLITE_OK)
            result.resultCode = SQLITE_ERROR;
        return result;
    };

    Statement schema (connection, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='DBInfo'");
    if (! connection.prepare (schema) || ! schema.next() || ! schema.hasRow())
        return failed();
    // A readable file without the table is not an error: the result goes back as it was created,
    // with no error filled in.
    if (schema.readId() == 0)
        return result;

    // In WAL mode another program's write transaction no longer stops our reads: take the
    // write lock once, so a file another program is writing is found busy as before.
    if (sqlite3_exec (connection.getHandle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    {
        // The low byte of an extended code is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and
        // 517 & 0xff gives 5, SQLITE_BUSY.
        const auto busy = (sqlite3_extended_errcode (connection.getHandle()) & 0xff) == SQLITE_BUSY;
        const auto read = failed();
        if (busy)
            writerFound = true;
        return read;
    }
    // Nothing was written; this only gives the write lock back, which would otherwise keep other
    // writers out.
    sqlite3_exec (connection.getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);

    Statement info (connection, "SELECT count(*) FROM DBInfo WHERE id=1");
    if (! connection.prepare (info) || ! info.next() || ! info.hasRow())
        return failed();
    result.hasInfoRow = info.readId() > 0;
    return result;
}

bool Database::execute (const SqlStatement& statement)
{
    return runChange (statement.sql, statement.arguments);
}

bool Database::executeAll (const SqlStatements& statements)
{
    // Stops at the first failure and undoes nothing itself, so a caller that needs all or nothing
    // wraps the call in a transaction, as createTables does. Blank statements are passed over.
    for (const auto& statement : statements)
        if (statement.sql.trim().isNotEmpty() && ! execute (statement))
            return false;
    return true;
}

bool Database::createTables (const SqlStatements& createList, const SqlStatements& initialData)
{
    // The early return below leaves the rollback to this object's destructor, so a new file gets
    // all tables with their first rows or none of them.
    Transaction transaction (*this);
    if (! transaction.isOpen() || ! executeAll (createList) || ! executeAll (initialData))
        return false;
    return transaction.commit();
}

bool Database::beginTransaction (bool exclusive)
{
    return connection.beginTransaction (exclusive);
}

bool Database::commitTransaction()
{
    std::vector<std::function<void()>> committedWork;
    bool committed = false;
    {
        // Held across the COMMIT, so the work is taken by the thread it belongs to.
        const std::lock_guard<std::recursive_mutex> lock (getConnectionLock());
        // While this is above zero, tableChanged gathers a job's changes even if the connection no
        // longer reports a transaction, so nothing is delivered before the outcome is known.
        ++endingTransaction;
        committed = connection.commitTransaction();
        --endingTransaction;
        // Empty for an inner level. If a failed COMMIT leaves the transaction open, the work stays
        // queued for whatever ends it later.
        committedWork = takeAfterCommitWork (committed);
    }
    // Outside the lock: other threads may go on with this connection while the main
    // database's listeners hear of the commit and the files go.
    if (mainDatabase != nullptr)
        endJobChanges (committed);
    // Runs in the order of registration, after the main database's listeners have heard of a job's
    // changes.
    for (auto& work : committedWork)
        work();
    return committed;
}

bool Database::rollbackTransaction()
{
    bool rolledBack = false;
    {
        const std::lock_guard<std::recursive_mutex> lock (getConnectionLock());
        ++endingTransaction;
        rolledBack = connection.rollbackTransaction();
        --endingTransaction;
        // Called for its effect on the queue: with false the result is empty, and the outermost
        // rollback drops the waiting work.
        takeAfterCommitWork (false);
    }
    if (mainDatabase != nullptr)
        endJobChanges (false);
    return rolledBack;
}

void Database::endJobChanges (bool committed)
{
    // An inner level's end changes nothing: the outermost one decides.
    if (isInTransaction())
        return;
    std::vector<GatheredChange> changes;
    {
        const std::lock_guard<std::recursive_mutex> lock (getConnectionLock());
        changes = std::move (gatheredChanges);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before the
        // next transaction fills it.
        gatheredChanges.clear();
    }
    if (! committed)
        return;
    // Delivered one by one in the order they were made: a row updated twice in the transaction is
    // reported twice.
    for (const auto& change : changes)
        mainDatabase->connection.deliverForeignChange (change.operation, change.databaseName, change.tableName,
                                                       change.rowId);
}

bool Database::isInTransaction() const
{
    return connection.isInTransaction();
}

void Database::runAfterCommit (std::function<void()> work)
{
    if (work == nullptr)
        return;
    {
        const std::lock_guard<std::recursive_mutex> lock (getConnectionLock());
        // The test and the queueing share one lock. Otherwise a commit on another thread could
        // take the queue between them, and this work would wait for some later transaction.
        if (isInTransaction())
        {
            afterCommitWork.push_back (std::move (work));
            return;
        }
    }
    // Reached only outside a transaction, and after the lock above is released, so long work does
    // not keep other threads from the connection.
    work();
}

std::vector<std::function<void()>> Database::takeAfterCommitWork (bool committed)
{
    // An inner level's end changes nothing: the outermost one decides.
    if (isInTransaction())
        return {};
    // Both callers hold the connection lock here, which keeps runAfterCommit from adding to the
    // queue while it is taken.
    auto work = std::move (afterCommitWork);
    afterCommitWork.clear();
    if (! committed)
        work.clear();
    return work;
}

void Database::addListener (sqlite_wrapper::Database::TableListener* listener)
{
    connection.addListener (listener);
}

void Database::removeListener (sqlite_wrapper::Database::TableListener* listener)
{
    connection.removeListener (listener);
}

void Database::addTableListener (const juce::String& table, sqlite_wrapper::Database::TableListener* listener)
{
    connection.addTableListener (table, listener);
}

void Database::removeTableListener (const juce::String& table, sqlite_wrapper::Database::TableListener* listener)
{
    connection.removeTableListener (table, listener);
}

void Database::addRowListener (const juce::String& table, int64_t rowId, sqlite_wrapper::Database::RowListener* listener)
{
    connection.addRowListener (table, rowId, listener);
}

void Database::removeRowListener (const juce::String& table, int64_t rowId,
                                  sqlite_wrapper::Database::RowListener* listener)
{
    connection.removeRowListener (table, rowId, listener);
}

void Database::skinChanged (SkinKeywordSink& skin)
{
    // The same separator that CollectionGenericElement::uniqueKey puts between table and id, so
    // keys composed in a skin match those.
    skin.setKeyword ("{{APP_databaseSeparator}}", rowKeySeparator);
}

juce::String Database::reportError (const juce::String& context)
{
    return connection.reportError (context);
}

juce::NamedValueSet Database::byId (const char* column, int64_t id)
{
    juce::NamedValueSet values;
    // The cast picks one var constructor: on platforms where int64_t is `long`, none matches
    // exactly and the call would be ambiguous.
    values.set (column, juce::var (static_cast<juce::int64> (id)));
    return values;
}

Database::ItemPtr Database::makeItem (const juce::String& table, int64_t id)
{
    ItemPtr item (new DatabaseItem (*this, registry, table, id));
    item->self = item;
    // Registered before its values are filled in; from here on tableChanged finds the item for
    // changes of its row.
    registry->add (item);
    return item;
}

bool Database::runChange (const juce::String& sql, const juce::Array<juce::var>& arguments)
{
    Statement statement (connection, sql);
    if (! connection.prepare (statement) || ! bindArguments (statement, arguments))
        return false;
    // True means the statement ran, not that it changed something: an UPDATE or DELETE that
    // matches no row gives true as well.
    return statement.next();
}

Database::ItemPtr Database::getItem (const juce::String& table, int64_t id, const ItemPtr& itemToRefill)
{
    if (! isSqlIdentifier (table))
        return nullptr;
    // Checked before any SQL runs, because values of another row would leave the item with an id
    // that does not fit them.
    if (itemToRefill != nullptr && (itemToRefill->getTable() != table || itemToRefill->getId() != id))
    {
        jassertfalse; // an item is refilled only from its own row
        return nullptr;
    }

    Statement statement (connection, "SELECT * FROM " + table + " WHERE id=?");
    if (! connection.prepare (statement) || ! statement.bindInt64 (id) || ! statement.next() || ! statement.hasRow())
        return nullptr;

    // An item is made only once the row has been found, so asking for a missing id leaves nothing
    // in the registry. Refilling keeps the object that others already point to.
    auto item = itemToRefill != nullptr ? itemToRefill : makeItem (table, id);
    item->mergeValues (readRowValues (statement));
    return item;
}

Database::Items Database::selectItems (const juce::String& table, const juce::NamedValueSet& where, const juce::String& order)
{
    if (! isSqlIdentifier (table) || ! allNamesAreIdentifiers (where) || (order.isNotEmpty() && ! isSqlOrderText (order)))
        return {};

    juce::Array<juce::var> arguments;
    auto sql = "SELECT * FROM " + table + makeWhereClause (where, arguments);
    if (order.isNotEmpty())
        sql << " ORDER BY " << order;

    Items items;
    Statement statement (connection, sql);
    if (! connection.prepare (statement) || ! bindArguments (statement, arguments))
        return {};
    while (statement.next())
    {
        // A successful step without a row is the regular end, and the only way out with a filled
        // list.
        if (! statement.hasRow())
            return items;
        // With SELECT * the id is taken from the first column, so tables read here have to declare
        // id first, as DBInfo does.
        auto item = makeItem (table, statement.readId());
        item->mergeValues (readRowValues (statement));
        items.push_back (std::move (item));
    }
    // A step failed midway: the rows read so far are dropped rather than passed off as the full
    // result. An empty list can therefore mean no match or a failure.
    return {};
}

int64_t Database::findId (const juce::String& table, const juce::NamedValueSet& values)
{
    if (! isSqlIdentifier (table) || ! allNamesAreIdentifiers (values))
        return -1;

    juce::StringArray terms;
    juce::Array<juce::var> arguments;
    for (const auto& v : values)
    {
        // Void values set no condition here, unlike in makeWhereClause, where they ask for NULL. A
        // name of "A" with a void packId searches by name alone.
        if (v.value.isVoid() || v.value.isUndefined())
            continue;
        if (bindsNull (v.value))
        {
            terms.add (v.name.toString() + " IS NULL");
            continue;
        }
        terms.add (v.name.toString() + "=?");
        arguments.add (v.value);
    }
    // With only void values the search would match any row, so it finds none instead.
    if (terms.isEmpty())
        return -1;

    Statement statement (connection, "SELECT id FROM " + table + " WHERE " + terms.joinIntoString (" AND "));
    if (! connection.prepare (statement) || ! bindArguments (statement, arguments) || ! statement.next()
        || ! statement.hasRow())
        return -1;
    // When several rows match, this is the first one SQLite returns; no order is asked for.
    return statement.readId();
}

int64_t Database::insertWithVerb (const char* verb, const juce::String& table, const juce::NamedValueSet& values)
{
    if (! isSqlIdentifier (table) || ! allNamesAreIdentifiers (values))
        return -1;

    juce::String sql;
    sql << verb << " into " << table;
    juce::Array<juce::var> arguments;
    if (values.isEmpty())
    {
        // SQL has no form with an empty column list, so a row made only of defaults needs this
        // wording.
        sql << " DEFAULT VALUES";
    }
    else
    {
        // Names, placeholders and arguments grow in step. For columns a and b the text becomes
        // "insert or ignore into T (a, b) values(?, ?) RETURNING rowid;".
        juce::StringArray names, placeholders;
        for (const auto& v : values)
        {
            names.add (v.name.toString());
            placeholders.add ("?");
            arguments.add (v.value);
        }
        sql << " (" << names.joinIntoString (", ") << ") values(" << placeholders.joinIntoString (", ") << ")";
    }
    // The id comes back with the statement itself: listeners run statements of their own
    // after the step, which would change the connection's last inserted id. An ignored
    // insert returns no row, so it gives -1 rather than an older row's id.
    sql << " RETURNING rowid;";

    Statement statement (connection, sql);
    if (! connection.prepare (statement) || ! bindArguments (statement, arguments) || ! statement.next()
        || ! statement.hasRow())
        return -1;
    return statement.readId();
}

int64_t Database::insertOrAbort (const juce::String& table, const juce::NamedValueSet& values)
{
    return insertWithVerb ("insert or abort", table, values);
}

int64_t Database::insertOrFail (const juce::String& table, const juce::NamedValueSet& values)
{
    return insertWithVerb ("insert or fail", table, values);
}

int64_t Database::insertOrIgnore (const juce::String& table, const juce::NamedValueSet& values)
{
    // Gives -1 both for a row that was ignored and for a statement that failed.
    return insertWithVerb ("insert or ignore", table, values);
}

int64_t Database::insertOrReplace (const juce::String& table, const juce::NamedValueSet& values)
{
    // SQLite deletes the conflicting row before inserting, so the id may differ from the old row's
    // unless `values` contains it.
    return insertWithVerb ("insert or replace", table, values);
}

bool Database::update (const juce::String& table, const juce::NamedValueSet& values, const juce::NamedValueSet& where)
{
    // Without values the SET part would be empty and the statement invalid. An empty `where` is
    // accepted and updates every row.
    if (values.isEmpty() || ! isSqlIdentifier (table) || ! allNamesAreIdentifiers (values) || ! allNamesAreIdentifiers (where))
        return false;

    juce::StringArray assignments;
    juce::Array<juce::var> arguments;
    for (const auto& v : values)
    {
        // An assignment, unlike a comparison, accepts NULL through a placeholder, so void values
        // need no wording of their own here.
        assignments.add (v.name.toString() + "=?");
        arguments.add (v.value);
    }
    // The SET arguments are already in the array when makeWhereClause appends its own, which
    // matches the placeholders: "UPDATE DBInfo SET schemaVersion=? WHERE (id=?)" takes the version
    // first, then the id.
    const auto sql = "UPDATE " + table + " SET " + assignments.joinIntoString (", ") + makeWhereClause (where, arguments);
    return runChange (sql, arguments);
}

bool Database::deleteRows (const juce::String& table, const juce::NamedValueSet& where)
{
    if (! isSqlIdentifier (table) || ! allNamesAreIdentifiers (where))
        return false;

    juce::Array<juce::var> arguments;
    auto clause = makeWhereClause (where, arguments);
    // SQLite empties a table without a WHERE clause in one go and tells no listener of
    // the rows; a clause that is always true makes it delete (and report) row by row.
    if (clause.isEmpty())
        clause = " WHERE 1";
    return runChange ("DELETE FROM " + table + clause, arguments);
}

juce::StringArray Database::getDistinctValues (const juce::String& table, const juce::String& column, bool group)
{
    if (! isSqlIdentifier (table) || ! isSqlIdentifier (column))
        return {};

    auto sql = "SELECT " + table + ".id, " + table + "." + column + " FROM " + table;
    // Without `group` the result has one entry per row, so equal values repeat.
    if (group)
        sql << " GROUP BY " << table << "." << column;

    juce::StringArray result;
    Statement statement (connection, sql);
    if (! connection.prepare (statement))
        return {};
    // NULL and numbers are left out. A step that fails ends the loop, and the values read until
    // then are returned.
    while (statement.next() && statement.hasRow())
        if (statement.columnType() == SQLITE_TEXT)
            result.add (statement.readText());
    return result;
}

juce::String Database::makeUniqueName (const juce::String& table, const juce::String& base)
{
    return makeUniqueColumnValue (table, "name", base);
}

juce::String Database::makeUniqueColumnValue (const juce::String& table, const juce::String& column, const juce::String& base)
{
    // findId answers -1 for a bad name too, which the loop below would take for a free value.
    if (! isSqlIdentifier (table) || ! isSqlIdentifier (column))
        return {};

    auto candidate = base;
    // With "Kit" and "Kit (1)" stored, the base "Kit" is found, then "Kit (1)", and "Kit (2)" is
    // returned. The number is appended to the base each time, so suffixes do not pile up.
    for (int n = 1; findId (table, { { column, candidate } }) != -1; ++n)
        candidate = base + " (" + juce::String (n) + ")";
    // Nothing reserves the value: it is unused only until another insert takes it.
    return candidate;
}

void Database::tableChanged (int operation, const juce::String& databaseName, const juce::String& tableName,
                             int64_t rowId)
{
    // Runs after the step on the stepping thread, which holds the connection: the items
    // may read their row again.
    for (const auto& item : registry->find (tableName, rowId))
        item->rowChanged (operation);

    // On the main connection the registered listeners are called by the connection itself, so only
    // a job has something to pass on.
    if (mainDatabase == nullptr)
        return;
    // Not news for the main connection's listeners before it is committed.
    if (endingTransaction > 0 || connection.isInTransaction())
    {
        // endJobChanges delivers these after the outermost commit or drops them after a rollback.
        gatheredChanges.push_back ({ operation, databaseName, tableName, rowId });
        return;
    }
    // Outside a transaction SQLite commits each statement by itself, so there is nothing to wait
    // for.
    mainDatabase->connection.deliverForeignChange (operation, databaseName, tableName, rowId);
}

//==============================================================================
Database::Transaction::Transaction (Database& db, bool exclusive) : database (db)
{
    // Has to be asked before the begin below, after which the answer no longer tells an outer
    // level from an inner one.
    outermost = ! database.isInTransaction();
    open = database.beginTransaction (exclusive);
}

Database::Transaction::~Transaction()
{
    // Leaving the scope without commit, through an early return or an exception, undoes the work.
    if (! finished)
        rollback();
}

bool Database::Transaction::commit()
{
    if (finished)
        return false;
    // Set before the attempt: one object ends one level only, so neither the destructor nor a
    // second call ends another.
    finished = true;
    const bool committed = database.commitTransaction();
    // An inner commit writes nothing yet, so it reports only whether its level was opened; whether
    // the data reached the file is known from the outermost commit.
    return outermost ? committed : open;
}

void Database::Transaction::rollback()
{
    if (finished)
        return;
    finished = true;
    database.rollbackTransaction();
}
} // namespace samples
