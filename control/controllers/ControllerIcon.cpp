/*
 * Turns icons into base-64 text and back, and reads an image's width and height from its header
 * without decoding pixels. decode goes from cheap checks to costly work: the byte count in front,
 * the base-64 data, the declared size, and only then the image loader. A failure at any stage
 * gives an invalid image.
 */
#include "control/controllers/ControllerIcon.h"

#include "foundation/platform/SafeImageLoading.h"

#include <cstring>
#include <limits>

namespace control
{
namespace
{
uint32_t bigEndian16 (const uint8_t* p) noexcept
{
    return (uint32_t (p[0]) << 8) | p[1];
}

uint32_t bigEndian32 (const uint8_t* p) noexcept
{
    return (bigEndian16 (p) << 16) | bigEndian16 (p + 2);
}

std::optional<juce::Point<int>> sizeOf (uint32_t width, uint32_t height)
{
    // A value above the int range would turn negative in the cast and slip under decode's upper
    // limit, so it is reported as the largest int instead.
    if (width > 0x7fffffff || height > 0x7fffffff)
        return juce::Point<int> (std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    return juce::Point<int> ((int) width, (int) height);
}

std::optional<juce::Point<int>> readPngSize (const uint8_t* bytes, size_t size)
{
    static const uint8_t signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    // 24 bytes reach to the end of the height: signature 8, chunk length 4, "IHDR" 4, width 4,
    // height 4. The length is tested first so that no read passes the end.
    if (size < 24 || std::memcmp (bytes, signature, sizeof (signature)) != 0 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return sizeOf (bigEndian32 (bytes + 16), bigEndian32 (bytes + 20));
}

std::optional<juce::Point<int>> readGifSize (const uint8_t* bytes, size_t size)
{
    // The four letters cover both GIF87a and GIF89a. Sizes are little-endian: bytes 0x40 0x01 mean
    // 320.
    if (size < 10 || std::memcmp (bytes, "GIF8", 4) != 0)
        return std::nullopt;
    // The frames of a GIF may not exceed its logical screen as JUCE decodes it.
    return sizeOf (uint32_t (bytes[6]) | (uint32_t (bytes[7]) << 8), uint32_t (bytes[8]) | (uint32_t (bytes[9]) << 8));
}

bool isJpegFrameMarker (uint8_t marker) noexcept
{
    // The three exceptions lie in the frame range but carry no frame size: Huffman tables, a
    // reserved code and arithmetic-coding settings.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

std::optional<juce::Point<int>> readJpegSize (const uint8_t* bytes, size_t size)
{
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return std::nullopt;

    size_t pos = 2;
    while (pos + 4 <= size)
    {
        if (bytes[pos] != 0xff)
            return std::nullopt;
        const auto marker = bytes[pos + 1];
        if (marker == 0xff)
        {
            // Only one byte is skipped, since the second 0xff may itself begin the marker.
            ++pos; // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9))
        {
            pos += 2; // markers without a length
            continue;
        }
        const auto length = bigEndian16 (bytes + pos + 2);
        // The length counts its own two bytes. A segment at 2 with length 16 is followed by one at
        // 2 + 2 + 16 = 20.
        if (length < 2)
            return std::nullopt;
        if (isJpegFrameMarker (marker))
        {
            if (pos + 9 > size)
                return std::nullopt;
            // Height is stored before width, after the marker, length and one precision byte,
            // hence offset 7 before offset 5.
            return sizeOf (bigEndian16 (bytes + pos + 7), bigEndian16 (bytes + pos + 5));
        }
        pos += 2 + length;
    }
    return std::nullopt;
}
} // namespace

juce::String ControllerIcon::encode (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, png))
        return {};
    return png.getMemoryBlock().toBase64Encoding();
}

juce::Image ControllerIcon::decode (const juce::String& text)
{
    // JUCE's decoder allocates whatever count the text declares, so the count is
    // checked first: digits only, within the limit, and no more than the text holds.
    const int dot = text.indexOfChar ('.');
    const auto count = text.substring (0, dot);
    // A missing dot gives -1 and a leading one 0; both are refused. Ten digits fit easily into 64
    // bits.
    if (dot <= 0 || dot > 10 || ! count.containsOnly ("0123456789"))
        return {};
    const auto declaredBytes = count.getLargeIntValue();
    // Each character carries 6 bits: "3.abcd" has four after the dot, so it can hold 4 * 6 / 8 = 3
    // bytes and passes.
    const auto carriedBytes = (int64_t) (text.length() - dot - 1) * 6 / 8;
    if (declaredBytes > maxDataBytes || declaredBytes > carriedBytes)
        return {};

    juce::MemoryBlock data;
    if (! data.fromBase64Encoding (text))
        return {};

    const auto declared = readDeclaredSize (data);
    if (! declared || declared->x > maxDecodedSide || declared->y > maxDecodedSide)
        return {};
    return core::loadImage (data.getData(), data.getSize());
}

std::optional<juce::Point<int>> ControllerIcon::readDeclaredSize (const juce::MemoryBlock& data)
{
    // Each reader checks the size before touching the bytes, so an empty block is fine.
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    const auto size = data.getSize();
    if (auto png = readPngSize (bytes, size))
        return png;
    if (auto gif = readGifSize (bytes, size))
        return gif;
    return readJpegSize (bytes, size);
}
} // namespace control
