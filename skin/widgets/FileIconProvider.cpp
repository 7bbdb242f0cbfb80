/*
 * Finds or draws an icon that fits a square of the requested size. It tries three sources in
 * order: a thumbnail from the desktop's shared cache, the file itself if it is a picture, and a
 * drawn page or folder. Cached thumbnails are located by an MD5 of the file's URI and used only
 * when the modification time stored in them matches the file's. Both image sources pass a check of
 * file size and pixel count, the latter read from the header bytes, before anything is decoded. No
 * icon is kept between calls, so each request reads its files again.
 */
#include "skin/widgets/FileIconProvider.h"

#include "database/browser/FileKinds.h"
#include "foundation/platform/SafeImageLoading.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace sorvane
{
namespace
{
struct SizeFolder
{
    const char* name;
    int pixels;
};

// Must stay in ascending order of size, as findThumbnail() walks it forwards for the smallest fit
// and backwards for the biggest remainder.
constexpr std::array<SizeFolder, 4> sizeFolders { { { "normal", 128 }, { "large", 256 }, { "x-large", 512 }, { "xx-large", 1024 } } };

/** Bytes [offset, offset + count) of a file, fewer at its end. */
juce::MemoryBlock readBytes (juce::FileInputStream& in, juce::int64 offset, size_t count)
{
    juce::MemoryBlock block;
    if (! in.setPosition (offset))
        return block;
    block.setSize (count);
    // A read may fall short or fail with a negative count; the block is cut to what came, so
    // callers test its size before using it.
    const auto got = in.read (block.getData(), (int) count);
    block.setSize ((size_t) juce::jmax (0, got));
    return block;
}

// The caller must have made sure that the block holds four bytes from this offset on; bytes 00 00
// 01 00 give 256.
juce::uint32 bigEndian32 (const juce::MemoryBlock& b, size_t at)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (b.getData()) + at);
}

juce::uint16 bigEndian16 (const juce::MemoryBlock& b, size_t at)
{
    return juce::ByteOrder::bigEndianShort (static_cast<const char*> (b.getData()) + at);
}

juce::uint16 littleEndian16 (const juce::MemoryBlock& b, size_t at)
{
    return juce::ByteOrder::littleEndianShort (static_cast<const char*> (b.getData()) + at);
}

bool startsWith (const juce::MemoryBlock& b, std::initializer_list<juce::uint8> bytes)
{
    if (b.getSize() < bytes.size())
        return false;
    size_t i = 0;
    for (auto expected : bytes)
        if (static_cast<const juce::uint8*> (b.getData())[i++] != expected)
            return false;
    return true;
}

/** The first frame header of a JPEG (any SOF marker but DHT, JPG and DAC) gives its size. */
juce::Rectangle<int> readJpegSize (juce::FileInputStream& in)
{
    juce::int64 at = 2;
    // The cap bounds the number of seeks in a damaged file that never reaches a frame header.
    for (int segments = 0; segments < 4096; ++segments)
    {
        // Nine bytes reach the end of the width in a frame header; four are enough to skip another
        // segment.
        const auto header = readBytes (in, at, 9);
        if (header.getSize() < 4 || static_cast<const juce::uint8*> (header.getData())[0] != 0xff)
            return {};
        const auto marker = static_cast<const juce::uint8*> (header.getData())[1];
        const auto length = bigEndian16 (header, 2);
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame)
        {
            if (header.getSize() < 9)
                return {};
            // JPEG stores the height before the width, hence offset 7 before 5.
            return { (int) bigEndian16 (header, 7), (int) bigEndian16 (header, 5) };
        }
        if (length < 2)
            return {};
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next at 20.
        at += 2 + length;
    }
    return {};
}

/** Fits the image into a square, keeping its proportions. */
juce::Image fitInto (const juce::Image& image, int size)
{
    if (! image.isValid())
        return {};
    // The tighter side decides, and small images grow too: 400 by 200 into 100 gives 100 by 50,
    // and 50 by 50 gives 100 by 100.
    const auto scale = juce::jmin ((double) size / image.getWidth(), (double) size / image.getHeight());
    // A very thin image would round to zero: 1000 by 1 into 100 keeps a height of 1.
    const auto w = juce::jmax (1, juce::roundToInt (image.getWidth() * scale));
    const auto h = juce::jmax (1, juce::roundToInt (image.getHeight() * scale));
    if (w == image.getWidth() && h == image.getHeight())
        return image;
    return image.rescaled (w, h, juce::Graphics::highResamplingQuality);
}

/** Decodes an image file unless its size is out of bounds or its header is unreadable. */
juce::Image loadBoundedImage (const juce::File& file)
{
    if (file.getSize() > FileIconProvider::maxFileBytes)
        return {};
    const auto size = FileIconProvider::readImageSize (file);
    // An unreadable size comes back empty and is refused here. The cast makes the product 64-bit,
    // since 65535 times 65535 doesn't fit an int.
    if (size.isEmpty() || (juce::int64) size.getWidth() * size.getHeight() > FileIconProvider::maxPixels)
        return {};
    return core::loadImage (file);
}

std::optional<juce::Image> findThumbnail (const juce::File& file, int size)
{
    // The smallest cached size that is big enough, else the biggest there is.
    std::vector<SizeFolder> order;
    // For size 200 the order becomes 256, 512, 1024, then 128; for 2000 it is 1024, 512, 256, 128.
    for (const auto& folder : sizeFolders)
        if (folder.pixels >= size)
            order.push_back (folder);
    for (auto it = sizeFolders.rbegin(); it != sizeFolders.rend(); ++it)
        if (it->pixels < size)
            order.push_back (*it);

    // The stored time is text in whole seconds, so 12345678 ms is compared as "12345".
    const auto modified = juce::String (file.getLastModificationTime().toMilliseconds() / 1000);
    for (const auto& folder : order)
    {
        const auto thumbnail = FileIconProvider::getThumbnailFile (file, folder.name);
        if (! thumbnail.existsAsFile() || FileIconProvider::readPngText (thumbnail, "Thumb::MTime") != modified)
            continue;
        auto image = loadBoundedImage (thumbnail);
        // A thumbnail that fails to decode doesn't end the search; the next size is tried.
        if (image.isValid())
            return fitInto (image, size);
    }
    return std::nullopt;
}

juce::String labelFor (const juce::File& file)
{
    if (file.isDirectory())
        return {};
    // Drops the dot and keeps at most four characters: ".flac" gives "FLAC", ".blend" gives
    // "BLEN".
    return file.getFileExtension().substring (1, 5).toUpperCase();
}
} // namespace

//==============================================================================
FileIconProvider::Icon FileIconProvider::getIcon (const juce::File& file, int sizeInPixels)
{
    if (sizeInPixels < 1 || ! file.exists())
        return {};

    if (! file.isDirectory())
    {
        if (auto thumbnail = findThumbnail (file, sizeInPixels))
            return { *thumbnail, Source::thumbnail };

        if (samples::FileKinds::isOfKind (file, samples::FileKinds::picture))
            if (auto picture = loadBoundedImage (file); picture.isValid())
                return { fitInto (picture, sizeInPixels), Source::picture };
    }

    return { drawKindIcon (file, sizeInPixels), Source::kind };
}

//==============================================================================
juce::String FileIconProvider::getFileUri (const juce::File& file)
{
    // Unreserved characters and those a path may hold stay as they are; every other byte
    // of the UTF-8 path is escaped with upper-case hexadecimal, as GLib names thumbnails.
    static const juce::String kept ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/");
    juce::String uri ("file://");
    const auto path = file.getFullPathName().toStdString();
    for (const auto c : path)
    {
        // A char may be signed; without the cast the byte 0xc3 could turn negative and print as
        // more than two digits. A space becomes %20.
        const auto byte = static_cast<juce::uint8> (c);
        if (byte < 0x80 && kept.containsChar ((juce::juce_wchar) byte))
            uri << juce::String::charToString ((juce::juce_wchar) byte);
        else
            uri << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    }
    return uri;
}

juce::File FileIconProvider::getThumbnailCacheFolder()
{
    const auto cache = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    // XDG has a relative location ignored.
    if (juce::File::isAbsolutePath (cache))
        return juce::File (cache).getChildFile ("thumbnails");
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache").getChildFile ("thumbnails");
}

juce::File FileIconProvider::getThumbnailFile (const juce::File& file, const juce::String& sizeFolderName)
{
    // The hash covers the exact URI bytes, so any change in the escaping above would miss
    // thumbnails that other programs have stored.
    const auto uri = getFileUri (file).toStdString();
    const auto hash = juce::MD5 (uri.data(), uri.size()).toHexString();
    return getThumbnailCacheFolder().getChildFile (sizeFolderName).getChildFile (hash + ".png");
}

//==============================================================================
juce::String FileIconProvider::readPngText (const juce::File& pngFile, const juce::String& key)
{
    juce::FileInputStream in (pngFile);
    if (! in.openedOk())
        return {};

    const auto signature = readBytes (in, 0, 8);
    if (! startsWith (signature, { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a }))
        return {};

    // Larger text chunks are stepped over, not treated as an error.
    constexpr juce::uint32 maxTextBytes = 1 << 16;
    juce::int64 at = 8;
    while (at + 8 <= in.getTotalLength())
    {
        const auto header = readBytes (in, at, 8);
        if (header.getSize() < 8)
            return {};
        const auto length = bigEndian32 (header, 0);
        const auto type = juce::String (static_cast<const char*> (header.getData()) + 4, 4);
        // PNG limits a chunk to 2^31 - 1 bytes, so a larger length means a damaged file.
        if (type == "IEND" || length > 0x7fffffffu)
            return {};
        if (type == "tEXt" && length <= maxTextBytes)
        {
            const auto data = readBytes (in, at + 8, length);
            const auto* bytes = static_cast<const char*> (data.getData());
            // A tEXt chunk is the key, a zero byte, then the value; without the zero byte it is
            // passed over.
            const auto separator = std::find (bytes, bytes + data.getSize(), '\0');
            if (separator != bytes + data.getSize() && juce::String (bytes, (size_t) (separator - bytes)) == key)
                return juce::String (juce::CharPointer_UTF8 (separator + 1), (size_t) (bytes + data.getSize() - separator - 1));
        }
        // Twelve bytes surround the data: length, type and checksum. A 13-byte chunk at 8 puts the
        // next at 33.
        at += 12 + (juce::int64) length;
    }
    return {};
}

juce::Rectangle<int> FileIconProvider::readImageSize (const juce::File& imageFile)
{
    juce::FileInputStream in (imageFile);
    if (! in.openedOk())
        return {};

    // Twenty-six bytes reach the end of the height in a BMP header, the furthest of the fields
    // read from this block.
    const auto head = readBytes (in, 0, 26);
    // The first chunk's data begins at 16, after signature, length and type. Capping the unsigned
    // values keeps them from turning negative as int.
    if (startsWith (head, { 0x89, 'P', 'N', 'G' }) && head.getSize() >= 24)
        return { (int) juce::jmin<juce::uint32> (bigEndian32 (head, 16), 0x7fffffff),
                 (int) juce::jmin<juce::uint32> (bigEndian32 (head, 20), 0x7fffffff) };
    if (startsWith (head, { 'G', 'I', 'F' }) && head.getSize() >= 10)
        return { (int) littleEndian16 (head, 6), (int) littleEndian16 (head, 8) };
    if (startsWith (head, { 'B', 'M' }) && head.getSize() >= 26)
    {
        const auto* bytes = static_cast<const char*> (head.getData());
        const auto width = (int) juce::ByteOrder::littleEndianInt (bytes + 18);
        const auto height = (int) juce::ByteOrder::littleEndianInt (bytes + 22);
        // A negative height marks a top-down bitmap.
        if (width <= 0 || height == 0 || height == std::numeric_limits<int>::min())
            return {};
        // The smallest int was refused above because its absolute value doesn't fit an int.
        return { width, std::abs (height) };
    }
    if (startsWith (head, { 0xff, 0xd8 }))
        return readJpegSize (in);
    // Other formats get no size here, so loadBoundedImage() won't decode them.
    return {};
}

//==============================================================================
juce::Colour FileIconProvider::getKindColour (const juce::File& file)
{
    using samples::FileKinds;
    // The first match wins, so the order settles the colour of a file that counts as more than one
    // kind.
    if (file.isDirectory())
        return juce::Colour (0xffd9a441);
    if (FileKinds::isOfKind (file, FileKinds::audio))
        return juce::Colour (0xff3f8fd2);
    if (FileKinds::isOfKind (file, FileKinds::video))
        return juce::Colour (0xffc8463d);
    if (FileKinds::isOfKind (file, FileKinds::picture))
        return juce::Colour (0xff4aa564);
    if (FileKinds::isOfKind (file, FileKinds::live))
        return juce::Colour (0xff9a5cc6);
    if (FileKinds::isOfKind (file, FileKinds::sequence))
        return juce::Colour (0xffe07b39);
    return juce::Colour (0xff8a8f98);
}

juce::Image FileIconProvider::drawKindIcon (const juce::File& file, int sizeInPixels)
{
    const auto s = (float) sizeInPixels;
    juce::Image image (juce::Image::ARGB, sizeInPixels, sizeInPixels, true);
    juce::Graphics g (image);
    const auto colour = getKindColour (file);

    if (file.isDirectory())
    {
        // A folder: a tab over a wide body.
        juce::Path folder;
        folder.addRoundedRectangle (s * 0.08f, s * 0.2f, s * 0.38f, s * 0.16f, s * 0.04f);
        folder.addRoundedRectangle (s * 0.08f, s * 0.3f, s * 0.84f, s * 0.55f, s * 0.06f);
        g.setColour (colour);
        g.fillPath (folder);
        return image;
    }

    // A page with a folded corner and a band of the kind's colour carrying the extension.
    const auto left = s * 0.18f, top = s * 0.06f, right = s * 0.82f, bottom = s * 0.94f, fold = s * 0.2f;
    juce::Path page;
    page.startNewSubPath (left, top);
    page.lineTo (right - fold, top);
    page.lineTo (right, top + fold);
    page.lineTo (right, bottom);
    page.lineTo (left, bottom);
    page.closeSubPath();
    g.setColour (juce::Colour (0xfff2f3f5));
    g.fillPath (page);
    g.setColour (juce::Colour (0xff6b7078));
    g.strokePath (page, juce::PathStrokeType (juce::jmax (1.0f, s / 48.0f)));

    juce::Path corner;
    corner.startNewSubPath (right - fold, top);
    corner.lineTo (right - fold, top + fold);
    corner.lineTo (right, top + fold);
    corner.closeSubPath();
    g.setColour (juce::Colour (0xffc9ccd1));
    g.fillPath (corner);

    const juce::Rectangle<float> band (left, s * 0.56f, right - left, s * 0.24f);
    g.setColour (colour);
    g.fillRect (band);

    // Below 16 pixels the band is less than 4 high, too low for readable letters.
    if (const auto label = labelFor (file); label.isNotEmpty() && sizeInPixels >= 16)
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (band.getHeight() * 0.7f, juce::Font::bold));
        // Keeps to one line, squeezing the letters to no less than 0.6 of their width.
        g.drawFittedText (label, band.toNearestInt(), juce::Justification::centred, 1, 0.6f);
    }
    return image;
}
} // namespace sorvane
