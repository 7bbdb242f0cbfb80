#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

/** PNG data damaged in the ways that bring JUCE's own PNG reader down, for the tests of
    every place that reads pictures from outside. */
namespace damaged_pictures
{
using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf (const void* data, size_t size)
{
    const auto* begin = static_cast<const std::uint8_t*> (data);
    return Bytes (begin, begin + size);
}

inline Bytes pngOf (const juce::Image& picture)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (picture, out);
    return bytesOf (out.getData(), out.getDataSize());
}

inline Bytes truncated (Bytes bytes, size_t length)
{
    bytes.resize (std::min (length, bytes.size()));
    return bytes;
}

inline std::uint32_t crcOf (const std::uint8_t* data, size_t size)
{
    std::uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

inline std::uint32_t readBigEndian (const std::uint8_t* p)
{
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
}

inline void writeBigEndian (std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (std::uint8_t) (value >> (24 - 8 * i));
}

/** Where the chunk of `type` starts (its length field), or the size when there is none. */
inline size_t findChunk (const Bytes& png, const char* type)
{
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + readBigEndian (&png[at]))
        if (std::memcmp (&png[at + 4], type, 4) == 0)
            return at;
    return png.size();
}

/** Changes a chunk's data with `change` and sets its CRC right again, so only the
    content is damaged and every check of the chunks still passes. */
inline Bytes withChunkChanged (Bytes png, const char* type, const std::function<void (std::uint8_t*, size_t)>& change)
{
    const auto at = findChunk (png, type);
    const auto length = readBigEndian (&png[at]);
    change (&png[at + 8], length);
    writeBigEndian (&png[at + 8 + length], crcOf (&png[at + 4], length + 4));
    return png;
}

inline Bytes withBadCrc (Bytes png, const char* type)
{
    const auto at = findChunk (png, type);
    png[at + 8 + readBigEndian (&png[at])] ^= 0x5a;
    return png;
}

inline Bytes withDeclaredSize (Bytes png, std::uint32_t width, std::uint32_t height)
{
    return withChunkChanged (std::move (png), "IHDR", [width, height] (std::uint8_t* data, size_t)
                             {
                                 writeBigEndian (data, width);
                                 writeBigEndian (data + 4, height);
                             });
}

/** Compressed image data whose middle is overwritten, CRCs right: the zlib stream breaks
    only once the pixels are read. */
inline Bytes withDamagedImageData (Bytes png)
{
    return withChunkChanged (std::move (png), "IDAT", [] (std::uint8_t* data, size_t length)
                             {
                                 for (size_t i = 2; i < length; ++i)
                                     data[i] = (std::uint8_t) (0xa5 ^ i);
                             });
}

/** A picture's PNG cut inside its image data. */
inline Bytes cutInImageData (Bytes png)
{
    const auto at = findChunk (png, "IDAT");
    return truncated (std::move (png), at + 12);
}

inline bool writeTo (const juce::File& file, const Bytes& bytes)
{
    return file.getParentDirectory().createDirectory() && file.replaceWithData (bytes.data(), bytes.size());
}
} // namespace damaged_pictures
