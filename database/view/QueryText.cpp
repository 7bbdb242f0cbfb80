/*
 * Turns the query text a skin writes into SQL that is put together afresh rather than passed on.
 * `tokenize` cuts the text into words, numbers, quoted texts and symbols and fails on anything
 * else; `ConditionParser` then walks a range of those tokens, writing keywords, symbols and known
 * column names into its output and a `?` with a bound value for each literal. `columnReference`,
 * `condition` and `joins` each run the tokenizer first and hand back either the rebuilt text or
 * nothing with `problem` filled in. The order of the arguments must match the order of the `?`
 * marks, so both are appended in the same left-to-right pass.
 */
#include "database/view/QueryText.h"

#include "database/core/SqlStatement.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace samples
{
namespace query_text
{
// A piece of the input with its quoting already undone: a word has lost its double quotes, a text
// its single quotes and doubled ones, and a number has no sign. The kind is therefore the only
// thing that tells the text 'or' from the keyword OR.
struct Token
{
    enum Kind
    {
        word,
        number,
        text,
        symbol
    };
    Kind kind;
    juce::String value;
};

// ASCII letters only, so an accented letter is refused outside a quoted text. The end of the
// string reads as character 0, which none of these tests accept, so loops built on them stop there
// without a check of their own.
bool isNameStart (juce::juce_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar (juce::juce_wchar c) { return isNameStart (c) || (c >= '0' && c <= '9'); }
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// True when the digits read as a number without loss: an integer that fits 64 bits, a
// real that stays finite. Anything larger would be bound as another value.
bool numberFits (const juce::String& digits)
{
    if (digits.containsChar ('.'))
        return std::isfinite (digits.getDoubleValue());
    // Leading zeros would spoil the length comparison: 007 becomes 7, and 0 becomes empty, which
    // is shorter than the limit and passes.
    const auto significant = digits.trimCharactersAtStart ("0");
    const juce::String largest ("9223372036854775807");
    // Digit strings of equal length sort as text the way they do as numbers, so nothing is
    // converted before it is known to fit. The sign is not seen here: 9223372036854775808 is
    // refused even after a minus, and so negating an accepted value cannot overflow.
    return significant.length() < largest.length()
           || (significant.length() == largest.length() && significant.compare (largest) <= 0);
}

// Words are identifiers with at most one dot ("table.column"); a double-quoted name reads
// as the bare name when it is a plain identifier. Everything outside the grammar fails.
// Each character is looked at once and each token copied once, so a long text costs time
// in proportion to its length.
bool tokenize (const juce::String& input, std::vector<Token>& tokens, juce::String& problem)
{
    auto p = input.getCharPointer();
    while (! p.isEmpty())
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isWhitespace (c))
        {
            ++p;
            continue;
        }
        if (isNameStart (c) || c == '"')
        {
            juce::String word;
            // Runs a second time only when a dot follows the first part, so `"t".name` gives the
            // word t.name. In a.b.c the second dot is left over and fails as an unsupported
            // character.
            for (int part = 0; part < 2; ++part)
            {
                if (*p == '"')
                {
                    const auto start = ++p;
                    while (! p.isEmpty() && *p != '"')
                        ++p;
                    const juce::String quoted (start, p);
                    if (p.isEmpty() || ! isSqlIdentifier (quoted))
                    {
                        problem = "unsupported quoted name";
                        return false;
                    }
                    ++p;
                    word += quoted;
                }
                else if (isNameStart (*p))
                {
                    const auto start = p;
                    while (isNameChar (*p))
                        ++p;
                    word += juce::String (start, p);
                }
                else
                {
                    problem = "unsupported name \"" + word + "\"";
                    return false;
                }
                if (part == 0 && *p == '.')
                {
                    word += ".";
                    ++p;
                    continue;
                }
                break;
            }
            tokens.push_back ({ Token::word, word });
            continue;
        }
        if (isDigit (c))
        {
            const auto start = p;
            while (isDigit (*p) || *p == '.')
                ++p;
            const juce::String digits (start, p);
            // Refuses 1.2.3 (first and last dot differ), 5. (nothing after the dot) and 12ab or
            // 1e5 (a letter directly after the digits), which would otherwise split into two
            // tokens.
            if (digits.indexOfChar ('.') != digits.lastIndexOfChar ('.') || digits.endsWithChar ('.') || isNameStart (*p)
                || ! numberFits (digits))
            {
                problem = "unsupported number " + digits;
                return false;
            }
            tokens.push_back ({ Token::number, digits });
            continue;
        }
        if (c == '\'')
        {
            // A doubled quote stands for one quote; the pieces between are copied whole.
            juce::MemoryOutputStream value;
            for (++p;;)
            {
                const auto start = p;
                while (! p.isEmpty() && *p != '\'')
                    ++p;
                if (p.isEmpty())
                {
                    problem = "unterminated text";
                    return false;
                }
                value.write (start.getAddress(), static_cast<size_t> (p.getAddress() - start.getAddress()));
                ++p;
                // A quote right after the closing one means the text goes on: 'it''s' copies it,
                // adds one quote, then copies s. For '' the first piece is empty and the loop ends
                // with an empty text.
                if (*p != '\'')
                    break;
                value.writeByte ('\'');
                ++p;
            }
            tokens.push_back ({ Token::text, value.toUTF8() });
            continue;
        }
        // Longer symbols stand before their own beginnings, since the first match wins; with <
        // first, <= would be read as two tokens.
        static const char* const symbols[] = { "<=", ">=", "<>", "!=", "==", "=", "<", ">", "(", ")", ",", "-" };
        bool matched = false;
        for (const auto* symbol : symbols)
        {
            const auto length = static_cast<int> (std::strlen (symbol));
            if (p.compareUpTo (juce::CharPointer_ASCII (symbol), length) == 0)
            {
                tokens.push_back ({ Token::symbol, symbol });
                p += length;
                matched = true;
                break;
            }
        }
        // Semicolons, stars and question marks end here. Refusing ? matters to the callers: each
        // one in the rebuilt SQL then comes from the parser and has its argument.
        if (! matched)
        {
            problem = "unsupported character '" + juce::String::charToString (c) + "'";
            return false;
        }
    }
    return true;
}

// Ignores case, and looks at words only, so a quoted text that spells a keyword stays a value.
bool isKeyword (const Token& token, const char* keyword)
{
    return token.kind == Token::word && token.value.equalsIgnoreCase (keyword);
}

bool isSymbol (const Token& token, const char* symbol)
{
    return token.kind == Token::symbol && token.value == symbol;
}

juce::var numberValue (const juce::String& digits, bool negative)
{
    if (digits.containsChar ('.'))
        return negative ? -digits.getDoubleValue() : digits.getDoubleValue();
    const auto value = digits.getLargeIntValue();
    return juce::var (static_cast<juce::int64> (negative ? -value : value));
}

/** Recursive descent over one token range, writing the rebuilt text as it goes. */
class ConditionParser
{
public:
    // Keeps a reference to the tokens, which must outlive the parser, and reads from `first` up to
    // but not including `end`. The pieces and arguments are not reset, so a parser serves one
    // `parseWhole` call.
    ConditionParser (const std::vector<Token>& tokensToRead, size_t first, size_t end,
                     std::function<bool (const juce::String&)> columnCheck)
        : tokens (tokensToRead), position (first), limit (end), isColumn (std::move (columnCheck))
    {
    }

    // Leaves `out` untouched on failure. An empty range fails too, as a predicate needs at least
    // one operand, so callers must leave out empty conditions themselves.
    bool parseWhole (CheckedSql& out, juce::String& problem)
    {
        if (! expression())
        {
            problem = error.isNotEmpty() ? error : "unsupported condition";
            return false;
        }
        // The grammar stops at the first token it cannot use, and leftovers are an error: for a =
        // 1 b the comparison is read and b is reported as unexpected.
        if (position != limit)
        {
            problem = "unexpected \"" + tokens[position].value + "\"";
            return false;
        }
        out.sql = pieces.joinIntoString (" ");
        out.arguments = arguments;
        return true;
    }

private:
    bool atEnd() const { return position >= limit; }
    const Token& current() const { return tokens[position]; }

    // OR binds loosest, then AND, then NOT, each level calling the next. No tree is built: the
    // pieces keep the order of the input, so a = 1 OR b = 2 AND c = 3 becomes a = ? OR b = ? AND c
    // = ? and SQLite does the grouping.
    bool expression()
    {
        if (! conjunction())
            return false;
        while (! atEnd() && isKeyword (current(), "OR"))
        {
            pieces.add ("OR");
            ++position;
            if (! conjunction())
                return false;
        }
        return true;
    }

    bool conjunction()
    {
        if (! negation())
            return false;
        while (! atEnd() && isKeyword (current(), "AND"))
        {
            pieces.add ("AND");
            ++position;
            if (! negation())
                return false;
        }
        return true;
    }

    bool negation()
    {
        if (! atEnd() && isKeyword (current(), "NOT"))
        {
            pieces.add ("NOT");
            ++position;
            return nested ([this] { return negation(); });
        }
        return predicate();
    }

    // Each NOT and each parenthesis goes one call deeper: a bound keeps a long text of
    // them from running the stack out.
    template <typename Parse>
    bool nested (Parse&& parse)
    {
        // Counts the levels open at this moment, not the parentheses in total: (a) AND (b) never
        // goes past 1, while NOT (a) reaches 2.
        if (depth >= QueryTextChecker::maxNesting)
        {
            error = "condition nested too deeply";
            return false;
        }
        ++depth;
        const bool parsed = parse();
        --depth;
        return parsed;
    }

    // One parenthesised expression, or an operand with at most one comparison, IS, LIKE or IN
    // after it. A lone operand is enough, so a column can serve as a condition by itself. Whatever
    // follows is left for the caller, which is how AND and OR get back to their loops.
    bool predicate()
    {
        if (atEnd())
            return false;
        if (isSymbol (current(), "("))
        {
            pieces.add ("(");
            ++position;
            if (! nested ([this] { return expression(); }) || atEnd() || ! isSymbol (current(), ")"))
                return false;
            pieces.add (")");
            ++position;
            return true;
        }
        if (! operand())
            return false;
        if (atEnd())
            return true;

        static const char* const comparisons[] = { "=", "==", "!=", "<>", "<", "<=", ">", ">=" };
        for (const auto* comparison : comparisons)
        {
            if (isSymbol (current(), comparison))
            {
                pieces.add (comparison);
                ++position;
                return operand();
            }
        }
        if (isKeyword (current(), "IS"))
        {
            pieces.add ("IS");
            ++position;
            if (! atEnd() && isKeyword (current(), "NOT"))
            {
                pieces.add ("NOT");
                ++position;
            }
            if (atEnd() || ! isKeyword (current(), "NULL"))
                return false;
            pieces.add ("NULL");
            ++position;
            return true;
        }
        // Looks one token ahead before taking NOT, and stays inside `limit` because in a join the
        // tokens after it belong to the next clause. A NOT followed by anything else is not
        // consumed and ends up as an unexpected token.
        if (isKeyword (current(), "NOT") && position + 1 < limit
            && (isKeyword (tokens[position + 1], "LIKE") || isKeyword (tokens[position + 1], "IN")))
        {
            pieces.add ("NOT");
            ++position;
        }
        if (! atEnd() && isKeyword (current(), "LIKE"))
        {
            pieces.add ("LIKE");
            ++position;
            return operand();
        }
        if (! atEnd() && isKeyword (current(), "IN"))
        {
            pieces.add ("IN");
            ++position;
            if (atEnd() || ! isSymbol (current(), "("))
                return false;
            pieces.add ("(");
            ++position;
            // Reads an operand first on each pass, so an empty list and a comma before the closing
            // parenthesis both fail. IN (1, 2) becomes IN ( ? , ? ) with two arguments.
            for (;;)
            {
                if (! operand())
                    return false;
                if (atEnd())
                    return false;
                if (isSymbol (current(), ","))
                {
                    pieces.add (",");
                    ++position;
                    continue;
                }
                if (! isSymbol (current(), ")"))
                    return false;
                pieces.add (")");
                ++position;
                return true;
            }
        }
        return true;
    }

    bool operand()
    {
        if (atEnd())
            return false;
        const auto& token = current();
        bool negative = false;
        // A minus is accepted only directly before a number and is folded into the bound value: -5
        // gives ? with the argument -5. The sign itself is never written, so no minus reaches the
        // SQL.
        if (isSymbol (token, "-"))
        {
            if (position + 1 >= limit || tokens[position + 1].kind != Token::number)
                return false;
            negative = true;
            ++position;
        }
        const auto& value = current();
        switch (value.kind)
        {
            case Token::number:
                pieces.add ("?");
                arguments.add (numberValue (value.value, negative));
                break;
            case Token::text:
                pieces.add ("?");
                arguments.add (value.value);
                break;
            case Token::word:
                if (value.value.equalsIgnoreCase ("NULL"))
                {
                    pieces.add ("NULL");
                    break;
                }
                // Names cannot be bound as values, so this check is what allows one into the SQL
                // text. The keywords not handled above fail here as well, unless a column has that
                // name.
                if (! isColumn (value.value))
                {
                    error = "unknown column \"" + value.value + "\"";
                    return false;
                }
                pieces.add (value.value);
                break;
            case Token::symbol:
                return false;
        }
        ++position;
        return true;
    }

    const std::vector<Token>& tokens;
    // The next token to read and the end of the range, which may lie before the end of `tokens`.
    size_t position, limit;
    std::function<bool (const juce::String&)> isColumn;
    // The rebuilt text, one entry per token written, joined with spaces at the end.
    juce::StringArray pieces;
    juce::Array<juce::var> arguments;
    juce::String error;
    int depth = 0;
};

// The words that end an ON condition. OUTER is not among them since it is read only after LEFT.
bool isJoinStart (const std::vector<Token>& tokens, size_t i)
{
    const auto& t = tokens[i];
    return isKeyword (t, "JOIN") || isKeyword (t, "LEFT") || isKeyword (t, "INNER") || isKeyword (t, "CROSS");
}
} // namespace query_text

using query_text::Token;

QueryTextChecker::QueryTextChecker (juce::String main, const QuerySchema& tables)
    : mainTable (std::move (main)), schema (tables)
{
}

// Finds names without checking them: the result can hold words that are no tables, so a caller
// must check each before using it. LEFT JOIN a ON x = y JOIN "b" gives a and b; a table joined
// twice is listed once.
juce::StringArray QueryTextChecker::joinedTables (const juce::String& joinText)
{
    // As a skin writes them: the word after each JOIN, double-quoted names kept whole.
    juce::StringArray tokens, tables;
    tokens.addTokens (joinText, " \t\r\n", "\"");
    tokens.removeEmptyStrings();
    for (int i = 1; i < tokens.size(); ++i)
        if (tokens[i - 1].equalsIgnoreCase ("JOIN"))
            tables.addIfNotAlreadyThere (tokens[i].unquoted());
    return tables;
}

// With a dot, the named table must have the column; without one, it is enough that some table of
// the schema has it.
bool QueryTextChecker::isColumn (const juce::String& reference) const
{
    const auto dot = reference.indexOfChar ('.');
    if (dot >= 0)
    {
        const auto found = schema.find (reference.substring (0, dot));
        return found != schema.end() && found->second.contains (reference.substring (dot + 1));
    }
    for (const auto& [table, columns] : schema)
        if (columns.contains (reference))
            return true;
    return false;
}

std::optional<CheckedSql> QueryTextChecker::columnReference (const juce::String& text, juce::String& problem) const
{
    std::vector<Token> tokens;
    if (! query_text::tokenize (text, tokens, problem))
        return std::nullopt;
    // Exactly one word may be there, so name DESC is refused as two tokens. The token is returned
    // rather than the text, which drops quotes and surrounding spaces.
    if (tokens.size() != 1 || tokens[0].kind != Token::word || ! isColumn (tokens[0].value))
    {
        problem = "unknown column \"" + text + "\"";
        return std::nullopt;
    }
    return CheckedSql { tokens[0].value, {} };
}

std::optional<CheckedSql> QueryTextChecker::condition (const juce::String& text, juce::String& problem) const
{
    std::vector<Token> tokens;
    if (! query_text::tokenize (text, tokens, problem))
        return std::nullopt;
    CheckedSql out;
    query_text::ConditionParser parser (tokens, 0, tokens.size(), [this] (const juce::String& c) { return isColumn (c); });
    if (! parser.parseWhole (out, problem))
        return std::nullopt;
    return out;
}

// Each round of the loop reads one whole join clause and must leave `i` at the start of the next
// or at the end. Empty text passes and gives empty SQL.
std::optional<CheckedSql> QueryTextChecker::joins (const juce::String& text, juce::String& problem) const
{
    std::vector<Token> tokens;
    if (! query_text::tokenize (text, tokens, problem))
        return std::nullopt;

    CheckedSql out;
    juce::StringArray pieces;
    size_t i = 0;
    while (i < tokens.size())
    {
        if (isKeyword (tokens[i], "LEFT"))
        {
            pieces.add ("LEFT");
            ++i;
            if (i < tokens.size() && isKeyword (tokens[i], "OUTER"))
            {
                pieces.add ("OUTER");
                ++i;
            }
        }
        else if (isKeyword (tokens[i], "INNER") || isKeyword (tokens[i], "CROSS"))
        {
            pieces.add (tokens[i].value.toUpperCase());
            ++i;
        }
        // Also catches whatever follows a finished clause, such as the AS of an alias, since each
        // round has to begin with a join.
        if (i >= tokens.size() || ! isKeyword (tokens[i], "JOIN"))
        {
            problem = "a join must be [LEFT [OUTER] | INNER | CROSS] JOIN table [ON condition]";
            return std::nullopt;
        }
        pieces.add ("JOIN");
        ++i;
        // The main table cannot be joined to itself: the grammar has no aliases, so the columns of
        // the two copies could not be told apart.
        if (i >= tokens.size() || tokens[i].kind != Token::word || schema.count (tokens[i].value) == 0
            || tokens[i].value == mainTable)
        {
            problem = "unknown table \"" + (i < tokens.size() ? tokens[i].value : juce::String()) + "\"";
            return std::nullopt;
        }
        pieces.add (tokens[i].value);
        ++i;
        if (i < tokens.size() && isKeyword (tokens[i], "ON"))
        {
            ++i;
            // The condition runs to the next join word: in JOIN a ON x = 1 LEFT JOIN b the parser
            // gets x = 1 only. An ON with nothing after it gives an empty range, which the parser
            // refuses.
            auto end = i;
            while (end < tokens.size() && ! query_text::isJoinStart (tokens, end))
                ++end;
            CheckedSql on;
            query_text::ConditionParser parser (tokens, i, end, [this] (const juce::String& c) { return isColumn (c); });
            if (! parser.parseWhole (on, problem))
                return std::nullopt;
            pieces.add ("ON");
            pieces.add (on.sql);
            // Appended clause by clause, in step with the pieces, so a 1 in the first ON and a 2
            // in the second bind to the first and second ?.
            out.arguments.addArray (on.arguments);
            i = end;
        }
    }
    out.sql = pieces.joinIntoString (" ");
    return out;
}
} // namespace samples
