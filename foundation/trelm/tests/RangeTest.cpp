/*
 * Covers a numeric range whose two limits can each be open or closed: how it prints, what it
 * contains, how it copies and that it refuses to be parsed. The constructor takes each limit
 * followed by its open flag, so (1, false, 5, true) is closed at 1 and open at 5. An
 * outward-facing bracket marks an open limit.
 */
#include "foundation/text/TextSource.h"
#include "foundation/text/TokenStream.h"
#include "foundation/text/ValueScanner.h"
#include "foundation/trelm/Range.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trelm;

TEST (Range, WritesIntervalNotationWithBracketsForClosedAndOpenLimits)
{
    struct Case
    {
        Range<int> range;
        const char* expected;
    };
    // Reversed limits are kept as given: 5 to 1 prints as "[5, 1]" and is not swapped.
    const Case cases[] = {
        { Range<int> (1, false, 5, false), "[1, 5]" },
        { Range<int> (1, false, 5, true), "[1, 5[" },
        { Range<int> (1, true, 5, true), "]1, 5[" },
        { Range<int> (-3, true, 5, false), "]-3, 5]" },
        { Range<int> (5, false, 1, false), "[5, 1]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (juce::String (c.expected), c.range.toText());

    EXPECT_EQ (juce::String ("]0.0, 1.0["), unitRange().toText());
    EXPECT_EQ (juce::String ("[0.5, 1e+300]"), Range<double> (0.5, false, 1e300, false).toText());
}

TEST (Range, ContainsTestsEachLimitOpenOrClosed)
{
    // Comparisons with NaN are false, which shows in the results: an open limit lets x in only
    // when a comparison holds, so NaN is out, while a closed limit shuts x out only when one
    // holds, so NaN is in.
    const double nan = std::nan ("");
    struct Case
    {
        Range<double> range;
        double x;
        bool expected;
    };
    const Case cases[] = {
        { Range<double> (0, true, 1, true), 0.0, false },
        { Range<double> (0, true, 1, true), 1.0, false },
        { Range<double> (0, true, 1, true), 0.5, true },
        { Range<double> (0, false, 1, false), 0.0, true },
        { Range<double> (0, false, 1, false), 1.0, true },
        { Range<double> (0, false, 1, false), 1.5, false },
        { Range<double> (0, true, 1, true), nan, false },
        { Range<double> (0, false, 1, false), nan, true },
        { Range<double> (5, false, 1, false), 3.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.range.toText() + " " + juce::String (c.x));
        EXPECT_EQ (c.expected, c.range.contains (c.x));
    }
}

TEST (Range, CopiesKeepBothLimitsAndParseIsRefused)
{
    const Range<double> original (-1.0, false, 2.0, true);
    Range<double> copy = original;
    EXPECT_EQ (original.toText(), copy.toText());
    EXPECT_EQ (0, copy.getReferenceCount());

    StringTextSource source ("[1, 5]");
    ValueScanner scanner;
    TokenStream tokens (source, scanner);
    EXPECT_FALSE (copy.parse (tokens));
    EXPECT_FALSE (copy.left.parse (tokens));
    // A refused parse must consume nothing, so the opening bracket is still the next token after
    // both attempts.
    EXPECT_EQ (ValueScanner::openBracket, tokens.peek());
    EXPECT_EQ (original.toText(), copy.toText());
}
