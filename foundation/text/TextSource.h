#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/text/Source.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace trelm
{
/** A counted source of Unicode code points over some text; what the scanners
    and token streams read.

    Each symbol is one whole code point (characters above U+FFFF too). A text
    source lives either on the stack of its reader or behind a `core::Ref`.
    One thread at a time.
*/
class TextSource : public core::RefCounted, public core::Source<unsigned int>
{
};

/** Reads the characters of a string (a private copy) from `start` up to, not
    including, `end`; a negative `end` means the end of the text. Bounds outside
    the text are clamped into it, so a bad range reads less text, never memory
    outside it.
*/
class StringTextSource : public TextSource
{
public:
    explicit StringTextSource (const juce::String& text, int start = 0, int end = -1);

    unsigned int next() override;
    bool hasMore() override { return position < end; }

private:
    int position;
    int end;
    juce::String text;
    // Walks with `position` so each character costs O(1) in the UTF-8 text.
    juce::String::CharPointerType cursor;
};

/** Reads UTF-8 characters (leniently, see `kelt::readUtf8Character`) from a stream
    it owns. Without a stream it reads as an empty text; a stream whose read makes
    no progress ends the text there.
*/
class InputStreamTextSource : public TextSource
{
public:
    explicit InputStreamTextSource (std::unique_ptr<juce::InputStream> streamToOwn);

    unsigned int next() override;
    bool hasMore() override;

private:
    std::unique_ptr<juce::InputStream> stream;
    bool stalled = false;
};

/** Reads a file as UTF-8 text; a file that cannot be opened reads as empty text. */
class FileTextSource : public TextSource
{
public:
    explicit FileTextSource (const juce::File& file);

    unsigned int next() override { return source.read(); }
    bool hasMore() override { return source.isAvailable(); }

private:
    InputStreamTextSource source;
};

/** Reads a block of memory as UTF-8 text: either a private copy of a
    `juce::MemoryBlock`, or bytes in place that the caller keeps alive for the
    source's lifetime.
*/
class MemoryTextSource : public TextSource
{
public:
    explicit MemoryTextSource (const juce::MemoryBlock& block);
    MemoryTextSource (const void* data, size_t size);

    unsigned int next() override { return source.read(); }
    bool hasMore() override { return source.isAvailable(); }

private:
    InputStreamTextSource source;
};
} // namespace trelm
