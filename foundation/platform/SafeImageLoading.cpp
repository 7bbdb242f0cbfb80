#include "foundation/platform/SafeImageLoading.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <optional>

// libpng's BGR and BGRA orders are JUCE's pixel layouts on little-endian machines only.
#if ! JUCE_LITTLE_ENDIAN
 #error "The PNG pixel orders below assume a little-endian machine"
#endif

namespace core
{
namespace
{
constexpr int readChunkBytes = 64 * 1024;

bool isWithinSideLimit (png_uint_32 width, png_uint_32 height)
{
    return width > 0 && height > 0 && width <= (png_uint_32) maximumImageSide && height <= (png_uint_32) maximumImageSide;
}

/** libpng's simplified reader sets its own jump point around every call, so damaged data
    ends in a return value, never in a jump out of a finished frame. */
juce::Image decodePng (const void* data, size_t size)
{
    png_image header {};
    header.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&header, data, size) == 0)
        return {};
    if (! isWithinSideLimit (header.width, header.height))
    {
        png_image_free (&header);
        return {};
    }
    // As JUCE's own reader: pictures without transparency are RGB, the others ARGB. Both
    // lie in memory blue first; ARGB is premultiplied, which libpng's 8-bit output is not.
    const bool hasAlpha = (header.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    header.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    juce::Image picture (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) header.width, (int) header.height, false);
    {
        juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
        if (png_image_finish_read (&header, nullptr, pixels.data, pixels.lineStride, nullptr) == 0)
            return {};
        if (hasAlpha)
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                    reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->premultiply();
    }
    picture.getProperties()->set ("originalImageHadAlpha", hasAlpha);
    return picture;
}

/** JUCE takes any data whose second to fourth bytes read "PNG" for a PNG, whatever the
    rest of the signature: all of it goes to the safe reader, which refuses what is no PNG. */
bool looksLikePng (const void* data, size_t size)
{
    return size >= 4 && std::memcmp (static_cast<const char*> (data) + 1, "PNG", 3) == 0;
}

/** The size of a GIF's first image as JUCE's reader finds it: past the colour table, over
    extensions (a graphic control extension reads one block more when its first is empty)
    and stray bytes, to the first image descriptor. */
std::optional<juce::Point<int>> declaredGifSize (const std::uint8_t* data, size_t size)
{
    if (size < 13)
        return std::nullopt;
    size_t at = 13;
    if ((data[10] & 0x80) != 0)
        at += 3 * (size_t) (2 << (data[10] & 7));
    const auto readBlock = [&]() -> int
    {
        if (at >= size)
            return -1;
        const int length = data[at++];
        at += (size_t) length;
        return at <= size ? length : -1;
    };
    while (at < size)
    {
        const auto code = data[at++];
        if (code == ';')
            return std::nullopt;
        if (code == '!')
        {
            if (at >= size)
                return std::nullopt;
            if (data[at++] == 0xf9 && readBlock() < 0)
                return std::nullopt;
            int length = 0;
            do
                length = readBlock();
            while (length > 0);
            if (length < 0)
                return std::nullopt;
            continue;
        }
        if (code != ',')
            continue;
        if (at + 9 > size)
            return std::nullopt;
        return juce::Point<int> (data[at + 4] | data[at + 5] << 8, data[at + 6] | data[at + 7] << 8);
    }
    return std::nullopt;
}

/** The picture size a GIF's first image or a JPEG's first frame header declares, or
    nothing when the data holds none. JUCE allocates whatever the header declares before
    it decodes a pixel, so the size is checked first. */
std::optional<juce::Point<int>> declaredSize (const std::uint8_t* data, size_t size)
{
    if (size >= 6 && std::memcmp (data, "GIF", 3) == 0)
        return declaredGifSize (data, size);
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8)
        return std::nullopt;
    // As libjpeg's marker reader: stray bytes and fill bytes before a marker are passed over.
    for (size_t at = 2; at + 4 <= size;)
    {
        const auto code = data[at + 1];
        if (data[at] != 0xff || code == 0xff)
        {
            ++at;
            continue;
        }
        if (code == 0x00 || code == 0x01 || (code >= 0xd0 && code <= 0xd8))
        {
            at += 2;
            continue;
        }
        const auto length = (size_t) (data[at + 2] << 8 | data[at + 3]);
        const bool isFrameHeader = code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
        if (isFrameHeader)
        {
            if (length < 7 || at + 9 > size)
                return std::nullopt;
            return juce::Point<int> (data[at + 7] << 8 | data[at + 8], data[at + 5] << 8 | data[at + 6]);
        }
        if (code == 0xda || code == 0xd9)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

/** JPEG and GIF through JUCE's own formats, asked one by one, so that nothing reaches
    JUCE's PNG reader the way `juce::ImageFileFormat::loadFrom` would send it. */
juce::Image decodeJpegOrGif (const void* data, size_t size)
{
    if (const auto declared = declaredSize (static_cast<const std::uint8_t*> (data), size);
        declared && (declared->x > maximumImageSide || declared->y > maximumImageSide))
        return {};
    juce::JPEGImageFormat jpeg;
    juce::GIFImageFormat gif;
    for (juce::ImageFileFormat* format : { static_cast<juce::ImageFileFormat*> (&jpeg), static_cast<juce::ImageFileFormat*> (&gif) })
    {
        juce::MemoryInputStream probe (data, size, false);
        if (! format->canUnderstand (probe))
            continue;
        juce::MemoryInputStream stream (data, size, false);
        auto picture = format->decodeImage (stream);
        if (picture.getWidth() > maximumImageSide || picture.getHeight() > maximumImageSide)
            return {};
        return picture;
    }
    return {};
}
} // namespace

juce::Image loadImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maximumImageBytes)
        return {};
    if (looksLikePng (data, size))
        return decodePng (data, size);
    return decodeJpegOrGif (data, size);
}

juce::Image loadImage (juce::InputStream& stream)
{
    juce::MemoryBlock data;
    juce::HeapBlock<char> chunk (readChunkBytes);
    for (;;)
    {
        const int read = stream.read (chunk.get(), readChunkBytes);
        if (read <= 0)
            break;
        if (data.getSize() + (size_t) read > maximumImageBytes)
            return {};
        data.append (chunk.get(), (size_t) read);
    }
    return loadImage (data.getData(), data.getSize());
}

juce::Image loadImage (const juce::File& file)
{
    // The size is checked before anything is read, so a huge file costs nothing.
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maximumImageBytes)
        return {};
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};
    return loadImage (stream);
}

juce::Image loadCachedImage (const juce::File& file)
{
    const auto hashCode = file.hashCode64();
    auto picture = juce::ImageCache::getFromHashCode (hashCode);
    if (picture.isNull())
    {
        picture = loadImage (file);
        juce::ImageCache::addImageToCache (picture, hashCode);
    }
    return picture;
}

juce::Image loadCachedImage (const void* data, size_t size)
{
    const auto hashCode = (juce::int64) (juce::pointer_sized_int) data;
    auto picture = juce::ImageCache::getFromHashCode (hashCode);
    if (picture.isNull())
    {
        picture = loadImage (data, size);
        juce::ImageCache::addImageToCache (picture, hashCode);
    }
    return picture;
}
} // namespace core
