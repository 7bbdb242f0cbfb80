#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace samples
{
/** A piece of SQL rebuilt from checked parts: text with "?" for every literal, and the
    literals to bind in order. */
struct CheckedSql
{
    juce::String sql;
    juce::Array<juce::var> arguments;
};

/** The tables of the database a skin's query may name, each with its column names. */
using QuerySchema = std::map<juce::String, juce::StringArray>;

/** Checks the pieces of a query that a skin writes (join clauses, conditions, column
    references) and rebuilds them from what passed, so no text of a skin reaches SQLite as
    written.

    What a skin may write:
    - a column reference: `column` or `table.column`, plain identifiers (a double-quoted
      identifier reads as the same name), naming a column of the main table or of a joined
      table (`table.id` included);
    - a condition: comparisons (=, ==, !=, <>, <, <=, >, >=), [NOT] LIKE, IS [NOT] NULL,
      [NOT] IN (...), of column references, numbers, single-quoted texts and NULL, joined by
      AND, OR and NOT with parentheses; a column reference alone is a condition too;
    - join clauses: one or more of `[LEFT [OUTER] | INNER | CROSS] JOIN table [ON condition]`.
    Literals become bound values; words are kept only when they are keywords of that
    grammar or checked names. A number is an integer that fits 64 bits or a real with a
    decimal point that stays finite; parentheses and NOTs nest at most
    `maxNesting` deep. Anything else is refused with a reason. The work is linear in the
    text's length.

    Pure: any thread. */
class QueryTextChecker
{
public:
    /** Parentheses and NOTs inside one another, at most. */
    static constexpr int maxNesting = 100;

    /** `schema` holds the main table and the tables the joins name. */
    QueryTextChecker (juce::String mainTable, const QuerySchema& schema);

    /** The table names that follow the word JOIN in a join text, as the listeners need
        them before any check; nothing for a text that does not split into tokens. */
    static juce::StringArray joinedTables (const juce::String& joinText);

    std::optional<CheckedSql> columnReference (const juce::String& text, juce::String& problem) const;
    std::optional<CheckedSql> condition (const juce::String& text, juce::String& problem) const;
    std::optional<CheckedSql> joins (const juce::String& text, juce::String& problem) const;

private:
    bool isColumn (const juce::String& reference) const;

    juce::String mainTable;
    const QuerySchema& schema;
};
} // namespace samples
