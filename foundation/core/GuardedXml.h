#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace core
{
/** The one way this program parses XML that comes from outside it: controller
    documents, settings, graph and preset sheets, device states, replies from
    the network, anything a user can drop into a folder or a peer can send.

    JUCE's parser descends one call level per nested element (and frees the tree
    the same way), so deep nesting overflows the stack; it expands entities from
    an inline DTD, which lets a small text grow without bound or inject elements;
    and it ignores what follows the root, so a cut text may pass for whole. The
    text is therefore screened first, in one pass, and refused with a reason
    when it is larger than `maxBytes`, nests deeper than the depth limit, has
    attribute values too costly to build (`maxReferenceWork`), holds
    any declaration ("<!DOCTYPE", "<!ENTITY", ...) or text after a processing
    instruction inside an element (JUCE's parser never ends on it), has a
    tag, comment, CDATA section or processing instruction left open, closes an
    element it did not open, leaves an element open at its end, or holds
    anything but white space,
    comments and processing instructions around its one root element. What
    passes goes to JUCE's parser, given the text only, so nothing is fetched; a
    tree whose element or attribute names XML does not allow is refused too.
    JUCE's parser also reads past the end of a text that is not UTF-8, so such
    a text is read as Windows-1252 first, as JUCE reads a file that is not
    UTF-8: a document with a stray byte still reads.

        auto read = core::GuardedXml::parse (text);
        if (read.root == nullptr)
            juce::Logger::writeToLog ("Not read: " + read.refusal);

    Pure functions: callable on any thread but the audio thread (they allocate). */
struct GuardedXml
{
    /** Far beyond any document this program reads or writes. */
    static constexpr int maxDepth = 256;
    /** Far above any real document (the largest built-in ones are about 34 KB). */
    static constexpr juce::int64 maxBytes = 16 * 1024 * 1024;
    /** JUCE's parser copies an attribute value once per entity reference in it
        ("&amp;", "&#65;" ...) while it builds the value, so the work grows with
        references times length: a few megabytes of them would keep it busy for
        hours. The sum over all values of references x value bytes is bounded by
        this; a value of 64 KB may still hold 4096. */
    static constexpr juce::int64 maxReferenceWork = juce::int64 (1) << 28;

    struct Result
    {
        /** The root element; null when the text was refused. */
        std::unique_ptr<juce::XmlElement> root;
        /** Why the text was refused, in words fit for a log or a message box;
            empty when it was read. */
        juce::String refusal;
    };

    /** Screens the text, then parses it. */
    static Result parse (const juce::String& text, int depthLimit = maxDepth);

    /** Reads the file as text (refused unread when it is larger than `maxBytes`)
        and parses it as `parse` does. */
    static Result parseFile (const juce::File& file, int depthLimit = maxDepth);

    /** The screen alone: empty when `parse` would hand the text to the parser,
        otherwise the reason it is refused. */
    static juce::String screen (const juce::String& text, int depthLimit = maxDepth);
};
} // namespace core
