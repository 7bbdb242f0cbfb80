#pragma once

#include "foundation/text/Scanner.h"

namespace trelm
{
/** The scanner of the typed values' text forms: punctuation, comparison and search
    operators, relative-time words and units, truth words, numbers, quoted strings
    and identifiers.

    Every value type reads its text form from a token stream over this scanner, and
    the text search reads its operators with it. Numbers: an integer literal is an
    optional "-" and digits without leading zeros; a decimal literal is an integer
    literal followed by "." and digits, by an exponent, or both ("-0.5", "1e+300",
    "2.5E-3"). A quoted string may hold any character, line breaks included.

    `instance` is one shared scanner for the thread that reads most value texts (the
    message thread); a scanner serves one reader at a time, so a reader on another
    thread builds its own.
*/
struct ValueScanner : Scanner
{
    enum Kind
    {
        end = -1,
        error = -2,
        comma = 1,
        backquote = 2,
        hash = 3,
        at = 4,
        semicolon = 5,
        equals = 6,
        openBracket = 7,
        closeBracket = 8,
        openBrace = 9,
        closeBrace = 10,
        searchEquals = 33,
        searchStartsWith = 34,
        searchContains = 35,
        searchEndsWith = 36,
        underscore = 40,
        minus = 41,
        trueWord = 54,
        falseWord = 55,
        integer = 56,
        hexadecimal = 57,
        decimal = 58,
        identifier = 59,
        quotedString = 60,
        notANumber = 61,
        infinity = 62,
    };

    ValueScanner();

    static ValueScanner& instance();

    /** True when the whole text reads as one identifier token, so it can be written
        without quotes: an ASCII letter, then ASCII letters and digits, and none of
        the table's keywords ("now", "ms", "true", ...). */
    static bool readsAsIdentifier (const juce::String& text);
};
} // namespace trelm
