/*
 * Expands the placeholders of a handler text into script literals while following the script's own
 * syntax. `buildRowScript` scans the handler once, keeping track of whether it stands in code, a
 * string, a template string, a comment or a regular expression. At each placeholder it copies the
 * handler text passed so far, expands the placeholder with the row's values and lets `literalFor`
 * choose the form that fits the current context. Inserted values are not scanned, so they cannot
 * change the context.
 */
#include "database/browser/RowScript.h"

#include "skin/core/ScriptText.h"
#include "skin/core/TemplatedText.h"

#include <string>
#include <vector>

namespace samples
{
namespace row_script
{
    enum class Context { code, singleQuoted, doubleQuoted, templateString, lineComment, blockComment, regex };

    bool isIdentifierChar (char32_t c)
    {
        // Everything above ASCII counts as part of a name, so a word such as "éin" is read whole
        // and not mistaken for the keyword "in".
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
            || c > 0x7f;
    }

    bool isBlank (char32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x2028 || c == 0x2029; }

    /** Whether a "/" at `pos` in code starts a regular expression rather than dividing: it
        does after an operator, an opening bracket, the start, or a keyword that takes an
        expression. */
    bool slashStartsRegex (const std::u32string& text, size_t pos)
    {
        size_t i = pos;
        while (i > 0 && isBlank (text[i - 1]))
            --i;
        if (i == 0)
            return true;
        const auto previous = text[i - 1];
        // A closing bracket is taken as the end of a value, so the slash after it divides.
        if (previous == ')' || previous == ']' || previous == '}')
            return false;
        if (! isIdentifierChar (previous))
            return true;
        size_t start = i;
        while (start > 0 && isIdentifierChar (text[start - 1]))
            --start;
        static const std::vector<std::u32string> keywords { U"return", U"typeof", U"instanceof", U"in",    U"of",
                                                             U"new",    U"delete", U"void",       U"throw", U"case",
                                                             U"do",     U"else",   U"yield",      U"await" };
        // The whole word before the slash decides: in "return /a/" it is a keyword and a regular
        // expression starts, while in "a / 2" or "4 / 2" it is a name or a number and the slash
        // divides.
        const auto word = text.substr (start, i - start);
        for (const auto& keyword : keywords)
            if (word == keyword)
                return true;
        return false;
    }

    /** The end (one past the closing "}}") of the placeholder that opens at `pos`, with
        nested placeholders counted; npos when it is never closed. */
    size_t placeholderEnd (const std::u32string& text, size_t pos)
    {
        // Traced on "{{f:{{bpm}}}}": the depth goes 1, 2, 1, 0 and the answer is 13, the length of
        // the whole text. Stopping at the first "}}" would cut the outer placeholder short.
        int depth = 0;
        for (size_t i = pos; i + 1 < text.size();)
        {
            if (text[i] == '{' && text[i + 1] == '{')
            {
                ++depth;
                i += 2;
            }
            else if (text[i] == '}' && text[i + 1] == '}')
            {
                i += 2;
                if (--depth == 0)
                    return i;
            }
            else
            {
                ++i;
            }
        }
        return std::u32string::npos;
    }

    juce::String toString (const std::u32string& text, size_t start, size_t end)
    {
        const auto piece = text.substr (start, end - start);
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (piece.c_str())));
    }

    juce::String literalFor (const juce::String& value, Context context)
    {
        const auto escaped = sorvane::escapeScriptText (value);
        switch (context)
        {
            case Context::singleQuoted:
            case Context::doubleQuoted:   return escaped;
            // The quotes inside "${...}" are needed because the surrounding backticks do not make
            // the value a string of its own there.
            case Context::templateString: return "${'" + escaped + "'}";
            case Context::code:           return "'" + escaped + "'";
            case Context::lineComment:
            case Context::blockComment:
            case Context::regex:          break;
        }
        return {};
    }
} // namespace row_script

juce::String buildRowScript (const juce::String& handlerText, const juce::StringPairArray& values)
{
    using namespace row_script;

    const auto* utf32 = handlerText.toUTF32().getAddress();
    // The copy holds one code point per element, so an index never lands inside a character and
    // the scan can look one element ahead or behind.
    const std::u32string text (reinterpret_cast<const char32_t*> (utf32));

    juce::String script;
    Context context = Context::code;
    // Brace depths of the "${...}" code stretches inside template strings, innermost last.
    std::vector<int> embeddedCode;
    // Set between "[" and "]" of a regular expression, where a "/" does not end it, as in /[/]/.
    bool regexClass = false;
    size_t copiedUpTo = 0;

    const auto copyUpTo = [&] (size_t end) {
        if (end > copiedUpTo)
            script << toString (text, copiedUpTo, end);
        copiedUpTo = end;
    };

    for (size_t i = 0; i < text.size();)
    {
        const auto c = text[i];
        // At the last character the zero makes the two-character tests below fail without reading
        // past the end.
        const auto next = i + 1 < text.size() ? text[i + 1] : U'\0';

        if (c == '{' && next == '{')
        {
            const auto end = placeholderEnd (text, i);
            // Leaving the loop here lets the final copy take the rest of the handler, from the
            // last placeholder expanded, as written.
            if (end == std::u32string::npos)
                break;
            copyUpTo (i);
            sorvane::TemplatedText placeholder (toString (text, i, end));
            placeholder.setArguments (values);
            script << literalFor (placeholder.getText(), context);
            // Scanning goes on behind the placeholder in the same context. For "f('{{a}}', {{b}})"
            // with a = x and b = y, the first is met inside quotes and gives x, the second in code
            // and gives 'y', so the script is "f('x', 'y')".
            copiedUpTo = i = end;
            continue;
        }

        switch (context)
        {
            case Context::code:
                if (c == '\'')
                    context = Context::singleQuoted;
                else if (c == '"')
                    context = Context::doubleQuoted;
                else if (c == '`')
                    context = Context::templateString;
                else if (c == '/' && next == '/')
                {
                    context = Context::lineComment;
                    ++i;
                }
                else if (c == '/' && next == '*')
                {
                    context = Context::blockComment;
                    ++i;
                }
                else if (c == '/' && slashStartsRegex (text, i))
                {
                    context = Context::regex;
                    regexClass = false;
                }
                else if (c == '{' && ! embeddedCode.empty())
                    ++embeddedCode.back();
                else if (c == '}' && ! embeddedCode.empty() && --embeddedCode.back() == 0)
                {
                    // The brace that opened this stretch has been matched, so the scan is back in
                    // the template string around it.
                    embeddedCode.pop_back();
                    context = Context::templateString;
                }
                break;

            case Context::singleQuoted:
            case Context::doubleQuoted:
                // The character after a backslash is skipped, so an escaped quote does not end the
                // string. An unescaped line end does, since such a string cannot run over lines.
                if (c == '\\')
                    ++i;
                else if (c == (context == Context::singleQuoted ? U'\'' : U'"') || c == '\n')
                    context = Context::code;
                break;

            case Context::templateString:
                if (c == '\\')
                    ++i;
                else if (c == '`')
                    context = Context::code;
                else if (c == '$' && next == '{')
                {
                    // The count starts at 1 for the brace of "${" itself. In "${f({a:1})}" it goes
                    // 1, 2, 1, 0, and only the last brace returns to the template string. Nested
                    // template strings each push a count of their own.
                    embeddedCode.push_back (1);
                    context = Context::code;
                    ++i;
                }
                break;

            case Context::lineComment:
                if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029)
                    context = Context::code;
                break;

            case Context::blockComment:
                if (c == '*' && next == '/')
                {
                    context = Context::code;
                    // Without this skip the closing "/" would be looked at again as code and could
                    // open a regular expression.
                    ++i;
                }
                break;

            case Context::regex:
                if (c == '\\')
                    ++i;
                else if (c == '[')
                    regexClass = true;
                else if (c == ']')
                    regexClass = false;
                else if (c == '/' && ! regexClass)
                    context = Context::code;
                else if (c == '\n')
                    context = Context::code;
                break;
        }
        // A backslash as the last character moves the index past the end; the loop condition
        // allows for that, and the final copy goes by the text's size.
        ++i;
    }

    copyUpTo (text.size());
    return script;
}
} // namespace samples
