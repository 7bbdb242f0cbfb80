// libFuzzer target for the checker of the query pieces a skin writes. The first byte picks
// what the rest is checked as (0 a column reference, 1 and 3 a condition, 2 join clauses);
// the rest is the text, UTF-8 when it is valid UTF-8, else one character per byte.
//
// Besides crashes and sanitizer reports, it stops on any accepted text that breaks what
// the checker promises: the rebuilt SQL holds only keywords of its grammar, symbols,
// checked names and "?" for each bound literal; and a text rebuilt from that SQL with its
// literals written back in is accepted again as the very same SQL and values.

#include "database/view/QueryText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
using samples::CheckedSql;
using samples::QuerySchema;
using samples::QueryTextChecker;

const QuerySchema& schema()
{
    static const QuerySchema tables { { "sampleTracks", { "id", "name", "bpm", "styleId", "samplePackId", "resetFile" } },
                                      { "sampleStyle", { "id", "name" } },
                                      { "samplePacks", { "id", "name", "authorId" } } };
    return tables;
}

const QueryTextChecker& checker()
{
    static const QueryTextChecker instance ("sampleTracks", schema());
    return instance;
}

enum class Piece
{
    column,
    condition,
    joins
};

[[noreturn]] void fail (const char* what, const juce::String& input, const juce::String& sql)
{
    std::fprintf (stderr, "query text fuzzer: %s\n  input: [%s]\n  sql:   [%s]\n", what, input.toRawUTF8(), sql.toRawUTF8());
    __builtin_trap();
}

std::optional<CheckedSql> check (Piece piece, const juce::String& text)
{
    juce::String problem;
    std::optional<CheckedSql> result;
    switch (piece)
    {
        case Piece::column: result = checker().columnReference (text, problem); break;
        case Piece::condition: result = checker().condition (text, problem); break;
        case Piece::joins: result = checker().joins (text, problem); break;
    }
    if (! result && problem.isEmpty())
        fail ("refused without a reason", text, {});
    return result;
}

bool isCheckedName (const juce::String& word, bool tableNamesToo)
{
    if (tableNamesToo && schema().count (word) > 0)
        return true;
    const auto dot = word.indexOfChar ('.');
    if (dot >= 0)
    {
        const auto table = schema().find (word.substring (0, dot));
        return table != schema().end() && table->second.contains (word.substring (dot + 1));
    }
    for (const auto& [table, columns] : schema())
        if (columns.contains (word))
            return true;
    return false;
}

void requireOnlyGrammarWords (Piece piece, const juce::String& input, const CheckedSql& checked)
{
    static const juce::StringArray keywords { "AND", "OR",  "NOT",   "IS",    "NULL", "LIKE", "IN",
                                              "LEFT", "OUTER", "INNER", "CROSS", "JOIN", "ON" };
    static const juce::StringArray symbols { "=", "==", "!=", "<>", "<", "<=", ">", ">=", "(", ")", "," };

    int placeholders = 0;
    for (const auto& token : juce::StringArray::fromTokens (checked.sql, " ", ""))
    {
        if (token == "?")
            ++placeholders;
        else if (piece == Piece::column ? ! isCheckedName (token, false)
                                        : ! (keywords.contains (token) || symbols.contains (token)
                                             || isCheckedName (token, piece == Piece::joins)))
            fail ("a word outside the grammar", input, checked.sql);
    }
    if (placeholders != checked.arguments.size())
        fail ("placeholders and bound values differ in number", input, checked.sql);
    for (const auto& argument : checked.arguments)
        if (! (argument.isString() || argument.isInt64() || argument.isInt() || argument.isDouble()))
            fail ("a bound value of an unexpected type", input, checked.sql);
}

juce::String literalText (const juce::var& value)
{
    if (value.isString())
        return "'" + value.toString().replace ("'", "''") + "'";
    if (value.isDouble())
    {
        // Fixed notation, as short as still reads back to the same double; the grammar
        // knows no exponent, and a number with a point reads as a real.
        char buffer[512];
        const auto written = std::to_chars (buffer, buffer + sizeof (buffer), static_cast<double> (value),
                                            std::chars_format::fixed);
        std::string text (buffer, written.ec == std::errc() ? written.ptr : buffer);
        if (text.find ('.') == std::string::npos)
            text += ".0";
        return juce::String (text);
    }
    return juce::String (static_cast<juce::int64> (value));
}

bool sameValues (const juce::Array<juce::var>& a, const juce::Array<juce::var>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
    {
        if (a[i].isString() != b[i].isString() || a[i].isDouble() != b[i].isDouble())
            return false;
        if (a[i].isDouble() ? static_cast<double> (a[i]) != static_cast<double> (b[i])
                            : a[i].toString() != b[i].toString())
            return false;
    }
    return true;
}

void requireStableRebuild (Piece piece, const juce::String& input, const CheckedSql& checked)
{
    // Joined once at the end: a text grown a token at a time is copied at every step.
    auto tokens = juce::StringArray::fromTokens (checked.sql, " ", "");
    int next = 0;
    for (auto& token : tokens)
        if (token == "?")
            token = literalText (checked.arguments[next++]);
    const auto rebuilt = tokens.joinIntoString (" ");

    const auto again = check (piece, rebuilt);
    if (! again)
        fail ("the rebuilt text is refused", input, checked.sql + " | " + rebuilt);
    if (again->sql != checked.sql || ! sameValues (again->arguments, checked.arguments))
        fail ("the rebuilt text checks to other SQL or values", input, checked.sql + " | " + again->sql);
}

juce::String textOf (const uint8_t* data, size_t size)
{
    const auto* chars = reinterpret_cast<const char*> (data);
    if (juce::CharPointer_UTF8::isValidString (chars, static_cast<int> (size)))
        return juce::String::fromUTF8 (chars, static_cast<int> (size));
    std::string utf8;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] < 0x80)
        {
            utf8 += static_cast<char> (data[i]);
            continue;
        }
        utf8 += static_cast<char> (0xC0 | (data[i] >> 6));
        utf8 += static_cast<char> (0x80 | (data[i] & 0x3F));
    }
    return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    const auto piece = (data[0] & 3) == 0 ? Piece::column : (data[0] & 3) == 2 ? Piece::joins : Piece::condition;
    const auto text = textOf (data + 1, size - 1);

    QueryTextChecker::joinedTables (text);
    const auto first = check (piece, text);
    const auto second = check (piece, text);
    if (first.has_value() != second.has_value() || (first && (first->sql != second->sql || ! sameValues (first->arguments, second->arguments))))
        fail ("two checks of one text differ", text, first ? first->sql : juce::String());
    if (! first)
        return 0;
    requireOnlyGrammarWords (piece, text, *first);
    requireStableRebuild (piece, text, *first);
    return 0;
}
