/*
 * Checks how text sources turn strings, memory, streams and files into a sequence of code points.
 * Most cases build a source, drain it through readAll and compare the collected symbols with a
 * list. Others look at the state around the reading: whether a source still reports symbols, what
 * happens to symbols that were put back, and when a reference-counted source is destroyed. Empty,
 * damaged and stalled inputs are included, and for them the source has to come to an end instead
 * of looping.
 */
#include "foundation/text/TextSource.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Symbols = std::vector<unsigned int>;

// The cap of 1000 symbols turns a source that never ends into a failed comparison instead of a
// hanging test.
Symbols readAll (core::Source<unsigned int>& source)
{
    Symbols symbols;
    while (source.isAvailable() && symbols.size() < 1000)
        symbols.push_back (source.read());
    return symbols;
}

// juce::String's plain const char* constructor expects ASCII, so texts with multi-byte characters
// have to be decoded explicitly.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** A stream that never reports exhaustion and never delivers a byte, as a
    failing device or a folder opened as a file behaves. */
struct StuckStream : juce::InputStream
{
    // A positive length together with reads of 0 bytes means that neither the length nor
    // isExhausted can tell the source to stop; only the lack of progress can.
    juce::int64 getTotalLength() override { return 100; }
    bool isExhausted() override { return false; }
    int read (void*, int) override { return 0; }
    juce::int64 getPosition() override { return 0; }
    bool setPosition (juce::int64) override { return false; }
};
} // namespace

TEST (StringTextSource, YieldsOneSymbolPerCodePoint)
{
    struct Case
    {
        const char* text;
        Symbols expected;
    };
    // Lengths differ between bytes and symbols: the last text has six bytes but gives three
    // symbols, because its middle four bytes form the one code point 0x1f3b5.
    const Case cases[] = {
        { "ab", { 0x61, 0x62 } },
        { "", {} },
        { "\xc3\xa9", { 0xe9 } },
        { "\xe2\x82\xac", { 0x20ac } },
        { "a\xf0\x9f\x8e\xb5z", { 0x61, 0x1f3b5, 0x7a } },
    };
    for (const auto& c : cases)
    {
        trelm::StringTextSource source (utf8 (c.text), 0, -1);
        EXPECT_EQ (c.expected, readAll (source)) << c.text;
        EXPECT_FALSE (source.hasMore());
    }
}

// Bounds count code points and the end is exclusive, with -1 meaning up to the end of the text. A
// start of -2 acts as 0, an end of 99 acts as the length, and a start behind the end gives
// nothing. In the last case 1..3 skips the two-byte first character and yields "x" and the
// four-byte one; byte offsets would have cut through characters.
TEST (StringTextSource, ReadsOnlyTheGivenRangeAndClampsBadBounds)
{
    struct Case
    {
        const char* text;
        int start, end;
        const char* expected;
    };
    const Case cases[] = {
        { "abcd", 1, 3, "bc" },
        { "abcd", 0, -1, "abcd" },
        { "abcd", 2, 2, "" },
        { "abcd", 3, 1, "" },
        { "abcd", -2, 2, "ab" },
        { "abcd", 1, 99, "bcd" },
        { "\xc3\xa9x\xf0\x9f\x8e\xb5y", 1, 3, "x\xf0\x9f\x8e\xb5" },
    };
    for (const auto& c : cases)
    {
        trelm::StringTextSource source (utf8 (c.text), c.start, c.end);
        Symbols expected;
        // The expected text is decoded by JUCE's own UTF-8 pointer, so the comparison does not
        // depend on the source under test.
        for (auto p = juce::CharPointer_UTF8 (c.expected); ! p.isEmpty();)
            expected.push_back (static_cast<unsigned int> (p.getAndAdvance()));
        EXPECT_EQ (expected, readAll (source)) << c.text << " " << c.start << ".." << c.end;
    }
}

// Symbols put back behave like a stack. To restore the original order a caller returns them in
// reverse, here 'c' before 'b', and reading then goes on with 'b', 'c' and the untouched 'd'.
TEST (Source, SymbolsPutBackAreReadAgainLastFirst)
{
    trelm::StringTextSource source ("abcd", 0, -1);
    EXPECT_EQ ('a', source.read());
    EXPECT_EQ ('b', source.read());
    EXPECT_EQ ('c', source.read());
    source.putBack ('c');
    source.putBack ('b');
    EXPECT_EQ ((Symbols { 'b', 'c', 'd' }), readAll (source));
}

// The two queries differ once a symbol is pending: isAvailable counts symbols put back, while
// hasMore tells only whether the underlying range has some left. After 8 is put back the first is
// true and the second still false.
TEST (Source, PendingSymbolsKeepTheSourceAvailableAfterItsEnd)
{
    const unsigned int codes[] = { 7, 8 };
    core::IteratorRangeSource<const unsigned int*> source (codes, codes + 2);
    EXPECT_EQ ((Symbols { 7, 8 }), readAll (source));
    EXPECT_FALSE (source.isAvailable());
    source.putBack (8);
    EXPECT_TRUE (source.isAvailable());
    EXPECT_FALSE (source.hasMore());
    EXPECT_EQ ((Symbols { 8 }), readAll (source));
}

TEST (MemoryTextSource, DecodesUtf8Leniently)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        Symbols expected;
    };
    // Damaged input gives the payload bits gathered so far instead of an error. A lone 0xbf keeps
    // its low six bits, 0x3f. For 0xe2 0x82 the lead byte contributes 2 and the next byte 2, so
    // the result is 2 * 64 + 2 = 0x82.
    const Case cases[] = {
        { { 0xc3, 0xa9 }, { 0xe9 } },
        { { 0xc3, 0x41 }, { 0x03 } }, // cut short: the 0x41 is consumed with it
        { { 0xf0, 0x9f, 0x8e, 0xb5, 0x21 }, { 0x1f3b5, 0x21 } },
        { { 0x80 }, { 0x00 } },
        { { 0xbf, 0x41 }, { 0x3f, 0x41 } },
        { { 0xe2, 0x82 }, { 0x82 } }, // the stream ends inside the character
        { {}, {} },
    };
    for (const auto& c : cases)
    {
        trelm::MemoryTextSource source (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (c.expected, readAll (source)) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
    }
}

TEST (MemoryTextSource, ReadsAPrivateCopyOfABlock)
{
    juce::MemoryBlock block ("xy", 2);
    trelm::MemoryTextSource source (block);
    // Overwriting the block after construction would show up as 'q' symbols if the source still
    // read from it.
    block.fillWith ('q');
    EXPECT_EQ ((Symbols { 'x', 'y' }), readAll (source));
}

// A null stream is a permitted argument and counts as empty, so callers can pass on the result of
// a failed open.
TEST (InputStreamTextSource, WithoutAStreamOrOverAnEmptyOneReadsAsEmpty)
{
    trelm::InputStreamTextSource none (nullptr);
    EXPECT_FALSE (none.isAvailable());

    trelm::InputStreamTextSource empty (std::make_unique<juce::MemoryInputStream> (nullptr, 0, false));
    EXPECT_FALSE (empty.isAvailable());
}

TEST (InputStreamTextSource, EndsWhereTheStreamStopsAdvancing)
{
    trelm::InputStreamTextSource source (std::make_unique<StuckStream>());
    // One symbol is tolerated, since the stall may be noticed only by trying to read; after that
    // the source must report its end.
    EXPECT_LE (readAll (source).size(), 1u);
    EXPECT_FALSE (source.isAvailable());
}

TEST (FileTextSource, ReadsAFileAsUtf8)
{
    juce::TemporaryFile temporary (".txt");
    // Seven bytes: one for 'k', two for 0xe9 and four for 0x1f3b5. The temporary is declared
    // before the source and so outlives it.
    ASSERT_TRUE (temporary.getFile().replaceWithData ("k\xc3\xa9\xf0\x9f\x8e\xb5", 7));
    trelm::FileTextSource source (temporary.getFile());
    EXPECT_EQ ((Symbols { 'k', 0xe9, 0x1f3b5 }), readAll (source));
}

TEST (FileTextSource, AMissingFileOrAFolderReadsAsEmpty)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    trelm::FileTextSource missing (folder.getNonexistentChildFile ("missing", ".txt"));
    EXPECT_FALSE (missing.isAvailable());

    trelm::FileTextSource ofFolder (folder);
    EXPECT_EQ (Symbols {}, readAll (ofFolder));
}

// The flag is set by the destructor of a derived class, so the test also covers destruction
// through a reference to the base. Both references end with the inner block, and the flag is read
// only after it.
TEST (TextSource, IsDeletedWithItsLastReference)
{
    struct Watched : trelm::StringTextSource
    {
        explicit Watched (bool& flag) : StringTextSource ("a"), deleted (flag) {}
        ~Watched() override { deleted = true; }
        bool& deleted;
    };
    bool deleted = false;
    {
        core::Ref<trelm::TextSource> first (new Watched (deleted));
        auto second = first;
        EXPECT_EQ ('a', second->read());
    }
    EXPECT_TRUE (deleted);
}
