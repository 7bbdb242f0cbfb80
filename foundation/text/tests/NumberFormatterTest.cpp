#include "foundation/text/NumberFormatter.h"

#include "testing/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <string>

using namespace trelm;

TEST (NumberFormatter, FormatsByDecimalsWithTheSuffix)
{
    struct Case
    {
        int decimals;
        const char* suffix;
        bool emptyMeansNaN;
        double x;
        const char* expected;
    };
    const double nan = std::nan ("");
    // With -1 the number keeps the decimals it needs, so 2.5 gets no suffix or padding. Halves
    // round away from zero: -2.5 gives "-3". NaN gives empty text without the suffix, and 1e20 is
    // beyond a 64-bit integer yet keeps all its digits.
    const Case cases[] = {
        { 2, " dB", false, 1.5, "1.50 dB" },
        { 0, " dB", false, 2.6, "3 dB" },
        { 0, "", false, -2.5, "-3" },
        { -1, " dB", false, 2.5, "2.5" },
        { -1, "", false, 0.1, "0.1" },
        { 3, "", false, -1.23456, "-1.235" },
        { 0, " Hz", true, nan, "" },
        { 2, " Hz", true, nan, "" },
        { 0, "", false, 1e20, "100000000000000000000" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        EXPECT_EQ (juce::String (c.expected), DecimalNumberFormatter (c.decimals, c.suffix, c.emptyMeansNaN).format (c.x));
    }
}

TEST (NumberFormatter, ParseStripsSuffixPlusSignsAndForeignCharacters)
{
    struct Case
    {
        const char* text;
        bool reads;
        double expected;
    };
    // Foreign characters are removed rather than ending the number, so "1e5" becomes "15" and
    // "1,234.5" becomes 1234.5.
    const Case cases[] = {
        { "+ 12", true, 12 },
        { "12 ms", true, 12 },
        { "  ++ -3.5ms ", true, -3.5 },
        { "1e5", true, 15 },
        { "1,234.5", true, 1234.5 },
        { "ms", false, 0 },
        { "", false, 0 },
        { "-.", false, 0 },
    };
    const DecimalNumberFormatter formatter (1, "ms", false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // A refused text must leave the caller's value untouched, which this starting value
        // reveals.
        double value = 99.0;
        EXPECT_EQ (c.reads, formatter.parse (c.text, value));
        EXPECT_EQ (c.reads ? c.expected : 99.0, value);
    }
}

TEST (NumberFormatter, EmptyMeansNaNReadsTextWithoutDigitsAsNaN)
{
    const DecimalNumberFormatter formatter (0, "", true);
    // The same kind of text is refused when the last constructor argument is false; here it
    // succeeds.
    for (const char* text : { "", "   ", "abc", "-" })
    {
        double value = 1.0;
        EXPECT_TRUE (formatter.parse (text, value));
        EXPECT_TRUE (std::isnan (value));
    }
}

TEST (NumberFormatter, CanParseAnswersWithoutChangingAnything)
{
    const DecimalNumberFormatter formatter (2, "", false);
    EXPECT_TRUE (formatter.canParse ("3.25"));
    EXPECT_FALSE (formatter.canParse ("x"));
}

TEST (NumberFormatter, TextDoesNotFollowTheLocale)
{
    double value = 0;
    juce::String text;
    bool read = false;
    {
        // Results are collected inside the block and compared after it, once the locale object is
        // gone.
        const quelbrane_testing::CommaDecimalLocale comma;
        const DecimalNumberFormatter formatter (2, "", false);
        text = formatter.format (1234.5);
        read = formatter.parse ("2.75", value);
    }
    EXPECT_EQ (juce::String ("1234.50"), text);
    EXPECT_TRUE (read);
    EXPECT_EQ (2.75, value);
}
