#include "foundation/core/GuardedXml.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace core
{
namespace guardedxml
{
constexpr auto npos = std::string_view::npos;

bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** Walks the text once, keeping the names of the open elements; stops at the
    first thing that would make JUCE's parser unsafe or let a cut or padded text
    pass for a whole document. */
class Screen
{
public:
    Screen (std::string_view textToScreen, int limit) : xml (textToScreen), depthLimit (limit) {}

    juce::String run()
    {
        for (auto position = nextMarkup (0); position != npos && refusal.isEmpty(); position = nextMarkup (position))
            position = markupAt (position);

        if (refusal.isNotEmpty())
            return refusal;
        if (! open.empty())
            return "the text ends inside the element <" + name (open.back()) + "> (cut short?)";
        if (! rootSeen)
            return "there is no root element";
        return {};
    }

private:
    // The next '<' at or after `from`; anything but white space outside the root is refused.
    size_t nextMarkup (size_t from)
    {
        const auto found = xml.find ('<', from);
        if (open.empty())
        {
            const auto end = found == npos ? xml.size() : found;
            for (auto i = from; i < end; ++i)
                if (! isBlank (xml[i]))
                    return refuse (rootSeen ? "there is text after the root element" : "there is text before the root element");
        }
        return found;
    }

    // Handles the markup starting at `position`; returns where scanning goes on.
    size_t markupAt (size_t position)
    {
        const auto rest = xml.substr (position);
        if (rest.starts_with ("<!--"))
            return skipPast (position + 4, "-->", "a comment is not closed");
        if (rest.starts_with ("<![CDATA["))
        {
            if (open.empty())
                return refuse ("there is a CDATA section outside the root element");
            return skipPast (position + 9, "]]>", "a CDATA section is not closed");
        }
        if (rest.starts_with ("<?"))
        {
            const auto after = skipPast (position + 2, "?>", "a processing instruction is not closed");
            // JUCE's parser skips it as white space, finds text, steps back before it to
            // read the text, meets it again, and never ends.
            if (after != npos && ! open.empty() && textFollows (after))
                return refuse ("there is text after a processing instruction inside an element");
            return after;
        }
        if (rest.starts_with ("<!"))
            return refuse ("declarations (DTD, entities) are not read");
        if (rest.starts_with ("</"))
            return closeTag (position);
        return startTag (position);
    }

    size_t startTag (size_t position)
    {
        const auto tagName = nameAt (position + 1);
        if (tagName.empty())
            return refuse ("a tag has no name");
        if (open.empty() && rootSeen)
            return refuse ("there is more than one root element");

        const auto close = endOfStartTag (position + 1 + tagName.size());
        if (referenceWork > GuardedXml::maxReferenceWork)
            return refuse ("attribute values hold too many entity references for their length");
        if (instructionInValue)
            return refuse ("an attribute value of <" + name (tagName) + "> holds \"<?\"");
        if (close == npos)
            return refuse ("the tag <" + name (tagName) + "> is not closed");

        rootSeen = true;
        if (xml[close - 1] != '/')
        {
            if ((int) open.size() >= depthLimit)
                return refuse ("elements are nested deeper than " + juce::String (depthLimit) + " levels");
            open.push_back (tagName);
        }
        return close + 1;
    }

    size_t closeTag (size_t position)
    {
        const auto tagName = nameAt (position + 2);
        auto end = position + 2 + tagName.size();
        while (end < xml.size() && isBlank (xml[end]))
            ++end;
        if (end >= xml.size())
            return refuse ("the text ends inside a close tag (cut short?)");
        if (xml[end] != '>' || tagName.empty())
            return refuse ("a close tag is malformed");
        if (open.empty())
            return refuse ("the close tag </" + name (tagName) + "> has no open element");
        if (open.back() != tagName)
            return refuse ("the close tag </" + name (tagName) + "> does not match <" + name (open.back()) + ">");
        open.pop_back();
        return end + 1;
    }

    // The name that starts at `from`: everything up to white space, '/', '>' or the end.
    std::string_view nameAt (size_t from) const
    {
        auto end = from;
        while (end < xml.size() && ! isBlank (xml[end]) && xml[end] != '/' && xml[end] != '>' && xml[end] != '<')
            ++end;
        return xml.substr (from, end - from);
    }

    // The '>' that closes a start tag, skipping quoted attribute values (which may
    // hold '>') and charging each value's references.
    size_t endOfStartTag (size_t from)
    {
        char quote = 0;
        size_t valueStart = 0;
        juce::int64 references = 0;
        for (auto i = from; i < xml.size(); ++i)
        {
            const char c = xml[i];
            if (quote != 0)
            {
                if (c == '&')
                    ++references;
                else if (c == '<' && i + 1 < xml.size() && xml[i + 1] == '?')
                {
                    // Where JUCE's parser reads a malformed tag otherwise than this
                    // screen, a value's "<?" becomes content that it never ends on.
                    instructionInValue = true;
                    return npos;
                }
                else if (c == quote)
                {
                    quote = 0;
                    referenceWork += references * (juce::int64) (i - valueStart);
                    if (referenceWork > GuardedXml::maxReferenceWork)
                        return npos;
                }
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
                valueStart = i;
                references = 0;
            }
            else if (c == '>')
                return i;
            else if (c == '<')
                return npos;
        }
        return npos;
    }

    // Whether text comes at `from`, past blanks, comments and processing instructions.
    bool textFollows (size_t from) const
    {
        for (auto i = from; i < xml.size();)
        {
            const auto rest = xml.substr (i);
            if (isBlank (xml[i]))
                ++i;
            else if (rest.starts_with ("<!--") || rest.starts_with ("<?"))
            {
                const auto end = xml.find (rest.starts_with ("<?") ? "?>" : "-->", i + 2);
                if (end == npos)
                    return false;
                i = end + (rest.starts_with ("<?") ? 2 : 3);
            }
            else
                return xml[i] != '<';
        }
        return false;
    }

    size_t skipPast (size_t from, std::string_view terminator, const char* whenMissing)
    {
        const auto found = xml.find (terminator, from);
        return found == npos ? refuse (whenMissing) : found + terminator.size();
    }

    size_t refuse (const juce::String& reason)
    {
        refusal = reason;
        return npos;
    }

    // A name for a message, shortened: a hostile text may hold a name of megabytes.
    static juce::String name (std::string_view tagName)
    {
        constexpr size_t shown = 40;
        const auto text = juce::String::fromUTF8 (tagName.data(), (int) std::min (tagName.size(), shown));
        return tagName.size() > shown ? text + "..." : text;
    }

    const std::string_view xml;
    const int depthLimit;
    std::vector<std::string_view> open;
    bool rootSeen = false;
    juce::int64 referenceWork = 0;
    bool instructionInValue = false;
    juce::String refusal;
};

/** The first element or attribute name in the tree that XML does not allow (JUCE's
    parser takes "1a" or "-x" as names); empty when all are valid. Recurses at most
    as deep as the screen let the tree grow. */
juce::String invalidNameIn (const juce::XmlElement& element)
{
    if (! juce::XmlElement::isValidXmlName (element.getTagName()))
        return element.getTagName();
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! juce::XmlElement::isValidXmlName (element.getAttributeName (i)))
            return element.getAttributeName (i);
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            if (auto invalid = invalidNameIn (*child); invalid.isNotEmpty())
                return invalid;
    return {};
}
} // namespace guardedxml

juce::String GuardedXml::screen (const juce::String& text, int depthLimit)
{
    const auto size = std::strlen (text.toRawUTF8());
    if ((juce::int64) size > maxBytes)
        return "the text is larger than " + juce::String (maxBytes / (1024 * 1024)) + " MB";
    return guardedxml::Screen (std::string_view (text.toRawUTF8(), size), depthLimit).run();
}

GuardedXml::Result GuardedXml::parse (const juce::String& given, int depthLimit)
{
    // JUCE's parser steps through the text by UTF-8 lead bytes, so a stray byte (text
    // in another encoding, a cut download) makes it read past the text's end. Such a
    // text is read as JUCE reads such a file: as Windows-1252. The raw bytes are
    // counted, as JUCE's own count decodes and miscounts them.
    const auto* raw = given.toRawUTF8();
    const auto length = (int) std::min (std::strlen (raw), (size_t) maxBytes + 1);
    const auto text = juce::CharPointer_UTF8::isValidString (raw, length) ? given : juce::String::createStringFromData (raw, length);

    Result result;
    result.refusal = screen (text, depthLimit);
    if (result.refusal.isNotEmpty())
        return result;

    // Made from the text alone, the document has no input source: an external
    // entity or DTD could not be fetched even if one got past the screen.
    juce::XmlDocument document (text);
    result.root = document.getDocumentElement();
    if (result.root == nullptr)
    {
        result.refusal = "the XML is malformed (" + document.getLastParseError() + ")";
    }
    else if (const auto invalid = guardedxml::invalidNameIn (*result.root); invalid.isNotEmpty())
    {
        result.root.reset();
        result.refusal = "\"" + invalid.substring (0, 40) + "\" is not a valid XML name";
    }
    return result;
}

GuardedXml::Result GuardedXml::parseFile (const juce::File& file, int depthLimit)
{
    if (! file.existsAsFile())
        return { nullptr, "the file does not exist" };
    if (file.getSize() > maxBytes)
        return { nullptr, "the file is larger than " + juce::String (maxBytes / (1024 * 1024)) + " MB" };
    return parse (file.loadFileAsString(), depthLimit);
}
} // namespace core
