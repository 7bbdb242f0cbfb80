/*
 * Pins down the edge cases of the text helpers: empty tokens, cursor resets, byte order marks,
 * line endings and the wrapping of streams. Most tests compare whole results, so a missing or an
 * extra empty token shows up.
 */
#include "ui_kit/text/TextHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::StringArray tokensOf (const juce::String& text, const juce::String& delimiters)
{
    kelt::Tokenizer t (text, delimiters);
    juce::StringArray out;
    for (int i = t.nextIndex(); i >= 0; i = t.nextIndex())
        out.add (t.getToken (i));
    return out;
}
} // namespace

TEST (Tokenizer, AdjacentAndTrailingDelimitersGiveEmptyTokens)
{
    // The two semicolons have nothing between them, which gives the empty third token.
    EXPECT_EQ (tokensOf ("a,b;;c", ",;"), juce::StringArray ({ "a", "b", "", "c" }));
    EXPECT_EQ (tokensOf ("a,", ","), juce::StringArray ({ "a", "" }));
    EXPECT_EQ (tokensOf ("", ","), juce::StringArray ({ "" }));
}

TEST (Tokenizer, ChangingTextOrDelimitersStartsOver)
{
    kelt::Tokenizer t ("a b", " ");
    EXPECT_EQ (t.nextIndex(), 0);
    t.setText ("a b"); // the same text keeps the cursor
    EXPECT_EQ (t.nextIndex(), 1);
    EXPECT_EQ (t.nextIndex(), -1);
    // "b" is now the delimiter, at position 2, so the tokens are "a " and an empty one after it.
    t.setDelimiters ("b");
    EXPECT_EQ (t.getNumTokens(), 2);
    EXPECT_EQ (t.getToken (0), "a ");
    EXPECT_EQ (t.nextIndex(), 0);
}

TEST (TextFromUtf8, SkipsOnlyACompleteByteOrderMark)
{
    const uint8_t bomOnly[] = { 0xEF, 0xBB, 0xBF };
    EXPECT_EQ (kelt::textFromUtf8 (bomOnly, 3), "");
    const uint8_t bomText[] = { 0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9 };
    EXPECT_EQ (kelt::textFromUtf8 (bomText, 6), juce::String (juce::CharPointer_UTF8 ("h\xc3\xa9")));
    const uint8_t partial[] = { 0xEF, 0xBB };
    EXPECT_EQ (kelt::textFromUtf8 (partial, 2).length(), 1); // both bytes decoded (as one replacement)
    EXPECT_NE (kelt::textFromUtf8 (partial, 2), "");

    juce::MemoryInputStream stream (bomText, 6, false);
    // The stream holds the mark as well, so it must read the same as the bytes after the first
    // three.
    EXPECT_EQ (kelt::textFromStream (stream), kelt::textFromUtf8 (bomText + 3, 3));
}

TEST (SplitLines, TrimsAndDropsBlankLinesOverTheWholeArray)
{
    const char text[] = "a\r\n\r\n b \n";
    juce::StringArray lines;
    // sizeof counts the terminating null, which is not part of the text.
    kelt::linesFromUtf8 (text, sizeof (text) - 1, lines);
    EXPECT_EQ (lines, juce::StringArray ({ "a", "b" }));

    juce::StringArray kept { "  old  " };
    kelt::splitLines ("x\r\ny", kept, false, true);
    // "\r\n" is two delimiters, so an empty line appears between x and y; the old entry keeps its
    // spaces because trim is false.
    EXPECT_EQ (kept, juce::StringArray ({ "  old  ", "x", "", "y" }));

    juce::StringArray trimmed { "  old  " };
    kelt::splitLines ("x\n\n", trimmed, true, false);
    // The old entry was there before the call and is trimmed along with the new ones.
    EXPECT_EQ (trimmed, juce::StringArray ({ "old", "x" }));
}

TEST (TextShaping, NewlinesBecomeSpacesOneForOneAndTrailingSetCharactersGo)
{
    EXPECT_EQ (kelt::newlinesToSpaces ("a\r\nb\nc"), "a  b c");
    const std::pair<const char*, const char*> trims[] = { { "name. .", "name" }, { "...", "" }, { "name", "name" } };
    for (const auto& [text, expected] : trims)
        EXPECT_EQ (kelt::trimEndCharacters (text, ". "), juce::String (expected)) << text;
}

TEST (OpenInput, UnwrapsZlibAndBuffersAsTheFormatSays)
{
    juce::MemoryOutputStream packed;
    {
        // The inner scope matters: the compressor writes out its remaining data when destroyed,
        // before packed is read.
        juce::GZIPCompressorOutputStream zip (packed, 9); // zlib format by default
        zip << "hello, stream";
    }
    auto input = kelt::openInput ({ 1, 64 }, std::make_unique<juce::MemoryInputStream> (packed.getMemoryBlock(), true));
    // The buffer must be the outer wrapper, around the decompressor.
    ASSERT_NE (dynamic_cast<juce::BufferedInputStream*> (input.get()), nullptr);
    EXPECT_EQ (input->readEntireStreamAsString(), "hello, stream");

    // The raw pointer is kept only to compare: a default format must hand back the very same
    // stream, unwrapped.
    auto* raw = new juce::MemoryInputStream ("x", 1, false);
    auto same = kelt::openInput ({}, std::unique_ptr<juce::InputStream> (raw));
    EXPECT_EQ (same.get(), raw);
}
