/*
 * Feeds raw payloads to the date, time and truth types and compares the text they print for
 * people. Dates travel as a 64-bit count of milliseconds, and the expected text is partly built
 * with juce::Time itself. The selector truth type also shows that display text and text form can
 * differ for one payload.
 */
#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/UnitTypes.h"

#include <gtest/gtest.h>

using namespace trelm;

TEST (RichTypePrinting, DatesPrintTheLocalDayAndTimeWithoutSecondsAndNothingForZero)
{
    // juce::Time counts months from 0, so 4 is May and prints as "05". The final true means local
    // time, which lets the fixed texts hold in whatever time zone the test runs.
    const juce::Time t (2024, 4, 15, 8, 30, 17, 250, true);
    const auto millis = t.toMilliseconds();
    struct Case
    {
        const Type& type;
        juce::int64 payload;
        juce::String expected;
    };
    // A zero payload prints as empty text in the rows that use it, not as the start of the epoch.
    const Case cases[] = {
        { DateType::instance(), millis, t.toString (true, false) },
        { DateType::instance(), 0, {} },
        { DateAndTimeType::instance(), millis, t.toString (true, false) + "-" + t.toString (false, true, false) },
        { DateAndTimeType::instance(), 0, {} },
        { TimeType::instance(), millis, "05/15/24-08:30" },
        { TimeSecsType::instance(), millis, "08:30:17" },
        { TimeSecsType::instance(), 0, {} },
    };
    for (const auto& c : cases)
    {
        ValuePayload p;
        p.setInt64 (c.payload);
        EXPECT_EQ (c.expected, c.type.prettyPrint (p));
    }
    ValuePayload p;
    p.setInt64 (millis);
    // Only the seconds are 17 in this time, so finding ":17" would mean that seconds were printed.
    EXPECT_FALSE (DateAndTimeType::instance().prettyPrint (p).contains (":17"));
}

TEST (RichTypePrinting, TheSelectorTruthPrintsYesOrNoWhileItsTextFormStaysTrueOrFalse)
{
    ValuePayload p;
    p.set<bool> (true);
    EXPECT_TRUE (PrettyBoolSelectorType::instance().isPrettyPrintable (p));
    EXPECT_EQ ("Yes", PrettyBoolSelectorType::instance().prettyPrint (p));
    EXPECT_EQ ("true", PrettyBoolSelectorType::instance().toText (p));
    EXPECT_EQ ("true", PrettyBoolType::instance().prettyPrint (p));
    p.set<bool> (false);
    EXPECT_EQ ("No", PrettyBoolSelectorType::instance().prettyPrint (p));
    EXPECT_EQ ("false", PrettyBoolSelectorType::instance().toText (p));
}
