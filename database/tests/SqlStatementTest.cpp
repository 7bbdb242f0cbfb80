/*
 * Checks the text rules that guard names, order clauses and quoted values when they become part of
 * an SQL statement. The first two tests run tables of accepted and refused texts, and the third
 * compares quoted results.
 */
#include "database/core/SqlStatement.h"

#include <gtest/gtest.h>

namespace
{
TEST (SqlStatementTest, IdentifiersAreLettersDigitsAndUnderscoresNotStartingWithADigit)
{
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {
        { "samplePads", true }, { "_old", true }, { "sampleTracks_old", true }, { "a1", true },
        { "", false }, { "1a", false }, { "id; DROP TABLE x", false }, { "name=1", false },
        { "a b", false }, { "\"quoted\"", false }, { "t.col", false }, { "col--", false },
        { "caf\xc3\xa9", false },
    };
    // The last name ends in a letter outside ASCII, decoded from its UTF-8 bytes, and is refused
    // all the same.
    for (const auto& c : cases)
        EXPECT_EQ (samples::isSqlIdentifier (juce::String::fromUTF8 (c.name)), c.valid) << c.name;
}

TEST (SqlStatementTest, OrderTextsAreIdentifiersWithAnOptionalDirection)
{
    const struct
    {
        const char* order;
        bool valid;
    } cases[] = {
        { "name", true }, { "rowNo ASC", true }, { "rowNo desc, columnNo", true }, { " a ,b Desc ", true },
        { "", false }, { "name,", false }, { ",name", false }, { "name ASC DESC", false },
        { "name; DELETE FROM t", false }, { "name COLLATE NOCASE", false }, { "random()", false },
        { "1", false },
    };
    // Directions count in any letter case and spaces around commas are allowed, but each part
    // needs a name with at most one direction.
    for (const auto& c : cases)
        EXPECT_EQ (samples::isSqlOrderText (c.order), c.valid) << c.order;
}

TEST (SqlStatementTest, QuotingDoublesInnerSingleQuotes)
{
    EXPECT_EQ (samples::sqlQuote ("plain"), "'plain'");
    EXPECT_EQ (samples::sqlQuote ("it's"), "'it''s'");
    EXPECT_EQ (samples::sqlQuote ("\"double\""), "'\"double\"'");
    EXPECT_EQ (samples::sqlQuote (""), "''");
}
} // namespace
