/*
 * Wraps the life of one SQLite statement: bind values, step, read columns, then finalize or reset.
 * A single cursor serves both as parameter index while binding and as column index while reading,
 * so calls must follow the order of the "?" marks or of the selected columns. The handle is
 * attached by Database when it prepares the statement; without one, steps and binds give false and
 * reads give zero or empty values. Each step hands the row changes it caused back to Database for
 * delivery, and finalizing gives up the connection lock.
 */
#include "database/sqlite/Statement.h"

#include "database/sqlite/Database.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace sqlite_wrapper
{
namespace
{
// Pause between tries of a step that found the file locked by another connection.
constexpr auto lockedStepPause = std::chrono::milliseconds (10);
} // namespace

Statement::Statement (Database& db, const juce::String& text) : database (db), sql (text) {}

// Finalizing here frees the handle and the lock even when the caller returns early, so the
// Database must outlive the statement.
Statement::~Statement()
{
    finalize();
}

bool Statement::next()
{
    // Cleared ahead of the handle test, so a failed or unprepared step never leaves the previous
    // row marked as present.
    cursor = 1;
    rowPresent = false;
    if (handle == nullptr)
        return false;

    // Another connection holding the file makes a step wait (the busy timeout acts
    // inside each try first); past the connection's limit the step fails like any other
    // error rather than hang the caller.
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (database.getLockRetryLimit());
    // SQLite compiles a statement again inside the step when the schema changed; a
    // read-only one must meet the read-only authorizer then too. The statement holds the
    // connection lock, so the depth is this thread's alone.
    if (readOnly)
        ++database.readOnlyDepth;
    int result = sqlite3_step (handle);
    // The low byte is the primary result code; extended codes add detail above it.
    // SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xff = 5, which is SQLITE_BUSY. The first step runs
    // before the clock is looked at, so even a limit of 0 allows one try.
    while (((result & 0xff) == SQLITE_LOCKED || (result & 0xff) == SQLITE_BUSY)
           && std::chrono::steady_clock::now() < giveUpAt)
    {
        // SQLite wants a statement that met SQLITE_LOCKED reset before it is stepped again; bound
        // values survive the reset.
        if ((result & 0xff) == SQLITE_LOCKED)
            sqlite3_reset (handle);
        // The connection lock stays held during the pause. With a limit of 10000 ms and tries that
        // fail at once, this makes at most about 1000 rounds.
        std::this_thread::sleep_for (lockedStepPause);
        result = sqlite3_step (handle);
    }
    if (readOnly)
        --database.readOnlyDepth;

    // The changes the step made were only recorded by the update hook; the listeners
    // hear of them now that SQLite has left the step.
    database.deliverChanges();

    if (result == SQLITE_ROW)
    {
        rowPresent = true;
        return true;
    }
    // Finishing counts as success but leaves rowPresent false, which is how a loop tells the end
    // from a row.
    if (result == SQLITE_DONE)
        return true;
    if ((result & 0xff) == SQLITE_BUSY || (result & 0xff) == SQLITE_LOCKED)
        database.busy = true;
    // A constraint violation gives false without a diagnostic, so the return value is the caller's
    // only sign of it here.
    if ((result & 0xff) != SQLITE_CONSTRAINT)
        database.reportError ("execute=[" + sql + "]");
    return false;
}

bool Statement::finalize()
{
    bool ok = true;
    if (handle != nullptr)
    {
        // Finalizing would return the error of the latest step again; the reset takes it up first,
        // so a failed step is not also reported as a failed finalize.
        sqlite3_reset (handle);
        if (sqlite3_finalize (handle) != SQLITE_OK)
        {
            database.reportError ("finalize=[" + sql + "]");
            ok = false;
        }
    }
    readOnly = false;
    handle = nullptr;
    rowPresent = false;
    cursor = 1;
    // Unlocking comes last because freeing the handle and reporting still use the connection.
    // Clearing the flag makes a second finalize harmless, for instance the destructor's after an
    // explicit call.
    if (holdsLock)
    {
        holdsLock = false;
        database.connectionLock.unlock();
    }
    return ok;
}

// Bound values are kept, so the statement can run again with only some parameters replaced. SQLite
// refuses binds on a statement that is midway through its rows until this is called.
void Statement::reset()
{
    if (handle != nullptr)
        sqlite3_reset (handle);
    rowPresent = false;
    cursor = 1;
}

bool Statement::setSql (const juce::String& newSql)
{
    // Finalized before the text changes, so a diagnostic names the old SQL. The new text has to be
    // prepared before use.
    const bool ok = finalize();
    sql = newSql;
    return ok;
}

int Statement::columnCount() const
{
    return handle != nullptr ? sqlite3_column_count (handle) : 0;
}

juce::String Statement::columnName() const
{
    if (handle == nullptr)
        return {};
    return juce::String::fromUTF8 (sqlite3_column_name (handle, cursor));
}

juce::String Statement::columnDeclaredType() const
{
    if (handle == nullptr)
        return {};
    const char* declared = sqlite3_column_decltype (handle, cursor);
    return declared != nullptr ? juce::String::fromUTF8 (declared) : juce::String();
}

// Ask before reading the column: a read moves the cursor and may convert the value.
int Statement::columnType() const
{
    return handle != nullptr && rowPresent ? sqlite3_column_type (handle, cursor) : SQLITE_NULL;
}

int64_t Statement::readId() const
{
    return handle != nullptr && rowPresent ? static_cast<int64_t> (sqlite3_column_int64 (handle, 0)) : 0;
}

// SQLite hands back the low 32 bits of a larger integer: 4294967301 reads as 5. Use readInt64
// where values may exceed an int.
int Statement::readInt()
{
    const int value = handle != nullptr ? sqlite3_column_int (handle, cursor) : 0;
    ++cursor;
    return value;
}

int64_t Statement::readInt64()
{
    const auto value = handle != nullptr ? static_cast<int64_t> (sqlite3_column_int64 (handle, cursor)) : 0;
    ++cursor;
    return value;
}

double Statement::readDouble()
{
    const double value = handle != nullptr ? sqlite3_column_double (handle, cursor) : 0.0;
    ++cursor;
    return value;
}

double Statement::readDoubleOrNaN()
{
    // Taken first, since readDouble moves the cursor on. Only a zero result is doubted: NULL or
    // the text "abc" converts to 0.0 and becomes NaN, while an integer 7 is returned as 7.0.
    const int type = columnType();
    const double value = readDouble();
    if (value == 0.0 && type != SQLITE_FLOAT)
        return std::nan ("");
    return value;
}

juce::String Statement::readText()
{
    juce::String value;
    if (handle != nullptr)
    {
        const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (handle, cursor));
        // The byte count is asked for after the text, because fetching the text may convert the
        // value to UTF-8 and change its length.
        const int bytes = sqlite3_column_bytes (handle, cursor);
        if (text != nullptr)
            value = juce::String::fromUTF8 (text, bytes);
    }
    ++cursor;
    return value;
}

// NULL and a zero-length blob look alike here: a null pointer with size 0. SQLite owns the memory,
// so copy what must last.
const void* Statement::readBlob (int& size)
{
    const void* data = nullptr;
    size = 0;
    if (handle != nullptr)
    {
        data = sqlite3_column_blob (handle, cursor);
        size = sqlite3_column_bytes (handle, cursor);
    }
    ++cursor;
    return data;
}

bool Statement::bindResult (int result)
{
    // Moves on even when the bind failed, so later binds still meet their own parameters.
    ++cursor;
    if (result != SQLITE_OK)
        database.reportError ("bind=[" + sql + "]");
    return result == SQLITE_OK;
}

bool Statement::bindBlob (const void* data, int size)
{
    if (handle == nullptr)
        return false;
    if (data == nullptr || size < 1)
        return bindNull();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may go
    // away before the step.
    return bindResult (sqlite3_bind_blob (handle, cursor, data, size, SQLITE_TRANSIENT));
}

bool Statement::bindDouble (double value)
{
    if (handle == nullptr)
        return false;
    if (! std::isfinite (value))
        return bindNull();
    return bindResult (sqlite3_bind_double (handle, cursor, value));
}

bool Statement::bindInt (int value)
{
    return handle != nullptr && bindResult (sqlite3_bind_int (handle, cursor, value));
}

bool Statement::bindInt64 (int64_t value)
{
    return handle != nullptr && bindResult (sqlite3_bind_int64 (handle, cursor, static_cast<sqlite3_int64> (value)));
}

bool Statement::bindNull()
{
    return handle != nullptr && bindResult (sqlite3_bind_null (handle, cursor));
}

bool Statement::bindString (const juce::String& text)
{
    if (handle == nullptr)
        return false;
    return bindResult (sqlite3_bind_text (handle, cursor, text.toRawUTF8(), -1, SQLITE_TRANSIENT));
}

bool Statement::bindText (const juce::String& text)
{
    if (handle == nullptr)
        return false;
    if (text.isEmpty())
        return bindNull();
    return bindResult (sqlite3_bind_text (handle, cursor, text.toRawUTF8(), -1, SQLITE_TRANSIENT));
}

bool Statement::bindValue (const juce::var& value)
{
    if (handle == nullptr)
        return false;
    // The text here is a temporary that dies with this line, which the copy made by
    // SQLITE_TRANSIENT allows for. An empty string stays an empty text, as in bindString.
    if (value.isString())
        return bindResult (sqlite3_bind_text (handle, cursor, value.toString().toRawUTF8(), -1, SQLITE_TRANSIENT));
    if (value.isInt() || value.isInt64())
        return bindInt64 (static_cast<juce::int64> (value));
    if (value.isBool())
        return bindInt64 (static_cast<bool> (value) ? 1 : 0);
    if (value.isDouble())
        return bindDouble (static_cast<double> (value));
    if (value.isVoid() || value.isUndefined())
        return bindNull();
    // Arrays, objects and methods have no column form; their text is the best record.
    return bindResult (sqlite3_bind_text (handle, cursor, value.toString().toRawUTF8(), -1, SQLITE_TRANSIENT));
}
} // namespace sqlite_wrapper
