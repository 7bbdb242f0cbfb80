/*
 * Checks how TemplatedText fills {{...}} placeholders from key and value pairs, and how
 * TemplatedTextList does so for a row of items. Tables of cases drive most suites: raw text and
 * arguments go in, then the expanded text is compared. Keys are applied one after another in the
 * order they were added, so that order is part of each case. Holding a key that ends in a colon,
 * such as APP_isEmpty:, switches on a function of the text behind it. Further tests cover held
 * arguments, broken input and the amount of text scanned.
 */
#include "skin/core/TemplatedText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvane_templated_text_test
{
using sorvane::TemplatedText;
using sorvane::TemplatedTextList;

using Pairs = std::vector<std::pair<const char*, const char*>>;

// Pairs is a vector because the order of its entries decides the result: StringPairArray keeps the
// order in which keys are first set. A repeated key overwrites the earlier value and adds no
// entry.
juce::StringPairArray makeTemplateArguments (const Pairs& pairs)
{
    juce::StringPairArray map;
    for (const auto& [key, value] : pairs)
        map.set (juce::String::fromUTF8 (key), juce::String::fromUTF8 (value));
    return map;
}

juce::String utf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

//==============================================================================
struct ExpansionCase
{
    const char* name;
    const char* raw;
    Pairs arguments;
    const char* expected;
    // A lone closing }} is already enough to expect false, as in "0 secs}}".
    bool resolved;
};

class TemplatedTextExpansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P (TemplatedTextExpansion, ExpandsToTheExpectedText)
{
    const auto& c = GetParam();
    TemplatedText t (juce::String::fromUTF8 (c.raw));
    t.setArguments (makeTemplateArguments (c.arguments));
    EXPECT_EQ (t.getText(), juce::String::fromUTF8 (c.expected));
    EXPECT_EQ (t.isResolved(), c.resolved);
}

// Each key runs over the text that the previous one left behind. With outer first, "{{outer}}"
// becomes "<{{inner}}>" and then "<in>"; with inner first, its turn has passed before the
// placeholder appears. The same holds for functions: with len first, the function sees 125000
// milliseconds, or 2 mins 5 secs. With the function first, its argument ends at the nearest }} and
// is "{{len", which is no number, so it gives "0 secs" and leaves one }} behind.
const ExpansionCase expansionCases[] = {
    { "PlainTextUnchanged", "no placeholders", { { "a", "1" } }, "no placeholders", true },
    { "OneValue", "{{title}}", { { "title", "Song" } }, "Song", true },
    { "MissingValueStays", "{{title}} - {{artist}}", { { "title", "Song" } }, "Song - {{artist}}", false },
    { "EveryOccurrence", "{{a}}{{a}}-{{a}}", { { "a", "x" } }, "xx-x", true },
    { "MatchIsCaseSensitive", "{{Title}}", { { "title", "Song" } }, "{{Title}}", false },
    { "EmptyValue", "[{{a}}]", { { "a", "" } }, "[]", true },
    { "ValueFilledByLaterKey", "{{outer}}", { { "outer", "<{{inner}}>" }, { "inner", "in" } }, "<in>", true },
    { "ValueNotFilledByEarlierKey", "{{outer}}", { { "inner", "in" }, { "outer", "<{{inner}}>" } }, "<{{inner}}>", false },
    { "FunctionAroundEarlierKey", "{{APP_friendlyDuration:{{len}}}}",
      { { "len", "125000" }, { "APP_friendlyDuration:", "" } }, "2 mins 5 secs", true },
    { "FunctionAroundLaterKeyTakesRawArgument", "{{APP_friendlyDuration:{{len}}}}",
      { { "APP_friendlyDuration:", "" }, { "len", "125000" } }, "0 secs}}", false },
    { "FunctionWithoutKeyStays", "{{APP_isEmpty:}}", { { "a", "1" } }, "{{APP_isEmpty:}}", false },
    { "TwoFunctions", "{{APP_isEmpty:}}/{{APP_isNotEmpty:}}", { { "APP_isEmpty:", "" }, { "APP_isNotEmpty:", "" } },
      "true/false", true },
    { "UnicodeValue", "{{name}} \xe2\x99\xaa", { { "name", "Caf\xc3\xa9" } }, "Caf\xc3\xa9 \xe2\x99\xaa", true },
    { "NoArgumentsLeavesTemplate", "{{a}}", {}, "{{a}}", false },
};

INSTANTIATE_TEST_SUITE_P (Cases, TemplatedTextExpansion, ::testing::ValuesIn (expansionCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct FunctionCase
{
    const char* name;
    const char* key;
    const char* argument;
    const char* expected;
};

class TemplatedTextFunction : public ::testing::TestWithParam<FunctionCase> {};

TEST_P (TemplatedTextFunction, GivesItsResult)
{
    const auto& c = GetParam();
    // The < and > would expose characters left over or swallowed next to the placeholder. The
    // value "unused" must not show up, since holding the key is what enables the function.
    TemplatedText t ("<{{" + juce::String (c.key) + juce::String::fromUTF8 (c.argument) + "}}>");
    t.setArguments (makeTemplateArguments ({ { c.key, "unused" } }));
    EXPECT_EQ (t.getText(), "<" + juce::String::fromUTF8 (c.expected) + ">");
    EXPECT_TRUE (t.isResolved());
}

// Durations show the two largest units: 3723000 ms is 1 hour, 2 minutes and 3 seconds, and the
// seconds are dropped. Numbers without a dot saturate at 2147483647; those with a dot get one
// decimal, with halves rounded away from zero, so 2.25 gives 2.3. A whole part of -1 gives "~",
// which is why -1.5 does too. File sizes go in steps of 1024, so 1536 bytes are 1.5 KB.
const FunctionCase functionCases[] = {
    { "DurationWholeSeconds", "APP_friendlyDuration:", "125000", "2 mins 5 secs" },
    { "DurationUnderOneSecond", "APP_friendlyDuration:", "999", "0 secs" },
    { "DurationZero", "APP_friendlyDuration:", "0", "0 secs" },
    { "DurationHours", "APP_friendlyDuration:", "3723000", "1 hr 2 mins" },
    { "DurationNegative", "APP_friendlyDuration:", "-61000", "-1 min 1 sec" },
    { "DurationNotANumber", "APP_friendlyDuration:", "abc", "0 secs" },
    { "DurationHugeIsClamped", "APP_friendlyDuration:", "99999999999999999999999999", "3550 weeks 5 days" },
    { "NumberInteger", "APP_friendlyNumber:", "42", "42" },
    { "NumberMinusOne", "APP_friendlyNumber:", "-1", "~" },
    { "NumberMinusOnePointZero", "APP_friendlyNumber:", "-1.0", "~" },
    { "NumberOneDecimal", "APP_friendlyNumber:", "3.14159", "3.1" },
    { "NumberWhosePartIsMinusOne", "APP_friendlyNumber:", "-1.5", "~" },
    { "NumberNegativeZeroIsZero", "APP_friendlyNumber:", "-0.04", "0.0" },
    { "NumberHalfAwayFromZero", "APP_friendlyNumber:", "2.25", "2.3" },
    { "NumberNegativeHalfAwayFromZero", "APP_friendlyNumber:", "-2.25", "-2.3" },
    { "NumberDecimalOfWhole", "APP_friendlyNumber:", "120.", "120.0" },
    { "NumberHugeIntegerSaturates", "APP_friendlyNumber:", "99999999999", "2147483647" },
    { "NumberHugeExponentIsUnknown", "APP_friendlyNumber:", "1e999.5", "~" },
    { "NumberEmpty", "APP_friendlyNumber:", "", "0" },
    { "FilesizeOneByte", "APP_friendlyFilesize:", "1", "1 byte" },
    { "FilesizeBytes", "APP_friendlyFilesize:", "512", "512 bytes" },
    { "FilesizeKilobytes", "APP_friendlyFilesize:", "1536", "1.5 KB" },
    { "FilesizeMegabytes", "APP_friendlyFilesize:", "5242880", "5.0 MB" },
    { "FilesizeGigabytes", "APP_friendlyFilesize:", "3221225472", "3.0 GB" },
    { "IsEmptyOfEmpty", "APP_isEmpty:", "", "true" },
    { "IsEmptyOfText", "APP_isEmpty:", "x", "false" },
    { "IsNotEmptyOfEmpty", "APP_isNotEmpty:", "", "false" },
    { "IsNotEmptyOfText", "APP_isNotEmpty:", "x y", "true" },
};

INSTANTIATE_TEST_SUITE_P (Cases, TemplatedTextFunction, ::testing::ValuesIn (functionCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The date is local time: pin the zone for the test and put it back afterwards.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone (const char* zone)
    {
        // The value is copied because the pointer from getenv may no longer be valid once setenv
        // changes the variable.
        if (const char* old = std::getenv ("TZ"))
            previous = old;
        setenv ("TZ", zone, 1);
        // The C library keeps the zone it last read, so it must read TZ again.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // An unset TZ and an empty one are different states, so a variable that was missing is
        // removed again.
        if (previous)
            setenv ("TZ", previous->c_str(), 1);
        else
            unsetenv ("TZ");
        tzset();
    }

private:
    std::optional<std::string> previous;
};

TEST (TemplatedTextDate, ShowsLocalDateAndTimeOnATwelveHourClock)
{
    ScopedTimeZone utc ("UTC");
    // 1609502645 lies 43445 seconds after midnight on 1 Jan 2021, which is 12 h 4 min 5 s. One key
    // serves both calls, each with its own argument.
    TemplatedText t ("{{APP_friendlyDate:0}} / {{APP_friendlyDate:1609502645}}");
    t.setArguments (makeTemplateArguments ({ { "APP_friendlyDate:", "" } }));
    EXPECT_EQ (t.getText(), "1 Jan 1970 12:00:00am / 1 Jan 2021 12:04:05pm");
}

TEST (TemplatedTextDate, HugeSecondsAreClampedToTheLastCalendarYear)
{
    ScopedTimeZone utc ("UTC");
    // The number is larger than a 64-bit integer can hold, so it has to be clamped before it
    // becomes a date.
    TemplatedText t ("{{APP_friendlyDate:999999999999999999999}}");
    t.setArguments (makeTemplateArguments ({ { "APP_friendlyDate:", "" } }));
    EXPECT_EQ (t.getText(), "31 Dec 9999 11:59:59pm");
}

//==============================================================================
struct NamesCase
{
    const char* name;
    const char* raw;
    std::vector<const char*> names;
};

class TemplatedTextNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P (TemplatedTextNames, CollectsNamesInOrder)
{
    const auto& c = GetParam();
    TemplatedText t (c.raw);
    juce::StringArray expected;
    for (auto* n : c.names)
        expected.add (n);
    EXPECT_EQ (t.getArgumentNames(), expected);
    EXPECT_EQ (t.hasArgumentNames(), ! c.names.empty());
}

// A name runs from {{ to the nearest }}, and the search goes on behind it. In "{{a{{b}}c}}" the
// first closing marker ends the name "a{{b", and the rest "c}}" has no opening marker. "{{{a}}}"
// opens at its first two braces, so the third belongs to the name.
const NamesCase namesCases[] = {
    { "None", "plain", {} },
    { "TwoInOrder", "{{title}} - {{artist}}", { "title", "artist" } },
    { "DuplicatesKept", "{{a}}{{b}}{{a}}", { "a", "b", "a" } },
    { "EmptyName", "{{}}", { "" } },
    { "NoNesting", "{{a{{b}}c}}", { "a{{b" } },
    { "FunctionNameWithArgument", "{{APP_isEmpty:{{x}}}}", { "APP_isEmpty:{{x" } },
    { "ClosingBeforeOpeningOnly", "}} {{", {} },
    { "UnclosedAfterOne", "{{a}} {{b", { "a" } },
    { "TripleBraces", "{{{a}}}", { "{a" } },
};

INSTANTIATE_TEST_SUITE_P (Cases, TemplatedTextNames, ::testing::ValuesIn (namesCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (TemplatedTextIsTemplated, NeedsBothMarkersInAnyOrder)
{
    EXPECT_FALSE (sorvane::isTemplated (""));
    EXPECT_FALSE (sorvane::isTemplated ("a.png"));
    EXPECT_FALSE (sorvane::isTemplated ("{{a"));
    EXPECT_FALSE (sorvane::isTemplated ("a}}"));
    EXPECT_TRUE (sorvane::isTemplated ("{{a}}.png"));
    // Only the presence of both markers counts, so this passes although the text holds no name.
    EXPECT_TRUE (sorvane::isTemplated ("}} {{"));
}

TEST (TemplatedTextState, TextWithoutPlaceholdersIsResolvedAndIgnoresArguments)
{
    TemplatedText t ("plain");
    EXPECT_TRUE (t.isResolved());
    EXPECT_FALSE (t.hasArgumentNames());
    EXPECT_FALSE (t.setArguments (makeTemplateArguments ({ { "plain", "x" } })));
    EXPECT_EQ (t.getText(), "plain");
    EXPECT_TRUE (TemplatedText().isResolved());
    EXPECT_TRUE (TemplatedText().isEmpty());
}

// For a template, setArguments returns true even when the same values come again, whereas setText
// returns false if the text is already the one shown, here "2" after the expansion. The arguments
// stay held, so "{{a}}!" becomes "2!" without setting them again.
TEST (TemplatedTextState, SameTextTwiceDoesNotReexpandButArgumentsAlwaysDo)
{
    TemplatedText t ("{{a}}");
    EXPECT_FALSE (t.setText ("{{a}}"));
    EXPECT_TRUE (t.setArguments (makeTemplateArguments ({ { "a", "1" } })));
    EXPECT_EQ (t.getText(), "1");
    EXPECT_TRUE (t.setArguments (makeTemplateArguments ({ { "a", "1" } })));
    EXPECT_TRUE (t.setArguments (makeTemplateArguments ({ { "a", "2" } })));
    EXPECT_EQ (t.getText(), "2");
    EXPECT_FALSE (t.setText ("2"));
    EXPECT_TRUE (t.setText ("{{a}}!"));
    EXPECT_EQ (t.getText(), "2!");
}

TEST (TemplatedTextState, ArgumentKeysDifferingOnlyInCaseAreOneKey)
{
    juce::StringPairArray map;
    map.set ("Title", "first");
    // StringPairArray ignores case by default, so this replaces the value under "Title" and keeps
    // that spelling. The placeholder match is case-sensitive and relies on the kept spelling.
    map.set ("title", "second");
    TemplatedText t ("{{Title}}");
    t.setArguments (map);
    EXPECT_EQ (map.size(), 1);
    EXPECT_EQ (t.getText(), "second");
}

TEST (TemplatedTextState, NewTextIsExpandedWithTheArgumentsHeld)
{
    TemplatedText t;
    t.setArguments (makeTemplateArguments ({ { "bpm", "120" } }));
    EXPECT_TRUE (t.setText ("{{bpm}} BPM"));
    EXPECT_EQ (t.getText(), "120 BPM");
    EXPECT_TRUE (t.isResolved());
    EXPECT_TRUE (t.isNotEmpty());
}

TEST (TemplatedTextState, FunctionIsAvailableOnlyWhileItsKeyIsHeld)
{
    TemplatedText t ("{{APP_friendlyDuration:125000}}");
    t.setArguments (makeTemplateArguments ({ { "APP_friendlyDuration:", "" } }));
    EXPECT_EQ (t.getText(), "2 mins 5 secs");
    // The new list replaces the old one, and expansion starts again from the raw text; from "2
    // mins 5 secs" the placeholder could not come back.
    t.setArguments (makeTemplateArguments ({ { "other", "" } }));
    EXPECT_EQ (t.getText(), "{{APP_friendlyDuration:125000}}");
    EXPECT_FALSE (t.isResolved());
}

//==============================================================================
struct BadInputCase
{
    const char* name;
    std::string raw;
    Pairs arguments;
    std::string expected;
};

class TemplatedTextBadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P (TemplatedTextBadInput, KeepsWhatItCannotExpand)
{
    const auto& c = GetParam();
    TemplatedText t (utf8 (c.raw));
    t.setArguments (makeTemplateArguments (c.arguments));
    EXPECT_EQ (t.getText(), utf8 (c.expected));
}

// Must stay above badInputCases, which copies it: both are initialised at run time in the order
// they are written.
const Pairs allFunctions = { { "v", "V" }, { "APP_friendlyNumber:", "" }, { "APP_isEmpty:", "" } };

// Unclosed or unknown placeholders stay as typed while valid ones around them are filled. 400
// nines exceed the largest double, about 1.8e308, so that decimal gives "~", while 5000 nines
// without a dot saturate as an integer. The last row sends its broken bytes through the same
// conversion as the input, so it does not fix how they are decoded.
const BadInputCase badInputCases[] = {
    { "UnclosedFunctionEndsThatFunction", "{{APP_isEmpty:}} {{APP_isEmpty:x", allFunctions, "true {{APP_isEmpty:x" },
    { "UnclosedPlaceholderStays", "{{v}} {{v", allFunctions, "V {{v" },
    { "ClosingOnlyBeforeOpening", "}} {{v", allFunctions, "}} {{v" },
    { "UnknownNameStays", "{{nope}} {{v}}", allFunctions, "{{nope}} V" },
    { "UnknownFunctionStays", "{{APP_friendlyWhatever:3}}", allFunctions, "{{APP_friendlyWhatever:3}}" },
    { "HugeNumber", "{{APP_friendlyNumber:" + std::string (5000, '9') + "}}", allFunctions, "2147483647" },
    { "HugeDecimal", "{{APP_friendlyNumber:" + std::string (400, '9') + ".5}}", allFunctions, "~" },
    { "InvalidUtf8AroundPlaceholder", "\xff\xfe{{v}}\xc3", allFunctions,
      utf8 ("\xff\xfe").toStdString() + "V" + utf8 ("\xc3").toStdString() },
};

INSTANTIATE_TEST_SUITE_P (Cases, TemplatedTextBadInput, ::testing::ValuesIn (badInputCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (TemplatedTextBadInput, ExpansionThatWouldExplodeIsLeftUnexpanded)
{
    std::string raw;
    for (int i = 0; i < 100; ++i)
        raw += "{{big}}";
    juce::StringPairArray arguments;
    arguments.set ("big", juce::String::repeatedString ("x", 1 << 20));
    arguments.set ("small", "s");
    TemplatedText t (utf8 (raw + "{{small}}"));
    t.setArguments (arguments);
    // Filling {{big}} would make about 100 million characters. Only that key is held back: the
    // later key small is still applied at the end of the text.
    EXPECT_TRUE (t.getText().startsWith ("{{big}}{{big}}"));
    EXPECT_TRUE (t.getText().endsWith ("{{big}}s"));
    EXPECT_FALSE (t.isResolved());
}

//==============================================================================
// A megabyte of distinct placeholders: cutting each one out of a copy, or replacing each
// function result over the whole text, would examine the text once per placeholder.
TEST (TemplatedTextCost, MegabyteOfPlaceholdersIsScannedLinearly)
{
    std::string raw;
    raw.reserve (1 << 20);
    for (int i = 0; raw.size() < (1u << 20); ++i)
        raw += "{{APP_friendlyNumber:" + std::to_string (i) + "}}{{v}}";

    const auto arguments = makeTemplateArguments (allFunctions);
    // The counter belongs to the class, not to one object, so it is reset just before the text is
    // built and read right after the expansion.
    TemplatedText::resetScanCount();
    TemplatedText t (utf8 (raw));
    t.setArguments (arguments);
    const auto scanned = TemplatedText::getScanCount();

    // One pass to collect names, one per key, one for the resolved test, for each of the
    // two updates (construction and arguments).
    const auto passes = 2 * (1 + (std::uint64_t) arguments.size() + 2);
    // Three keys make passes 2 * (1 + 3 + 2) = 12, so the bound grows with the length of the text
    // and not with the number of placeholders. The lower bound proves that the counter counts.
    EXPECT_LE (scanned, passes * raw.size());
    EXPECT_GT (scanned, raw.size());
    EXPECT_TRUE (t.isResolved());
    EXPECT_TRUE (t.getText().startsWith ("0V1V2V3V"));
    // Names come from the raw text even after the expansion, so the first still carries its
    // argument.
    const auto names = t.getArgumentNames();
    ASSERT_GE (names.size(), 4);
    EXPECT_EQ (names[0], "APP_friendlyNumber:0");
    EXPECT_EQ (names[1], "v");
    EXPECT_EQ (names[names.size() - 1], "v");
}

TEST (TemplatedTextCost, MegabyteOfUnclosedPrefixesIsScannedLinearly)
{
    std::string raw = "{{v}}";
    // No }} follows the first {{v}}, so searching for one from each opening marker would run to
    // the end every time and take quadratic time.
    while (raw.size() < (1u << 20))
        raw += "{{APP_isEmpty:{{APP_friendlyNumber:{{v";

    const auto arguments = makeTemplateArguments (allFunctions);
    TemplatedText::resetScanCount();
    TemplatedText t (utf8 (raw));
    EXPECT_TRUE (t.setArguments (arguments));

    EXPECT_LE (TemplatedText::getScanCount(), 2 * (1 + (std::uint64_t) arguments.size() + 2) * raw.size());
    EXPECT_EQ (t.getText(), utf8 ("V" + raw.substr (5)));
    EXPECT_FALSE (t.isResolved());
    EXPECT_EQ (t.getArgumentNames(), juce::StringArray ("v"));
}

//==============================================================================
TEST (TemplatedTextListTokens, SplitsOnBlanksAndKeepsQuotedStretches)
{
    TemplatedTextList plain;
    // With false, quotes are ordinary characters and the quoted pair splits at its blank. Runs of
    // blanks, tabs and line ends give no empty tokens.
    plain.addTokens ("a \t b\r\n\"c d\"", false);
    EXPECT_EQ (plain.joinTexts(), "a, b, \"c, d\"");

    TemplatedTextList quoted;
    quoted.addTokens ("a \"c d\" e\"f g\"", true);
    EXPECT_EQ (quoted.joinTexts(), "a, \"c d\", e\"f g\"");

    TemplatedTextList unclosed;
    unclosed.addTokens ("x \"y z", true);
    EXPECT_EQ (unclosed.joinTexts(), "x, \"y z");
}

TEST (TemplatedTextListArguments, ExpandsEveryItemAndReportsWhetherAnyWasATemplate)
{
    TemplatedTextList list;
    list.addTokens ("button {{state}} {{size}}-wide", false);
    EXPECT_EQ (list.getAllArgumentNames(), juce::StringArray ({ "state", "size" }));
    EXPECT_TRUE (list.setArguments (makeTemplateArguments ({ { "state", "on" }, { "size", "2" } })));
    EXPECT_EQ (list.joinTexts(), "button, on, 2-wide");
    EXPECT_TRUE (list.containsText ("on"));
    EXPECT_FALSE (list.containsText ("On"));

    TemplatedTextList plain;
    plain.addTokens ("a b", false);
    EXPECT_FALSE (plain.setArguments (makeTemplateArguments ({ { "a", "x" } })));
}

TEST (TemplatedTextListRemove, RemovesEveryMatchWithOrWithoutCase)
{
    TemplatedTextList list;
    list.addTokens ("a A b a", false);
    list.removeText ("a", false);
    EXPECT_EQ (list.joinTexts(), "A, b");
    list.removeText ("a", true);
    EXPECT_EQ (list.joinTexts(), "b");
}

TEST (TemplatedTextListEquality, ComparesTextsItemByItem)
{
    TemplatedTextList a, b, c;
    a.addTokens ("x {{y}}", false);
    b.addTokens ("x z", false);
    c.addTokens ("x", false);
    // Before expansion a shows "x {{y}}" and differs from b; once y is "z" they are equal, so the
    // expanded texts are compared and not the raw templates.
    EXPECT_NE (a, b);
    a.setArguments (makeTemplateArguments ({ { "y", "z" } }));
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);
}

} // namespace sorvane_templated_text_test
