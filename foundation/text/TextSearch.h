#pragma once

#include "foundation/trelm/Facets.h"

namespace trelm
{
/** The query of the searchable facet: a text, how it must match (equals, starts
    with, contains, ends with) and whether case and white space count.

    Its text form is the operator, the flags and the text in the string type's
    form. Operators: "*=" equals, "*^" starts with, "*$" ends with, and "*" + "/"
    contains. Flags: "_" marks a white-space-sensitive search and "-" (after it) a
    case-sensitive one:

        TextSearch ("a b", TextSearch::equals, true, false).toText()   // *=-"a b"

    A plain value, used by one thread at a time.
*/
class TextSearch : public Serializable
{
public:
    enum MatchKind
    {
        none = -1,
        equals = 0,
        startsWith = 1,
        contains = 2,
        endsWith = 3,
    };

    TextSearch() = default;
    TextSearch (const juce::String& text, int matchKind, bool caseSensitive, bool whiteSpaceSensitive);

    juce::String toText() const override;

    /** Reads the whole form or nothing: on false the stream and the search are left
        as they were. */
    bool parse (TokenStream& tokens) override;

    bool caseSensitive = false;
    bool whiteSpaceSensitive = false;
    int matchKind = none;
    juce::String text;
};

/** Whether `candidate` matches the search. Unless the search is white space
    sensitive, runs of white space count as one space on both sides. An empty search
    text matches everything; a search without match kind matches nothing else. */
bool matches (const TextSearch& search, const juce::String& candidate);
} // namespace trelm
