/*
 * Jumps from one '<' to the next, decides by the characters behind it what kind of markup starts
 * there, and skips to its end. A counter of open elements is the only state kept between jumps, so
 * no stack is needed; tag names are not compared.
 */
#include "mapping/graph/XmlTextScreen.h"

#include <string_view>

namespace graph
{
namespace xml_text_screen
{
    // Position just after `terminator` at or after `from`, or npos.
    size_t skipPast (std::string_view text, size_t from, std::string_view terminator)
    {
        const auto found = text.find (terminator, from);
        return found == std::string_view::npos ? found : found + terminator.size();
    }

    // Position of the '>' that closes the start tag opened at `from`, skipping quoted
    // attribute values (which may hold '>'), or npos.
    size_t endOfStartTag (std::string_view text, size_t from)
    {
        // Holds the quote character that opened the current value, or 0 outside one; an apostrophe
        // inside double quotes is therefore plain text.
        char quote = 0;
        for (auto i = from; i < text.size(); ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                return i;
            }
        }
        return std::string_view::npos;
    }
} // namespace xml_text_screen

bool XmlTextScreen::accepts (const juce::String& text, int depthLimit)
{
    using namespace xml_text_screen;
    constexpr auto npos = std::string_view::npos;

    // Searching bytes is enough: the markup characters are ASCII and never occur inside a
    // multi-byte UTF-8 character.
    const std::string_view xml (text.toRawUTF8(), text.getNumBytesAsUTF8());
    int depth = 0;

    for (auto position = xml.find ('<'); position != npos; position = xml.find ('<', position))
    {
        const auto rest = xml.substr (position);

        // Comments and CDATA must be tested before the bare "<!", which they also start with.
        if (rest.starts_with ("<!--"))
            position = skipPast (xml, position + 4, "-->");
        else if (rest.starts_with ("<![CDATA["))
            position = skipPast (xml, position + 9, "]]>");
        else if (rest.starts_with ("<?"))
            position = skipPast (xml, position + 2, "?>");
        else if (rest.starts_with ("<!"))
            return false;
        else if (rest.starts_with ("</"))
        {
            position = skipPast (xml, position + 2, ">");
            // Stopping at zero keeps stray closing tags from building up credit for deeper nesting
            // later.
            depth = std::max (0, depth - 1);
        }
        else
        {
            const auto close = endOfStartTag (xml, position + 1);
            if (close == npos)
                return false;

            // A self-closing tag leaves the count alone. With a limit of 2, "<a><b><c>" is refused
            // at the third tag, "<a><b><c/>" is not.
            if (xml[close - 1] != '/' && ++depth > depthLimit)
                return false;

            position = close + 1;
        }

        if (position == npos)
            return false;
    }

    return depth == 0;
}
} // namespace graph
