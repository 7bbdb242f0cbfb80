#pragma once

#include <juce_core/juce_core.h>

namespace core
{
/** The one way this program parses JSON that comes from outside it (pack
    descriptions sent through controls, generator states stored with packs).

    JUCE's JSON parser descends one call level per nested array or object, so a
    text of a few megabytes of '[' overflows the stack. The text is screened
    first, in one pass: refused with a reason when it is larger than `maxBytes`
    or nests deeper than the depth limit; what passes goes to JUCE's parser,
    whose own refusals are passed on.

        auto read = core::GuardedJson::parse (text);
        if (read.refusal.isNotEmpty())
            juce::Logger::writeToLog ("Not read: " + read.refusal);

    Pure functions: callable on any thread but the audio thread (they allocate). */
struct GuardedJson
{
    /** Far beyond any description this program reads or writes. */
    static constexpr int maxDepth = 256;
    /** The same bound as for outside XML. */
    static constexpr juce::int64 maxBytes = 16 * 1024 * 1024;

    struct Result
    {
        /** The value read; void when the text was refused. */
        juce::var value;
        /** Why the text was refused; empty when it was read. */
        juce::String refusal;
    };

    /** Screens the text, then parses it. */
    static Result parse (const juce::String& text, int depthLimit = maxDepth);
};
} // namespace core
