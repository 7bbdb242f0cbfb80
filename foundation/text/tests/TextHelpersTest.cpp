/*
 * Checks the text helpers of kelt: decoding UTF-8 one character at a time, splitting into tokens
 * and lines, trimming, opening packed streams and quoting. The decoder tests compare the stream
 * position as well as the character, because malformed input must consume a definite number of
 * bytes. The tokenizer is tested as an object with a cursor that some changes reset, the other
 * helpers by their results.
 */
#include "foundation/text/TextHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The last argument makes the stream copy the bytes, since callers pass temporary vectors that are
// gone before the stream is read.
juce::MemoryInputStream streamOf (const std::vector<uint8_t>& bytes)
{
    return juce::MemoryInputStream (bytes.data(), bytes.size(), true);
}

// Pairs the decoded code point with the number of bytes taken, which decides where the next
// character starts.
struct Utf8Case
{
    const char* what;
    std::vector<uint8_t> bytes;
    juce::juce_wchar expected;
    int64_t bytesConsumed;
};

void PrintTo (const Utf8Case& c, std::ostream* os)
{
    *os << c.what;
}

class ReadUtf8Character : public ::testing::TestWithParam<Utf8Case> {};

TEST_P (ReadUtf8Character, DecodesOneCharacterAndConsumesItsBytes)
{
    const auto& c = GetParam();
    auto stream = streamOf (c.bytes);

    EXPECT_EQ (kelt::readUtf8Character (stream), c.expected) << c.what;
    EXPECT_EQ (stream.getPosition(), c.bytesConsumed) << c.what;
}

// A lead byte gives its low bits and each continuation byte adds six: C3 A9 is 3 * 64 + 0x29 =
// 0xE9. A byte that breaks the sequence is consumed but adds nothing, so C3 41 gives 3 after two
// bytes, and E2 82 at the end of the stream gives 2 * 64 + 2 = 0x82. FE and FF carry no bits of
// their own.
INSTANTIATE_TEST_SUITE_P (
    Cases, ReadUtf8Character,
    ::testing::Values (
        Utf8Case { "ascii", { 0x41, 0x42 }, 0x41, 1 },
        Utf8Case { "end of stream gives 0", {}, 0, 0 },
        Utf8Case { "two-byte e acute", { 0xC3, 0xA9 }, 0xE9, 2 },
        Utf8Case { "three-byte euro sign", { 0xE2, 0x82, 0xAC }, 0x20AC, 3 },
        Utf8Case { "four-byte musical note", { 0xF0, 0x9F, 0x8E, 0xB5 }, 0x1F3B5, 4 },
        Utf8Case { "highest code point", { 0xF4, 0x8F, 0xBF, 0xBF }, 0x10FFFF, 4 },
        Utf8Case { "bad continuation is consumed and lost", { 0xC3, 0x41 }, 0x03, 2 },
        Utf8Case { "bad byte mid-sequence keeps the bits so far", { 0xF0, 0x9F, 0x41, 0x42 }, 0x1F, 3 },
        Utf8Case { "stream ends mid-sequence", { 0xE2, 0x82 }, 0x82, 2 },
        Utf8Case { "lone continuation byte gives its low six bits", { 0xA9, 0x41 }, 0x29, 1 },
        Utf8Case { "lone continuation byte BF", { 0xBF }, 0x3F, 1 },
        Utf8Case { "FE reads six continuation bytes", { 0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x41 }, 0, 7 },
        Utf8Case { "FF reads seven continuation bytes", { 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x41 }, 0, 8 }),
    [] (const ::testing::TestParamInfo<Utf8Case>& info)
    {
        // Test names allow only letters, digits and underscores, so hyphens become spaces first
        // and then underscores together with the others.
        auto name = juce::String (info.param.what).replaceCharacter ('-', ' ').retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
        return name.replaceCharacter (' ', '_').toStdString();
    });

TEST (ReadUtf8CharacterStream, ReadsConsecutiveCharactersThenZeroAtTheEnd)
{
    auto stream = streamOf ({ 'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'b' });

    EXPECT_EQ (kelt::readUtf8Character (stream), 'a');
    EXPECT_EQ (kelt::readUtf8Character (stream), 0xE9);
    EXPECT_EQ (kelt::readUtf8Character (stream), 0x20AC);
    EXPECT_EQ (kelt::readUtf8Character (stream), 'b');
    // A result of 0 doesn't prove the end, as the FE case above also decodes to 0, so the stream
    // itself is asked.
    EXPECT_TRUE (stream.isExhausted());
    EXPECT_EQ (kelt::readUtf8Character (stream), 0);
}

TEST (ReadUtf8CharacterStream, TheByteThatBreaksASequenceIsNotReadAgain)
{
    auto stream = streamOf ({ 0xC3, 0x41, 0x42 });

    // The 0x41 is swallowed with the broken sequence, so the next call continues at 0x42 and not
    // at "A".
    EXPECT_EQ (kelt::readUtf8Character (stream), 0x03);
    EXPECT_EQ (kelt::readUtf8Character (stream), 0x42);
}
} // namespace

namespace
{
// Collects all tokens by moving the cursor until it returns a negative index.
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
    // Each character of the delimiter string separates by itself, and n delimiters give n + 1
    // tokens. Empty text therefore still holds one empty token.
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
    // The cursor had run out, and new delimiters put it back to the start. Splitting "a b" at "b"
    // gives "a " and an empty token; counting and fetching tokens don't move the cursor.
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
    // Two of the three bytes are not a mark, so they must be decoded as text and not skipped.
    const uint8_t partial[] = { 0xEF, 0xBB };
    EXPECT_EQ (kelt::textFromUtf8 (partial, 2).length(), 1); // both bytes decoded (as one replacement)
    EXPECT_NE (kelt::textFromUtf8 (partial, 2), "");

    juce::MemoryInputStream stream (bomText, 6, false);
    // The expected text starts behind the mark, so the stream version has to skip it too.
    EXPECT_EQ (kelt::textFromStream (stream), kelt::textFromUtf8 (bomText + 3, 3));
}

TEST (SplitLines, TrimsAndDropsBlankLinesOverTheWholeArray)
{
    const char text[] = "a\r\n\r\n b \n";
    juce::StringArray lines;
    // One is subtracted to leave out the terminating zero of the literal.
    kelt::linesFromUtf8 (text, sizeof (text) - 1, lines);
    EXPECT_EQ (lines, juce::StringArray ({ "a", "b" }));

    juce::StringArray kept { "  old  " };
    // With false and true the lines stay untrimmed and blank ones are kept. New lines go behind
    // the existing elements.
    kelt::splitLines ("x\r\ny", kept, false, true);
    EXPECT_EQ (kept, juce::StringArray ({ "  old  ", "x", "", "y" }));

    juce::StringArray trimmed { "  old  " };
    // Trimming and dropping blanks also cover what was in the array before, so "  old  " changes
    // to "old".
    kelt::splitLines ("x\n\n", trimmed, true, false);
    EXPECT_EQ (trimmed, juce::StringArray ({ "old", "x" }));
}

TEST (TextShaping, NewlinesBecomeSpacesOneForOneAndTrailingSetCharactersGo)
{
    // A carriage return and line feed become two spaces, so the text keeps its length and
    // positions in it stay valid.
    EXPECT_EQ (kelt::newlinesToSpaces ("a\r\nb\nc"), "a  b c");
    const std::pair<const char*, const char*> trims[] = { { "name. .", "name" }, { "...", "" }, { "name", "name" } };
    for (const auto& [text, expected] : trims)
        EXPECT_EQ (kelt::trimEndCharacters (text, ". "), juce::String (expected)) << text;
}

TEST (OpenInput, UnwrapsZlibAndBuffersAsTheFormatSays)
{
    juce::MemoryOutputStream packed;
    {
        // The compressor has to be destroyed before the packed data is used, because it writes the
        // end of the compressed data when it closes.
        juce::GZIPCompressorOutputStream zip (packed, 9); // zlib format by default
        zip << "hello, stream";
    }
    auto input = kelt::openInput ({ 1, 64 }, std::make_unique<juce::MemoryInputStream> (packed.getMemoryBlock(), true));
    ASSERT_NE (dynamic_cast<juce::BufferedInputStream*> (input.get()), nullptr);
    EXPECT_EQ (input->readEntireStreamAsString(), "hello, stream");

    // The unique_ptr below takes ownership; this pointer is kept only to show that a default
    // format returns the same stream without a wrapper.
    auto* raw = new juce::MemoryInputStream ("x", 1, false);
    auto same = kelt::openInput ({}, std::unique_ptr<juce::InputStream> (raw));
    EXPECT_EQ (same.get(), raw);
}

TEST (Quote, IsTheInverseOfUnquote)
{
    // The texts contain quotes and escapes in awkward places: next to each other, and an escape at
    // the very end, which must not swallow the closing quote.
    for (const juce::String text : { "", "plain", "say \"hi\"", "back\\slash", "\\\"", "ends with \\", "é \u00fc" })
    {
        const auto literal = kelt::quote (text, '"', '\\');
        EXPECT_TRUE (literal.startsWithChar ('"') && literal.endsWithChar ('"')) << literal;
        EXPECT_EQ (text, kelt::unquote (literal, '"', '\\')) << literal;
    }
    EXPECT_EQ (juce::String ("\"a\\\"b\\\\c\""), kelt::quote ("a\"b\\c", '"', '\\'));
    // When quote and escape are the same character, an inner quote is simply doubled.
    EXPECT_EQ (juce::String ("'it''s'"), kelt::quote ("it's", '\'', '\''));
}
