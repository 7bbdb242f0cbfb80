#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

struct sqlite3_stmt;

namespace sqlite_wrapper
{
class Database;

/** A short-lived prepared statement with a column cursor, kept on the caller's stack.

    The cursor starts at 1 (column 0 is by convention the row id, read only through
    readId) and moves on with every read, skip or bind; construction, every step and
    reset put it back to 1. Parameters are numbered from 1 as well, so the first bind
    fills the first "?".

    While prepared, the statement holds its connection's lock: only the thread that
    prepared it may use it, and other threads wait until it is finalized.
        Statement s (db, "SELECT id, name FROM t WHERE name=?");
        db.prepare (s);
        s.bindText (name);
        s.reset();           // back to column 1 for reading
        while (s.next() && s.hasRow())
            names.add (s.readText());
*/
class Statement
{
public:
    Statement (Database& database, const juce::String& sql);
    ~Statement();
    Statement (const Statement&) = delete;
    Statement& operator= (const Statement&) = delete;

    /** Steps; true when a row was produced or the statement finished (see hasRow). */
    bool next();
    bool hasRow() const { return rowPresent; }
    bool finalize();
    void reset();
    bool setSql (const juce::String& newSql);
    const juce::String& getSql() const { return sql; }
    bool isPrepared() const { return handle != nullptr; }

    int columnCount() const;
    juce::String columnName() const;
    /** Declared type of the column at the cursor; empty for an expression. */
    juce::String columnDeclaredType() const;
    /** SQLite's storage class of the column at the cursor in the current row. */
    int columnType() const;

    /** Column 0 of the current row as a 64-bit id; 0 without a row. */
    int64_t readId() const;
    int readInt();
    int64_t readInt64();
    double readDouble();
    /** A double, but NULL and non-real values read as NaN (a real 0.0 stays 0). */
    double readDoubleOrNaN();
    juce::String readText();
    /** Pointer and byte count of the blob at the cursor (valid until the next step). */
    const void* readBlob (int& size);
    void skip() { ++cursor; }

    bool bindBlob (const void* data, int size);
    /** NaN and infinities are not values SQLite can keep: they bind NULL. */
    bool bindDouble (double value);
    bool bindInt (int value);
    bool bindInt64 (int64_t value);
    bool bindNull();
    /** An empty text binds NULL. */
    bool bindText (const juce::String& text);
    /** The text as it is: an empty text binds an empty text, not NULL. */
    bool bindString (const juce::String& text);
    /** Binds a JUCE value by its kind: text, 64-bit integer, double (non-finite as
        NULL), boolean as 0 or 1, void as NULL. */
    bool bindValue (const juce::var& value);

private:
    friend class Database;

    bool bindResult (int result);

    Database& database;
    juce::String sql;
    sqlite3_stmt* handle = nullptr;
    bool rowPresent = false;
    bool holdsLock = false;
    /** Prepared by prepareReadOnly: compiled again under the same authorizer. */
    bool readOnly = false;
    int cursor = 1;
};
} // namespace sqlite_wrapper
