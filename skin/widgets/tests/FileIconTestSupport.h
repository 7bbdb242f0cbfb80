/*
 * Helpers for the file icon tests: they make solid images, encode them as PNG with an optional
 * text entry, and redirect the cache home. To add the entry, pngBytes encodes the image normally,
 * then splices in a chunk of its own, sealed with the checksum from pngCrc.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>
#include <optional>

namespace skin_widgets_test
{
/** A solid image of one colour. */
inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

inline juce::uint32 pngCrc (const juce::uint8* data, size_t size)
{
    // Bitwise CRC-32 as PNG requires it, lowest bit first. In the inner loop, 0 - (crc & 1) is all
    // ones or zero, so the polynomial is applied only when the bit shifted out is set.
    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

/** The image as PNG bytes, with a "tEXt" chunk (key, value) right after the header when a key is given. */
inline juce::MemoryBlock pngBytes (const juce::Image& image, const juce::String& key = {}, const juce::String& value = {})
{
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat().writeImageToStream (image, encoded);
    if (key.isEmpty())
        return encoded.getMemoryBlock();

    const auto png = encoded.getMemoryBlock();
    // The signature takes 8 bytes and the header chunk 25: length 4, type 4, data 13, checksum 4.
    constexpr size_t afterHeader = 8 + 25;
    juce::MemoryOutputStream chunk;
    const auto keyText = key.toStdString(), valueText = value.toStdString();
    chunk.write ("tEXt", 4);
    chunk.write (keyText.data(), keyText.size());
    // The zero byte separates key from value.
    chunk.writeByte (0);
    chunk.write (valueText.data(), valueText.size());
    const auto body = chunk.getMemoryBlock();

    juce::MemoryOutputStream out;
    out.write (png.getData(), afterHeader);
    // The length counts the data only, so the four type letters are subtracted; the checksum below
    // covers type and data.
    out.writeIntBigEndian ((int) body.getSize() - 4);
    out.write (body.getData(), body.getSize());
    out.writeIntBigEndian ((int) pngCrc (static_cast<const juce::uint8*> (body.getData()), body.getSize()));
    out.write (static_cast<const char*> (png.getData()) + afterHeader, png.getSize() - afterHeader);
    return out.getMemoryBlock();
}

/** Points XDG_CACHE_HOME at a folder while it lives, then restores it. */
class ScopedCacheHome
{
public:
    explicit ScopedCacheHome (const juce::File& folder)
    {
        if (const char* old = std::getenv ("XDG_CACHE_HOME"))
            previous = old;
        setenv ("XDG_CACHE_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedCacheHome()
    {
        if (previous)
            setenv ("XDG_CACHE_HOME", previous->toRawUTF8(), 1);
        else
            unsetenv ("XDG_CACHE_HOME");
    }

    ScopedCacheHome (const ScopedCacheHome&) = delete;
    ScopedCacheHome& operator= (const ScopedCacheHome&) = delete;

private:
    // Empty means the variable was unset, which differs from being set to an empty text. The old
    // value is copied here before setenv can invalidate the pointer from getenv.
    std::optional<juce::String> previous;
};
} // namespace skin_widgets_test
