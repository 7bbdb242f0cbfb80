/*
 * Writes a search as text, reads it back from tokens, and tests candidates against it. Writing and
 * parsing share one operator table and one pair of flag constants, so a new operator or flag must
 * be set there for both directions. Parsing first peeks over the operator, the flags and the start
 * of the string, and only then consumes tokens and leaves the string itself to the string type.
 * Matching works on copies and does not change the search.
 */
#include "foundation/text/TextSearch.h"

#include "foundation/text/TokenStream.h"
#include "foundation/text/ValueScanner.h"
#include "foundation/text/ValueText.h"
#include "foundation/trelm/CustomTypes.h"
#include "foundation/text/TextHelpers.h"

namespace trelm
{
namespace
{
struct Operator
{
    int matchKind;
    int tokenKind;
    const char* text;
};

constexpr Operator operators[] = {
    { TextSearch::equals, ValueScanner::searchEquals, "*=" },
    { TextSearch::startsWith, ValueScanner::searchStartsWith, "*^" },
    { TextSearch::contains, ValueScanner::searchContains, "*/" },
    { TextSearch::endsWith, ValueScanner::searchEndsWith, "*$" },
};

// One mapping for both directions, in the order the flags are written.
constexpr int whiteSpaceFlagKind = ValueScanner::underscore;
constexpr const char* whiteSpaceFlagText = "_";
constexpr int caseFlagKind = ValueScanner::minus;
constexpr const char* caseFlagText = "-";

// The string type's form can begin with a bare identifier or a quoted string; parse accepts
// nothing else after the flags.
bool isStringStart (int kind) noexcept
{
    return kind == ValueScanner::identifier || kind == ValueScanner::quotedString;
}
} // namespace

TextSearch::TextSearch (const juce::String& searchText, int kind, bool isCaseSensitive, bool isWhiteSpaceSensitive)
    : caseSensitive (isCaseSensitive), whiteSpaceSensitive (isWhiteSpaceSensitive), matchKind (kind), text (searchText)
{
}

juce::String TextSearch::toText() const
{
    juce::String result;
    // A search without a match kind finds no entry and writes no operator.
    for (const auto& op : operators)
        if (op.matchKind == matchKind)
            result << op.text;

    if (whiteSpaceSensitive)
        result << whiteSpaceFlagText;
    if (caseSensitive)
        result << caseFlagText;
    return result + toValueText (text);
}

bool TextSearch::parse (TokenStream& tokens)
{
    const Operator* found = nullptr;
    for (const auto& op : operators)
        if (tokens.peek (1) == op.tokenKind)
            found = &op;
    if (found == nullptr)
        return false;

    // Look at the whole form before taking any token, so a bad search leaves the
    // stream for another reading.
    int position = 2;
    // The flags are optional but their order is fixed: after a minus, an underscore is no longer
    // looked for and fails the string test below.
    const bool isWhiteSpaceSensitive = tokens.peek (position) == whiteSpaceFlagKind;
    if (isWhiteSpaceSensitive)
        ++position;
    const bool isCaseSensitive = tokens.peek (position) == caseFlagKind;
    if (isCaseSensitive)
        ++position;
    if (! isStringStart (tokens.peek (position)))
        return false;

    juce::String skipped;
    // Takes the operator and the flags, leaving the string as the next token. For *=_-"a" the
    // position has reached 4, so three tokens are skipped.
    for (int i = 1; i < position; ++i)
        tokens.next (skipped);

    ValuePayload payload;
    // The string type parses into a payload, so a temporary string is set up here; destroyPayload
    // runs below whether or not the read succeeded.
    payload.setPointer (new juce::String());
    const bool read = StringType::instance().parse (payload, tokens);
    if (read)
    {
        // The members are set only after a successful read, so a failure leaves the previous
        // search intact.
        matchKind = found->matchKind;
        whiteSpaceSensitive = isWhiteSpaceSensitive;
        caseSensitive = isCaseSensitive;
        text = *StringType::get (payload);
    }
    StringType::instance().destroyPayload (payload);
    return read;
}

bool matches (const TextSearch& search, const juce::String& candidate)
{
    auto pattern = search.text;
    auto subject = candidate;
    if (! search.whiteSpaceSensitive)
    {
        // Both sides are collapsed, so "a  b" equals "a b". Runs at the ends shrink to one space
        // but remain, so " a" does not equal "a".
        pattern = kelt::collapseWhiteSpace (pattern);
        subject = kelt::collapseWhiteSpace (subject);
    }

    // Tested before the match kind, so an empty pattern matches any candidate, even for equals or
    // none.
    if (pattern.isEmpty())
        return true;

    const bool exact = search.caseSensitive;
    switch (search.matchKind)
    {
        case TextSearch::equals: return exact ? subject == pattern : subject.equalsIgnoreCase (pattern);
        case TextSearch::startsWith: return exact ? subject.startsWith (pattern) : subject.startsWithIgnoreCase (pattern);
        case TextSearch::contains: return exact ? subject.contains (pattern) : subject.containsIgnoreCase (pattern);
        case TextSearch::endsWith: return exact ? subject.endsWith (pattern) : subject.endsWithIgnoreCase (pattern);
        default: return false;
    }
}
} // namespace trelm
