/*
 * Converts media ids between their text form and a MediaIdText value. Parsing splits the text into
 * two tokens, lets the first choose the kind, reads the second with strict number readers and
 * builds the result through the forRow, forPosition and forPath factories; toText goes the other
 * way. Positions are 1-based in text and 0-based in the value, and the shift happens only in
 * parsePosition and toText. No state is shared between calls.
 */
#include "engine/pads/MediaIdText.h"

#include <limits>

namespace quelbrane_engine
{
namespace
{
juce::String mediaIdUnquoted (const juce::String& token)
{
    // The tokeniser leaves the quotes on a token. The length test keeps a lone quote character
    // from counting as both the opening and the closing one.
    return token.length() >= 2 && token.startsWithChar ('"') && token.endsWithChar ('"') ? token.substring (1, token.length() - 1) : token;
}

/** A decimal of digits only, within 1 .. limit. */
bool mediaIdParseDecimal (const juce::String& text, std::int64_t limit, std::int64_t& value)
{
    if (text.isEmpty())
        return false;
    std::int64_t result = 0;
    for (auto c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::int64_t> (c - '0');
        // Tests before multiplying, so the 64-bit sum cannot overflow. With limit 65535 and 6553
        // read so far, a next digit 5 passes (65530 / 10 = 6553) and a 6 is refused (65529 / 10 =
        // 6552).
        if (result > (limit - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    // Refuses "0" and "000"; leading zeros before another digit pass, so "007" gives 7.
    if (result < 1)
        return false;
    value = result;
    return true;
}
} // namespace

bool MediaIdText::parseRowId (const juce::String& text, std::int64_t& id)
{
    return mediaIdParseDecimal (text, std::numeric_limits<std::int64_t>::max(), id);
}

bool MediaIdText::parsePosition (const juce::String& text, int& c, int& r)
{
    const int separator = text.indexOfChar ('L');
    // Covers both a missing "L" (-1) and an empty column (0); an empty row fails in the number
    // reader. "3L5" gives column 2 and row 4, and on failure c and r keep their values.
    if (separator <= 0)
        return false;
    std::int64_t column1 = 0;
    std::int64_t row1 = 0;
    if (! mediaIdParseDecimal (text.substring (0, separator), maxPosition, column1)
        || ! mediaIdParseDecimal (text.substring (separator + 1), maxPosition, row1))
        return false;
    c = static_cast<int> (column1 - 1);
    r = static_cast<int> (row1 - 1);
    return true;
}

MediaIdText MediaIdText::parse (const juce::String& text)
{
    MediaIdText result;
    if (text.isEmpty())
    {
        result.kind = Kind::empty;
        return result;
    }
    juce::StringArray tokens;
    tokens.addTokens (text, "|", "\"");
    // With false, tokens of spaces stay and count, while "samplePads||42" still reads as two
    // tokens.
    tokens.removeEmptyStrings (false);
    if (tokens.size() != 2)
        return result;
    const auto first = mediaIdUnquoted (tokens[0]);
    const auto second = mediaIdUnquoted (tokens[1]);
    if (first == "duplicate" || first == "move")
    {
        int c = -1;
        int r = -1;
        if (parsePosition (second, c, r))
            result = forPosition (first == "duplicate" ? Kind::duplicate : Kind::move, c, r);
    }
    else if (first == "filesystem")
    {
        if (second.isNotEmpty())
            result = forPath (second);
    }
    else if (first == tracksTable || first == padsTable)
    {
        std::int64_t id = -1;
        if (parseRowId (second, id))
            result = forRow (first, id);
    }
    return result;
}

MediaIdText MediaIdText::forRow (const juce::String& tableName, std::int64_t id)
{
    MediaIdText result;
    result.kind = Kind::row;
    result.table = tableName;
    result.rowId = id;
    return result;
}

MediaIdText MediaIdText::forPosition (Kind positionKind, int c, int r)
{
    MediaIdText result;
    result.kind = positionKind;
    result.column = c;
    result.row = r;
    return result;
}

MediaIdText MediaIdText::forPath (const juce::String& filePath)
{
    MediaIdText result;
    result.kind = Kind::filesystem;
    result.path = filePath;
    return result;
}

juce::String MediaIdText::toText() const
{
    const auto position = [this] { return juce::String (column + 1) + "L" + juce::String (row + 1); };
    switch (kind)
    {
        case Kind::row: return table + "|" + juce::String (static_cast<juce::int64> (rowId));
        case Kind::duplicate: return "duplicate|" + position();
        case Kind::move: return "move|" + position();
        case Kind::filesystem: return "filesystem|" + (path.containsChar ('|') ? path.quoted() : path);
        case Kind::empty:
        case Kind::invalid: break;
    }
    return {};
}
} // namespace quelbrane_engine
