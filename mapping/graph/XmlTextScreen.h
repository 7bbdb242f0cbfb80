#pragma once

#include <juce_core/juce_core.h>

namespace graph
{
/** Screens a text before `juce::XmlDocument` parses it.

    The JUCE parser descends one call level per nested element and frees the tree
    the same way, so a hostile text of deep nesting overflows the stack; it also
    expands entities from an inline DTD, which can inject elements or recurse; and
    it accepts a text that ends inside the root's start tag. The screen refuses, in
    one pass without allocating: nesting deeper than `maxDepth`, any declaration
    ("<!DOCTYPE", "<!ENTITY" …; comments and CDATA pass), an unterminated tag,
    comment, CDATA section or processing instruction, and an element left open at
    the end (a truncated text). What passes is left to the parser to judge. */
struct XmlTextScreen
{
    /** Far beyond any document this system reads. */
    static constexpr int maxDepth = 256;

    static bool accepts (const juce::String& text, int depthLimit = maxDepth);
};
} // namespace graph
