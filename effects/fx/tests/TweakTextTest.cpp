/*
 * Compares number texts with exact expected strings, first through printf-like patterns, then with
 * fixed decimals, and finally under a locale whose decimal mark is a comma.
 */
#include "effects/fx/TweakText.h"
#include "testing/CommaDecimalLocale.h"

#include <gtest/gtest.h>

namespace tweak_text_test
{
struct TweakTextCase
{
    const char* pattern;
    double value;
    const char* text;
};

// Integer patterns cut towards zero, so 32.7 gives 32 and -3.9 gives -3. A value too large for a
// 64-bit integer is held at 9200000000000000000, just below that type's maximum. Patterns without
// a usable number conversion, such as "%s left", come back unchanged.
const TweakTextCase tweakTextCases[] = {
    { "%.2fms", 3005.0, "3005.00ms" },
    { "%.1fdBFS", 0.0, "0.0dBFS" },
    { "%+.1fdB", 0.0, "+0.0dB" },
    { "%+.1fdB", -6.02, "-6.0dB" },
    { "%d", 32.7, "32" },
    { "%d", -3.9, "-3" },
    { "%i bits", 9.0, "9 bits" },
    { "%.1f%%", 50.0, "50.0%" },
    { "%5.1f", 1.5, "  1.5" },
    { "%-6.1f|", 1.5, "1.5   |" },
    { "%06.2f", -1.5, "-01.50" },
    { "% .1f", 2.0, " 2.0" },
    { "%f", 0.5, "0.500000" },
    { "%lf", 0.5, "0.500000" },
    { "%e", 12345.678, "1.234568e+04" },
    { "%E", 12345.678, "1.234568E+04" },
    { "%g", 0.0001, "0.0001" },
    { "%g", 1234567.0, "1.23457e+06" },
    { "%.0f Hz", 440.4, "440 Hz" },
    { "plain", 1.0, "plain" },
    { "", 1.0, "" },
    { "%s left", 1.0, "%s left" },
    { "trailing %", 1.0, "trailing %" },
    { "%d", 1.0e300, "9200000000000000000" },
};

TEST (TweakTexts, PrintfPatternsGiveTheirText)
{
    for (const auto& c : tweakTextCases)
        EXPECT_EQ (fx::formatTweakValue (c.pattern, c.value), juce::String (c.text)) << c.pattern;
}

TEST (TweakTexts, FixedDecimals)
{
    EXPECT_EQ (fx::formatFixed (0.5, 3), "0.500");
    // The minus sign stays even when every printed digit rounds to zero.
    EXPECT_EQ (fx::formatFixed (-0.0004, 3), "-0.000");
    EXPECT_EQ (fx::formatFixed (2.0, 0), "2");
    EXPECT_EQ (fx::formatFixed (1.0 / 3.0, 5), "0.33333");
}

TEST (TweakTexts, TextsIgnoreACommaDecimalLocale)
{
    // Must be alive during the calls below: plain printf would then give "12,50ms".
    quelbrane_testing::CommaDecimalLocale comma;
    EXPECT_EQ (fx::formatFixed (0.5, 3), "0.500");
    EXPECT_EQ (fx::formatTweakValue ("%.2fms", 12.5), "12.50ms");
    EXPECT_EQ (fx::formatTweakValue ("%g", 0.25), "0.25");
}
} // namespace tweak_text_test
