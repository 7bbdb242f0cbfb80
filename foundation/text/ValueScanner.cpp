#include "foundation/text/ValueScanner.h"

#include <mutex>

namespace trelm
{
namespace
{
struct Keyword
{
    int kind;
    const char* text;
};

// The operators and words in the order they enter the table; the order sets which
// rule wins on equal texts.
constexpr Keyword keywords[] = {
    { 1, "," },     { 2, "`" },     { 3, "#" },     { 4, "@" },    { 5, ";" },     { 6, "=" },
    { 7, "[" },     { 8, "]" },     { 9, "{" },     { 10, "}" },   { 11, ".[" },   { 12, ".]" },
    { 13, ".{" },   { 14, ".}" },   { 15, "@[" },   { 16, "@]" },  { 17, "@{" },   { 18, "@}" },
    { 21, "#[" },   { 22, "#]" },   { 19, "#{" },   { 20, "#}" },  { 25, "%[" },   { 26, "%]" },
    { 23, "%{" },   { 24, "%}" },   { 27, "!=" },   { 28, "==" },  { 29, ">" },    { 30, ">=" },
    { 31, "<" },    { 32, "<=" },   { 33, "*=" },   { 34, "*^" },  { 35, "*/" },   { 36, "*$" },
    { 37, "**" },   { 38, "*." },   { 39, "*~" },   { 40, "_" },   { 41, "-" },    { 42, "n" },
    { 43, "past" }, { 44, "now" },  { 45, "next" },
};

struct TimeUnit
{
    int kind;
    const char* abbreviation;
    const char* plural;
    const char* singular;
};

constexpr TimeUnit timeUnits[] = {
    { 46, "Y", "years", "year" },     { 47, "M", "months", "month" },
    { 48, "W", "weeks", "week" },     { 49, "D", "days", "day" },
    { 50, "h", "hours", "hour" },     { 51, "m", "minutes", "minute" },
    { 52, "s", "seconds", "second" }, { 53, "ms", "milliseconds", "millisecond" },
};

// Words after the time units: truth values, then the non-numbers a real can hold,
// so that every double written as text reads back.
constexpr Keyword valueWords[] = {
    { ValueScanner::trueWord, "true" },
    { ValueScanner::falseWord, "false" },
    { ValueScanner::notANumber, "nan" },
    { ValueScanner::infinity, "inf" },
};

rules::RulePtr exponent()
{
    return rules::concatenation (rules::anyOf ("eE"),
                                 rules::concatenation (rules::optional (rules::anyOf ("+-")),
                                                       rules::concatenation (rules::digit(), rules::repetition (rules::digit()))));
}

// Unlike a plain integer literal the mantissa may be "-0", so "-0.5" is one token;
// an exponent may follow the fraction or stand in for it.
rules::RulePtr decimalNumber()
{
    auto mantissa = rules::concatenation (rules::optional (rules::symbol ('-')), rules::natural());
    auto fraction = rules::concatenation (rules::symbol ('.'), rules::repetition (rules::digit()));
    auto tail = rules::alternation (rules::concatenation (std::move (fraction), rules::optional (exponent())), exponent());
    return rules::concatenation (std::move (mantissa), std::move (tail));
}

// Text values keep their line breaks, so a quoted string may span lines.
rules::RulePtr quotedText()
{
    const unsigned int quote = '"', escape = '\\';
    auto plain = rules::anyCharacterExcept ({ quote, escape });
    auto escaped = rules::concatenation (rules::symbol (escape), rules::anyOf ("\"\\"));
    return rules::concatenation (rules::symbol (quote),
                                 rules::concatenation (rules::repetition (rules::alternation (std::move (plain), std::move (escaped))),
                                                       rules::symbol (quote)));
}

bool isAsciiLetter (juce::juce_wchar c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }
} // namespace

ValueScanner::ValueScanner() : Scanner (end, error)
{
    addWhitespace (" \t\n");

    for (const auto& keyword : keywords)
        addKeyword (keyword.kind, keyword.text);

    for (const auto& unit : timeUnits)
        addKeywords (unit.kind, juce::StringArray (unit.abbreviation, unit.plural, unit.singular));

    for (const auto& word : valueWords)
        addKeyword (word.kind, word.text);

    addInteger (integer);
    addHexadecimal (hexadecimal);
    getAutomaton().addRule (decimal, decimalNumber());
    getAutomaton().addSecondaryRule (quotedString, quotedText());
    addIdentifier (identifier);
}

ValueScanner& ValueScanner::instance()
{
    static ValueScanner scanner;
    return scanner;
}

bool ValueScanner::readsAsIdentifier (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (! isAsciiLetter (*p))
        return false;
    for (++p; ! p.isEmpty(); ++p)
        if (! isAsciiLetter (*p) && ! isAsciiDigit (*p))
            return false;

    // A keyword of the same text wins over the identifier.
    const auto matches = [&text] (const char* word) { return text == word; };
    for (const auto& keyword : keywords)
        if (matches (keyword.text))
            return false;
    for (const auto& unit : timeUnits)
        if (matches (unit.abbreviation) || matches (unit.plural) || matches (unit.singular))
            return false;
    for (const auto& word : valueWords)
        if (matches (word.text))
            return false;
    return true;
}
} // namespace trelm
