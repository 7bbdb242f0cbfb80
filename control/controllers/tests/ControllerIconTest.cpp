/*
 * Checks the text form in which controller icons are stored: PNG bytes in JUCE's MemoryBlock
 * base-64 form, a byte count, a dot and 6-bit characters. A second decoder written here confirms
 * the format without relying on JUCE to read its own output. The remaining tests feed in malformed
 * counts, images with huge declared dimensions and the headers of several formats, since a reader
 * has to judge a size before it allocates memory for it.
 */
#include "control/controllers/ControllerIcon.h"

#include <gtest/gtest.h>

namespace control
{
namespace
{
/** The base-64 form written out independently of JUCE: byte count, ".", then
    6-bit groups taken from the lowest bits up, over ".A-Za-z0-9+". */
juce::MemoryBlock decodeIndependently (const juce::String& text)
{
    // A character's position is its value: "." is 0, "A" is 1 and "+" is 63.
    const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    const int dot = text.indexOfChar ('.');
    // Zero-filled, because the loop below only sets bits and never clears one.
    juce::MemoryBlock bytes ((size_t) text.substring (0, dot).getIntValue(), true);
    auto* data = static_cast<uint8_t*> (bytes.getData());
    // Counts bits across the whole text. Bit b of character i lands at 6 * i + b, so bit 2 of the
    // second character is bit 8, the lowest bit of the second byte.
    size_t bit = 0;
    for (auto c : text.substring (dot + 1))
    {
        const int value = alphabet.indexOfChar (c);
        // A character outside the alphabet gives -1 and fails the calling test.
        EXPECT_GE (value, 0);
        // The last character may carry bits beyond the final byte; the size check drops them.
        for (int b = 0; b < 6; ++b, ++bit)
            if ((value >> b) & 1 && bit / 8 < bytes.getSize())
                data[bit / 8] = (uint8_t) (data[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}

// The orange block covers x 10 to 39 and y 12 to 31 on a transparent ground, so (10, 12) is its
// corner and (9, 12) lies just outside.
juce::Image testImage()
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::orange);
    g.fillRect (10, 12, 30, 20);
    return image;
}

TEST (ControllerIconTest, TheStoredFormIsThePngInMemoryBlockBase64Form)
{
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (testImage(), png));

    const auto text = ControllerIcon::encode (testImage());

    const auto count = juce::String ((int) png.getDataSize());
    ASSERT_TRUE (text.startsWith (count + "."));
    // Eight bits per byte in groups of six, rounded up: 4 bytes are 32 bits and need (32 + 5) / 6
    // = 6 characters.
    EXPECT_EQ ((int) ((png.getDataSize() * 8 + 5) / 6), text.length() - count.length() - 1);
    EXPECT_EQ (png.getMemoryBlock(), decodeIndependently (text));
}

TEST (ControllerIconTest, AnEncodedIconDecodesToTheSamePixels)
{
    const auto decoded = ControllerIcon::decode (ControllerIcon::encode (testImage()));
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (juce::Colours::orange.getARGB(), decoded.getPixelAt (10, 12).getARGB());
    // Transparency has to survive, and the edge must not move by a pixel.
    EXPECT_EQ (0, decoded.getPixelAt (9, 12).getAlpha());
}

TEST (ControllerIconTest, AnInvalidImageEncodesToNothing)
{
    EXPECT_EQ ("", ControllerIcon::encode (juce::Image()));
}

class RefusedIconTextTest : public ::testing::TestWithParam<juce::String>
{
};

TEST_P (RefusedIconTextTest, ReadsAsNoIcon)
{
    EXPECT_FALSE (ControllerIcon::decode (GetParam()).isValid());
}

// Swaps only the count and keeps the dot and the valid characters, so nothing but the count is
// wrong.
juce::String withCount (const juce::String& count)
{
    const auto text = ControllerIcon::encode (testImage());
    return count + text.substring (text.indexOfChar ('.'));
}

// The short texts disagree with their counts: 12 bytes need 16 characters and 4 bytes need 6, but
// both have 3.
INSTANTIATE_TEST_SUITE_P (Texts, RefusedIconTextTest,
                          ::testing::Values (juce::String(), juce::String ("no dot"), juce::String ("12.abc"),
                                             // Counts JUCE would allocate without looking.
                                             withCount ("2000000000"), withCount ("-5"), withCount ("99999999999"),
                                             withCount ("+12"), juce::String ("4.") + juce::String::repeatedString ("A", 3)));

TEST (ControllerIconTest, AnImageDeclaringAHugeSizeIsNotDecoded)
{
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (testImage(), png));
    juce::MemoryBlock bytes (png.getMemoryBlock());
    // A PNG starts with an 8-byte signature, then a 4-byte length and a 4-byte chunk type, so the
    // big-endian width sits in bytes 16 to 19.
    auto* data = static_cast<uint8_t*> (bytes.getData());
    // IHDR width 0x00010000: far beyond an icon (the CRC no longer matches either).
    data[16] = 0;
    data[17] = 1;
    data[18] = 0;
    data[19] = 0;

    const auto declared = ControllerIcon::readDeclaredSize (bytes);
    ASSERT_TRUE (declared.has_value());
    EXPECT_EQ (65536, declared->x);
    // The base-64 text is well formed here, so the refusal concerns the image and not the count.
    EXPECT_FALSE (ControllerIcon::decode (bytes.toBase64Encoding()).isValid());
}

TEST (ControllerIconTest, DeclaredSizesOfTheFormatsJuceReads)
{
    const auto declaredSizeOf = [] (juce::ImageFileFormat& format) -> std::optional<juce::Point<int>>
    {
        juce::MemoryOutputStream out;
        // Different sides, so a reader that swaps width and height is caught.
        juce::Image image (juce::Image::RGB, 37, 21, true);
        // A failed write gives (-1, -1), which cannot be taken for a real size or for an
        // unrecognised format.
        if (! format.writeImageToStream (image, out))
            return juce::Point<int> (-1, -1);
        return ControllerIcon::readDeclaredSize (out.getMemoryBlock());
    };

    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    EXPECT_EQ (juce::Point<int> (37, 21), declaredSizeOf (png));
    EXPECT_EQ (juce::Point<int> (37, 21), declaredSizeOf (jpeg));

    // JUCE cannot write GIF, so the header is spelled out: a 6-byte signature, then width and
    // height as little-endian 16-bit values, 0x25 = 37 and 0x15 = 21.
    const char gif[] = "GIF89a\x25\x00\x15\x00";
    EXPECT_EQ (juce::Point<int> (37, 21), ControllerIcon::readDeclaredSize (juce::MemoryBlock (gif, 10)));
    EXPECT_FALSE (ControllerIcon::readDeclaredSize (juce::MemoryBlock ("plain text", 10)).has_value());
}
} // namespace
} // namespace control
