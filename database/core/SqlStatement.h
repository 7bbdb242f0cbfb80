#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace samples
{
/** One statement of the schema, kept as data: SQL text with "?" placeholders and the
    values bound to them in order. Only the program's own constant texts go into `sql`;
    anything from outside (program version, names read from elsewhere) is an argument.
        SqlStatement { "UPDATE DBInfo SET appVersion=? WHERE id=1", { version } }
*/
struct SqlStatement
{
    juce::String sql;
    juce::Array<juce::var> arguments;
};

using SqlStatements = std::vector<SqlStatement>;

/** A 64-bit integer (an id) as a value: `int64_t` is not `juce::int64` on every
    platform, and juce::var has no constructor for the other one. */
inline juce::var toVar (int64_t value)
{
    return juce::var (static_cast<juce::int64> (value));
}

/** The text as an SQL string literal: enclosed in single quotes, inner single quotes
    doubled. For the program's own constant seed texts only; values from outside are bound. */
juce::String sqlQuote (const juce::String& text);

/** True for a plain SQL identifier, `[A-Za-z_][A-Za-z0-9_]*`: the only form a table or
    column name may take in statements the database builds. */
bool isSqlIdentifier (const juce::String& name);

/** True for an ORDER BY text of the form `identifier [ASC|DESC] (, identifier [ASC|DESC])*`
    (keywords in any case, blanks around the parts). */
bool isSqlOrderText (const juce::String& order);

/** Which build the schema is made for: the video edition adds tables and columns, the
    drumming grid a second grid per session; the program version is written into a new
    file's DBInfo row. Fixed when the database is opened; read from any thread. */
struct Edition
{
    bool video = false;
    bool drummingGrid = false;
    /** The running program's version as major.minor.patch. */
    juce::String programVersion;

    /** The running program's edition: "Stelloview" and "Drumming" of its feature
        switches, and its version (empty without a program object). */
    static Edition current();
};
} // namespace samples
