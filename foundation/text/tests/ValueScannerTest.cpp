/*
 * Checks which token kinds the value scanner assigns to texts, and that value types parsing from
 * its tokens consume nothing when they refuse a text. kindsOf runs a fresh scanner over a string
 * and returns the kinds, which the tests compare with literal numbers or named constants. The
 * identifier test ties the scanner to readsAsIdentifier, since the two must agree on which words
 * can stand without quotes.
 */
#include "foundation/text/TextSource.h"
#include "foundation/text/TokenStream.h"
#include "foundation/text/ValueScanner.h"
#include "foundation/trelm/BuiltinTypes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace trelm;

namespace
{
// Scanning stops at the first negative kind, which is -1 for the end or -2 for an error, and that
// kind stays in the result. The limit of 20 tokens ends the loop if neither arrives.
std::vector<int> kindsOf (const juce::String& text)
{
    ValueScanner scanner;
    StringTextSource source (text);
    std::vector<int> kinds;
    for (int i = 0; i < 20; ++i)
    {
        juce::String token;
        kinds.push_back (scanner.next (source, token));
        if (kinds.back() < 0)
            break;
    }
    return kinds;
}
} // namespace

TEST (ValueScanner, ReadsTheTableKinds)
{
    struct Case
    {
        juce::String text;
        std::vector<int> kinds;
    };
    // The numbers are written out, so renumbering the kinds fails here. The longest match wins:
    // "nowhere" is an identifier (59), not "now" (44) with a rest. A sign belongs to the number
    // only when it touches it, so "-5" is one integer while "- 5" is a minus and an integer.
    // "-inf" stays two tokens, and readers of reals have to join them.
    const Case cases[] = {
        { "now", { 44, -1 } },
        { "n", { 42, -1 } },
        { "ms", { 53, -1 } },
        { "m", { 51, -1 } },
        { "M", { 47, -1 } },
        { "year", { 46, -1 } },
        { "nowhere", { 59, -1 } },
        { "-5", { 56, -1 } },
        { "- 5", { 41, 56, -1 } },
        { "0x1f", { 57, -1 } },
        { "3.25", { 58, -1 } },
        { "0.05", { 58, -1 } },
        { "true", { 54, -1 } },
        { "\"a \\\" b\"", { 60, -1 } },
        { "&", { -2 } },
        { "", { -1 } },
        { "true\r\n", { 54, -2 } },
        { "@[ @{ #{ #[ %{ %[", { 15, 17, 19, 21, 23, 25, -1 } },
        { "*= *^ */ *$ _", { 33, 34, 35, 36, 40, -1 } },
        { "nan inf -inf", { 61, 62, 41, 62, -1 } },
        { "2 ms", { 56, 53, -1 } },
        { "1 ex", { 56, 59, -1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.kinds, kindsOf (c.text));
    }
}

// An exponent makes a decimal even without a point, as in "1e-07", and "5." needs no digit after
// its point. The sign is part of the token.
TEST (ValueScanner, ReadsNegativeDecimalsAndExponentsAsOneToken)
{
    for (const char* text : { "-0.5", "-0.0", "1e+300", "1e-07", "2.5E-3", "-12.5e4", "5." })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ ((std::vector<int> { ValueScanner::decimal, -1 }), kindsOf (text));
    }
}

TEST (ValueScanner, QuotedStringsHoldAnyCharacter)
{
    const auto text = juce::String (juce::CharPointer_UTF8 ("\"\xe6\x97\xa5\xe6\x9c\xac \xd0\x96 \xf0\x9f\x8e\xb5\nx\""));
    EXPECT_EQ ((std::vector<int> { ValueScanner::quotedString, -1 }), kindsOf (text));
}

// Each text is checked both by the predicate and by a real scan. "n1" and "truer" pass although
// they begin with reserved words; "a_b" fails because the underscore is a token of its own.
TEST (ValueScanner, IdentifierTextsAreThoseThatScanAsOneIdentifier)
{
    for (const char* text : { "abc", "x1", "Kick2", "nowhere", "truer", "n1" })
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (ValueScanner::readsAsIdentifier (text));
        EXPECT_EQ ((std::vector<int> { ValueScanner::identifier, -1 }), kindsOf (text));
    }
    for (const char* text : { "", "now", "n", "Y", "hours", "true", "nan", "inf", "1a", "a b", "a_b", "a-b" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (ValueScanner::readsAsIdentifier (text));
        EXPECT_NE ((std::vector<int> { ValueScanner::identifier, -1 }), kindsOf (text));
    }
}

// A type must peek at what it needs before it takes a token. For "# x" the hash fits but no
// integer follows, so even the hash has to remain; for "- 5" the double type looks past the minus
// for an infinity and then leaves both tokens.
TEST (ValueScanner, FailedReadsLeaveTheStreamWhereItWas)
{
    struct Case
    {
        const Type* type;
        const char* text;
        int firstKind;
    };
    const Case cases[] = {
        { &IndexType::instance(), "# x", ValueScanner::hash },
        { &IdType::instance(), "@ -", ValueScanner::at },
        { &DoubleType::instance(), "- 5", ValueScanner::minus },
        { &Int32Type::instance(), "2.5", ValueScanner::decimal },
        { &BoolType::instance(), "x", ValueScanner::identifier },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ValueScanner scanner;
        StringTextSource source (c.text);
        TokenStream tokens (source, scanner);
        ValuePayload payload;
        EXPECT_FALSE (c.type->parse (payload, tokens));
        EXPECT_EQ (c.firstKind, tokens.peek());
    }
}

// Repeated calls must give the same object, not merely an equal one, hence the comparison of
// addresses.
TEST (ValueScanner, OneSharedInstance)
{
    EXPECT_EQ (&ValueScanner::instance(), &ValueScanner::instance());
    juce::String token;
    StringTextSource source ("false");
    EXPECT_EQ (ValueScanner::falseWord, ValueScanner::instance().next (source, token));
}
