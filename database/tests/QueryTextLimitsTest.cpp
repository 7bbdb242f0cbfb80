/*
 * Checks how QueryTextChecker copes with extremes in hand-written query text: numbers at the edge
 * of their range, deep nesting, very long input and awkward literals. Each test passes text to
 * condition, joins or columnReference, which return the checked SQL with its bound values, or
 * nothing and a message in problem. Accepted literals have to leave the SQL text as "?" and arrive
 * unchanged among the arguments.
 */
#include "database/view/QueryText.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using samples::QueryTextChecker;

// A static local is built on the first call and lives until the program ends, so a checker may
// refer to it for as long as it likes.
const samples::QuerySchema& limitsSchema()
{
    static const samples::QuerySchema schema { { "sampleTracks", { "id", "name", "bpm" } },
                                               { "samplePacks", { "id", "name" } } };
    return schema;
}

// Uses a new checker for each text, with sampleTracks as its main table. An empty result means
// refusal, and problem then says why.
std::optional<samples::CheckedSql> checkCondition (const juce::String& text, juce::String& problem)
{
    return QueryTextChecker ("sampleTracks", limitsSchema()).condition (text, problem);
}

juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

// Whole numbers go up to 2^63 - 1 on either side of zero; the smallest 64-bit value is refused
// although it would fit. The value decides and not the length: 22 digits with three leading zeros
// pass, 20 nines do not. A number with a decimal point is bound as a double, so 1 followed by 300
// zeros passes, while 400 zeros exceed the largest double, about 1.8e308.
TEST (QueryTextLimitsTest, NumbersAreBoundAsWrittenOrRefused)
{
    const struct
    {
        juce::String text;
        bool accepted;
        juce::var value;
    } cases[] = {
        { "bpm = 9223372036854775807", true, juce::var (std::numeric_limits<juce::int64>::max()) },
        { "bpm = -9223372036854775807", true, juce::var (-std::numeric_limits<juce::int64>::max()) },
        { "bpm = 0009223372036854775807", true, juce::var (std::numeric_limits<juce::int64>::max()) },
        { "bpm = 0", true, juce::var (juce::int64 { 0 }) },
        { "bpm = 9223372036854775808", false, {} },    // would wrap round to the smallest value
        { "bpm = -9223372036854775808", false, {} },
        { "bpm = 99999999999999999999", false, {} },
        { "bpm = 1" + repeated ("0", 300) + ".5", true, juce::var (1.0e300) },
        { "bpm = 1" + repeated ("0", 400) + ".0", false, {} }, // would be bound as infinity
    };
    for (const auto& c : cases)
    {
        juce::String problem;
        const auto checked = checkCondition (c.text, problem);
        ASSERT_EQ (checked.has_value(), c.accepted) << c.text.substring (0, 60) << ": " << problem;
        if (! checked)
        {
            EXPECT_TRUE (problem.startsWith ("unsupported number")) << problem.substring (0, 60);
            continue;
        }
        ASSERT_EQ (checked->arguments.size(), 1);
        const auto& bound = checked->arguments[0];
        // Whole numbers are compared as 64-bit integers, because a double cannot tell neighbours
        // apart near 2^63. Doubles are compared with GoogleTest's small tolerance.
        if (c.value.isDouble())
            EXPECT_DOUBLE_EQ (static_cast<double> (bound), static_cast<double> (c.value));
        else
            EXPECT_EQ (static_cast<juce::int64> (bound), static_cast<juce::int64> (c.value)) << c.text;
    }
}

TEST (QueryTextLimitsTest, NestingIsBoundedInsteadOfRunningTheStackOut)
{
    // parentheses (2) gives "((bpm = 1))", and negations (2) further down gives "NOT NOT bpm".
    const auto parentheses = [] (int depth) { return repeated ("(", depth) + "bpm = 1" + repeated (")", depth); };
    const auto negations = [] (int depth) { return repeated ("NOT ", depth) + "bpm"; };
    const auto deepest = QueryTextChecker::maxNesting;

    // The third text mixes both kinds: one parenthesis, one NOT and deepest - 2 more parentheses
    // make exactly the limit, so the two must not use up more than their sum.
    for (const auto& text : { parentheses (deepest), negations (deepest), "(NOT " + parentheses (deepest - 2) + ")" })
    {
        juce::String problem;
        EXPECT_TRUE (checkCondition (text, problem).has_value()) << problem;
    }
    // One level too many shows where the limit lies. 200000 levels show that the checker stops at
    // it and does not descend through the whole text first.
    for (const auto& text : { parentheses (deepest + 1), negations (deepest + 1), parentheses (200000), negations (200000) })
    {
        juce::String problem;
        EXPECT_FALSE (checkCondition (text, problem).has_value());
        EXPECT_EQ (problem, "condition nested too deeply");
    }

    juce::String problem;
    const QueryTextChecker checker ("sampleTracks", limitsSchema());
    // A join's ON condition is held to the same limit and gives the same message.
    EXPECT_FALSE (checker.joins ("LEFT JOIN samplePacks ON " + parentheses (200000), problem).has_value());
    EXPECT_EQ (problem, "condition nested too deeply");
}

TEST (QueryTextLimitsTest, LongTextsAreReadWhole)
{
    // Several hundred kilobytes: long literals, many terms, many joins.
    const auto longName = repeated ("ab''c", 40000);
    juce::String problem;
    const auto literal = checkCondition ("name = '" + longName + "'", problem);
    ASSERT_TRUE (literal.has_value()) << problem;
    // The doubled quote in each piece becomes a single one, so 200000 characters of input yield
    // 160000.
    EXPECT_EQ (literal->arguments[0].toString(), repeated ("ab'c", 40000));

    const auto terms = checkCondition ("bpm = 1" + repeated (" OR bpm <= 2.5 AND name LIKE 'x%'", 20000), problem);
    ASSERT_TRUE (terms.has_value()) << problem;
    // The first comparison binds one value and each repeated part two, 2.5 and the LIKE pattern,
    // which makes 40001.
    EXPECT_EQ (terms->arguments.size(), 1 + 2 * 20000);

    const QueryTextChecker checker ("sampleTracks", limitsSchema());
    const auto joins = checker.joins (repeated ("LEFT JOIN samplePacks ON samplePacks.id = sampleTracks.id ", 20000), problem);
    ASSERT_TRUE (joins.has_value()) << problem;
    EXPECT_TRUE (joins->sql.startsWith ("LEFT JOIN samplePacks ON samplePacks.id = sampleTracks.id LEFT JOIN"));

    // Blanks and tabs around the name and the double quotes are dropped, so over 200000 characters
    // shrink to a plain column name.
    const auto name = checker.columnReference (repeated (" ", 100000) + "\"name\"" + repeated ("\t", 100000), problem);
    ASSERT_TRUE (name.has_value()) << problem;
    EXPECT_EQ (name->sql, "name");
}

// Inside a literal two quotes stand for one: '''' is a single quote, and 'a''''b' holds two.
// Double quotes, dashes and semicolons are ordinary characters there and must not end the text or
// start a comment.
TEST (QueryTextLimitsTest, TextLiteralsKeepEveryCharacterAndDoubledQuote)
{
    const struct
    {
        const char* text;
        const char* value;
    } cases[] = {
        { "name = ''''", "'" },
        { "name = 'a''''b'", "a''b" },
        { "name = ''", "" },
        { "name = '(\"=\" -- ;)'", "(\"=\" -- ;)" },
        { "name = 'caf\xc3\xa9 \xe2\x99\xaa'", "caf\xc3\xa9 \xe2\x99\xaa" },
    };
    for (const auto& c : cases)
    {
        juce::String problem;
        // The table holds UTF-8 bytes, while JUCE's constructor from const char* expects plain
        // ASCII, so both the text and the expected value go through fromUTF8.
        const auto checked = checkCondition (juce::String::fromUTF8 (c.text), problem);
        ASSERT_TRUE (checked.has_value()) << c.text << ": " << problem;
        // The SQL is the same for all cases, which shows that no part of a literal gets into it.
        EXPECT_EQ (checked->sql, "name = ?");
        EXPECT_EQ (checked->arguments[0].toString(), juce::String::fromUTF8 (c.value)) << c.text;
    }
}
} // namespace
