/*
 * Feeds intact, cut and altered PNG, JPEG and GIF bytes to the image loaders and checks that each
 * input gives a picture of the right size or none. Small builders encode a plain picture in memory
 * and then patch bytes at fixed offsets; the table pairs such builders with an expected outcome,
 * and two parameterised tests run each row through the memory, stream and file overloads. Separate
 * tests cover PNG cuts, colours, the byte cap and the cached forms. The cached tests share the
 * process-wide `juce::ImageCache`, so they rely on keys of their own: a temporary file's path or
 * the address of a static buffer.
 */
#include "foundation/platform/SafeImageLoading.h"
#include "foundation/platform/tests/DamagedPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace
{
using namespace damaged_pictures;

constexpr int pictureWidth = 6;
constexpr int pictureHeight = 4;
const juce::Colour pictureColour (0xff20c040);

juce::Image filledPicture (juce::Image::PixelFormat format, int width, int height, juce::Colour colour)
{
    // The picture starts cleared, so filling an ARGB one with a half-transparent colour leaves
    // that colour and its alpha instead of blending with leftover memory.
    juce::Image picture (format, width, height, true);
    juce::Graphics (picture).fillAll (colour);
    return picture;
}

Bytes encoded (juce::ImageFileFormat& format, const juce::Image& picture)
{
    juce::MemoryOutputStream out;
    // An `ASSERT_` macro would not compile here, since it returns without a value.
    EXPECT_TRUE (format.writeImageToStream (picture, out));
    return bytesOf (out.getData(), out.getDataSize());
}

Bytes goodPng() { return pngOf (filledPicture (juce::Image::RGB, pictureWidth, pictureHeight, pictureColour)); }

Bytes goodJpeg()
{
    juce::JPEGImageFormat jpeg;
    // Full quality keeps the compression loss small enough for the colour tolerance of 4 used
    // further down.
    jpeg.setQuality (1.0f);
    return encoded (jpeg, filledPicture (juce::Image::RGB, pictureWidth, pictureHeight, pictureColour));
}

/** A 2 x 1 GIF of one red and one blue pixel (JUCE writes no GIF of its own). */
Bytes goodGif()
{
    // Tests patch this data by offset: the screen size is at bytes 6 to 9, the colour table at 13
    // to 18, the image descriptor starts at 19, and its width and height are at 24 to 27, low byte
    // first. The pixel codes are 3 bits each, taken from the low end: 0x44, 0x0a gives 4 (clear),
    // 0, 1, 5 (end).
    return { 'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,     // screen 2 x 1, 2-colour table
             0xff, 0, 0, 0, 0, 0xff,                                   // red, blue
             ',', 0, 0, 0, 0, 2, 0, 1, 0, 0,                           // image 2 x 1 at 0, 0
             2, 2, 0x44, 0x0a, 0,                                      // LZW: clear, 0, 1, end
             ';' };
}

/** Where the JPEG marker 0xff `code` starts, or the size when there is none. */
size_t findJpegMarker (const Bytes& jpeg, std::uint8_t code)
{
    // This compares raw byte pairs and does not step from segment to segment, so the first match
    // anywhere wins. The bound keeps the second byte of the pair inside the data.
    for (size_t at = 0; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == 0xff && jpeg[at + 1] == code)
            return at;
    return jpeg.size();
}

/** A JPEG whose frame header declares `height` rows. */
Bytes jpegOfHeight (std::uint16_t height)
{
    auto jpeg = goodJpeg();
    // Marker (2 bytes), length (2) and sample precision (1) come before the height, which is
    // stored high byte first; the width follows at offset 7. A height of 0 passes the side limit,
    // which refuses only larger values, so the decoder has to refuse it; 60000 already fails the
    // limit.
    const auto at = findJpegMarker (jpeg, 0xc0) + 5;
    jpeg[at] = (std::uint8_t) (height >> 8);
    jpeg[at + 1] = (std::uint8_t) height;
    return jpeg;
}

/** A JPEG whose Huffman tables are overwritten with `fill`. */
Bytes jpegWithDamagedTables (std::uint8_t fill)
{
    auto jpeg = goodJpeg();
    const auto at = findJpegMarker (jpeg, 0xc4);
    const auto length = (size_t) (jpeg[at + 2] << 8 | jpeg[at + 3]);
    // The length counts its own two bytes but not the marker, so the segment ends at `at + 2 +
    // length`. Starting at offset 5 keeps the marker, the length and the first table's identifier
    // byte, so the segment is still recognised and only its contents are wrong. Just the first
    // table segment is touched.
    std::fill (jpeg.begin() + (std::ptrdiff_t) at + 5, jpeg.begin() + (std::ptrdiff_t) (at + 2 + length), fill);
    return jpeg;
}

Bytes randomBytes (size_t size, juce::int64 seed)
{
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    juce::Random random (seed);
    Bytes bytes (size);
    for (auto& b : bytes)
        b = (std::uint8_t) random.nextInt (256);
    return bytes;
}

Bytes signatureThenRandom (const Bytes& start, size_t signatureLength)
{
    // The random tail gets past the format check by signature and reaches the header parsing
    // behind it.
    auto bytes = randomBytes (400, 7);
    std::copy (start.begin(), start.begin() + (std::ptrdiff_t) signatureLength, bytes.begin());
    return bytes;
}

enum class Expect
{
    picture,
    none
};

// One row of the table. `bytes` is a function so that the data is built when the test runs, not
// while the table is registered; `width` and `height` count only when a picture is expected.
struct ImageCase
{
    const char* name;
    std::function<Bytes()> bytes;
    Expect expect;
    int width = 0;
    int height = 0;

    // GoogleTest finds this by name and prints the case's name instead of the raw bytes of the
    // struct.
    friend void PrintTo (const ImageCase& c, std::ostream* os) { *os << c.name; }
};

void expectOutcome (const ImageCase& c, const juce::Image& picture)
{
    if (c.expect == Expect::none)
    {
        EXPECT_FALSE (picture.isValid());
        return;
    }
    // A failed assertion leaves only this function, which is enough to skip the size checks on an
    // invalid image.
    ASSERT_TRUE (picture.isValid());
    EXPECT_EQ (c.width, picture.getWidth());
    EXPECT_EQ (c.height, picture.getHeight());
}

struct SafeImageInputs : ::testing::TestWithParam<ImageCase>
{
};

TEST_P (SafeImageInputs, GivesThePictureOrNoneAndNeverCrashes)
{
    const auto bytes = GetParam().bytes();
    // For the empty case the pointer may be null and the size is 0, which the loader refuses
    // before it looks at any data.
    expectOutcome (GetParam(), core::loadImage (bytes.data(), bytes.size()));
}

TEST_P (SafeImageInputs, StreamAndFileGiveWhatTheDataGives)
{
    const auto bytes = GetParam().bytes();
    // The stream does not copy the data (`false`), so `bytes` has to outlive it.
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    expectOutcome (GetParam(), core::loadImage (stream));

    // The suffix names no picture format: the loader must go by content alone. The file is deleted
    // when this object goes.
    juce::TemporaryFile file (".img");
    ASSERT_TRUE (file.getFile().replaceWithData (bytes.data(), bytes.size()));
    expectOutcome (GetParam(), core::loadImage (file.getFile()));
}

// The PNG cuts follow its layout: 8 bytes of signature, then a header chunk of 4 + 4 + 13 + 4 = 25
// bytes. A cut at 20 falls inside that chunk, and one at 33 right behind it. The limit cases use
// 8192, which is allowed, and 8193, which is not. The function at the end turns each row's name
// into the test's name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Table, SafeImageInputs,
    ::testing::Values (
        ImageCase { "GoodPng", goodPng, Expect::picture, pictureWidth, pictureHeight },
        ImageCase { "GoodPngWithAlpha",
                    [] { return pngOf (filledPicture (juce::Image::ARGB, 3, 5, juce::Colours::red.withAlpha (0.5f))); },
                    Expect::picture, 3, 5 },
        ImageCase { "PngAtTheSideLimit",
                    [] { return pngOf (filledPicture (juce::Image::RGB, core::maximumImageSide, 1, pictureColour)); },
                    Expect::picture, core::maximumImageSide, 1 },
        ImageCase { "GoodJpeg", goodJpeg, Expect::picture, pictureWidth, pictureHeight },
        ImageCase { "GoodGif", goodGif, Expect::picture, 2, 1 },
        ImageCase { "PngSignatureOnly", [] { return truncated (goodPng(), 8); }, Expect::none },
        ImageCase { "PngCutInTheHeader", [] { return truncated (goodPng(), 20); }, Expect::none },
        ImageCase { "PngCutAfterTheHeader", [] { return truncated (goodPng(), 33); }, Expect::none },
        ImageCase { "PngCutInTheImageData",
                    [] { return cutInImageData (goodPng()); }, Expect::none },
        // Every pixel is there; only the end marker is missing.
        ImageCase { "PngCutBeforeTheEnd",
                    [] { const auto png = goodPng(); return truncated (png, findChunk (png, "IEND")); }, Expect::picture,
                    pictureWidth, pictureHeight },
        ImageCase { "PngWithABadHeaderCrc", [] { return withBadCrc (goodPng(), "IHDR"); }, Expect::none },
        ImageCase { "PngWithABadImageDataCrc", [] { return withBadCrc (goodPng(), "IDAT"); }, Expect::none },
        ImageCase { "PngWithDamagedImageData", [] { return withDamagedImageData (goodPng()); }, Expect::none },
        ImageCase { "PngDeclaringAHugePicture", [] { return withDeclaredSize (goodPng(), 1u << 30, 1u << 30); }, Expect::none },
        ImageCase { "PngOneWiderThanTheLimit",
                    [] { return pngOf (filledPicture (juce::Image::RGB, core::maximumImageSide + 1, 1, pictureColour)); },
                    Expect::none },
        ImageCase { "PngDeclaringNoPixels", [] { return withDeclaredSize (goodPng(), 0, 4); }, Expect::none },
        ImageCase { "PngSignatureThenRandomBytes", [] { return signatureThenRandom (goodPng(), 8); }, Expect::none },
        ImageCase { "PngWithAnotherFirstByte", [] { auto png = goodPng(); png[0] = 'x'; return png; }, Expect::none },
        ImageCase { "PngFirstFourBytesOnly", [] { return truncated (goodPng(), 4); }, Expect::none },
        ImageCase { "JpegCutToItsStart", [] { return truncated (goodJpeg(), 20); }, Expect::none },
        ImageCase { "JpegSignatureThenRandomBytes", [] { return signatureThenRandom (goodJpeg(), 3); }, Expect::none },
        ImageCase { "JpegDeclaringNoRows", [] { return jpegOfHeight (0); }, Expect::none },
        ImageCase { "JpegDeclaringMoreRowsThanItHas", [] { return jpegOfHeight (60000); }, Expect::none },
        ImageCase { "JpegDeclaringAHugePicture",
                    [] {
                        auto jpeg = jpegOfHeight (60000);
                        // Offset 7 from the marker is the width, so both sides now declare 60000.
                        const auto at = findJpegMarker (jpeg, 0xc0) + 7;
                        jpeg[at] = 60000 >> 8;
                        jpeg[at + 1] = 60000 & 0xff;
                        return jpeg;
                    },
                    Expect::none },
        ImageCase { "JpegDeclaringAHugePictureAfterStrayBytes",
                    [] {
                        auto jpeg = jpegOfHeight (60000);
                        const auto at = findJpegMarker (jpeg, 0xc0);
                        // The width is patched before the insertion, while the offsets from the
                        // marker still hold.
                        jpeg[at + 7] = 60000 >> 8;
                        jpeg[at + 8] = 60000 & 0xff;
                        // The size check must step over 0x12 and 0x34 as stray bytes and over both
                        // 0xff as fill bytes before it meets the real marker. If it stopped early,
                        // the declared size would go unseen and the decoder would be asked for the
                        // whole picture.
                        const Bytes stray { 0x12, 0x34, 0xff, 0xff };
                        jpeg.insert (jpeg.begin() + (std::ptrdiff_t) at, stray.begin(), stray.end());
                        return jpeg;
                    },
                    Expect::none },
        ImageCase { "JpegAtTheSideLimit",
                    [] {
                        juce::JPEGImageFormat jpeg;
                        // The limit is inclusive, and here it is the height that reaches it.
                        return encoded (jpeg, filledPicture (juce::Image::RGB, 1, core::maximumImageSide, pictureColour));
                    },
                    Expect::picture, 1, core::maximumImageSide },
        ImageCase { "GifDeclaringAHugePicture",
                    [] {
                        auto gif = goodGif();
                        // Width and height both become 65535.
                        gif[24] = gif[25] = gif[26] = gif[27] = 0xff;
                        return gif;
                    },
                    Expect::none },
        ImageCase { "GifDeclaringAHugePictureAfterAnExtension",
                    [] {
                        auto gif = goodGif();
                        // A graphic control extension with one block of 4 bytes, then a comment
                        // extension holding "hi", each closed by an empty block: 14 bytes in all.
                        const Bytes extension { '!', 0xf9, 4, 0, 0, 0, 0, 0, '!', 0xfe, 2, 'h', 'i', 0 };
                        gif.insert (gif.begin() + 19, extension.begin(), extension.end());
                        // Inserting at 19 moves the image descriptor back by 14, so its width is
                        // now at 38 and 39. Only the width is raised; one side over the limit is
                        // enough.
                        gif[24 + extension.size()] = gif[25 + extension.size()] = 0xff;
                        return gif;
                    },
                    Expect::none },
        ImageCase { "GifWithExtensionsBeforeItsPicture",
                    [] {
                        auto gif = goodGif();
                        const Bytes extension { '!', 0xf9, 4, 0, 0, 0, 0, 0, '!', 0xfe, 2, 'h', 'i', 0 };
                        // The same extensions with an unchanged size show that they are passed
                        // over and not themselves a reason to refuse.
                        gif.insert (gif.begin() + 19, extension.begin(), extension.end());
                        return gif;
                    },
                    Expect::picture, 2, 1 },
        // Only the image's own size is allocated; a large screen around a small image is no harm.
        ImageCase { "GifWithAScreenLargerThanTheLimit",
                    [] {
                        auto gif = goodGif();
                        // These bytes are the screen's width and height, which the size check
                        // skips on its way to the image descriptor.
                        gif[6] = gif[7] = gif[8] = gif[9] = 0xff;
                        return gif;
                    },
                    Expect::picture, 2, 1 },
        ImageCase { "JpegWithEmptyHuffmanTables", [] { return jpegWithDamagedTables (0); }, Expect::none },
        ImageCase { "JpegWithOverfullHuffmanTables", [] { return jpegWithDamagedTables (0xff); }, Expect::none },
        ImageCase { "JpegWithRandomScan",
                    [] {
                        auto jpeg = goodJpeg();
                        // The scan header of a three-component JPEG takes 14 bytes: marker 2,
                        // length 2, component count 1, three pairs 6, and 3 closing bytes. The
                        // noise starts behind it and leaves the last 2 bytes, the end marker, in
                        // place. The headers stay intact, so a picture of the declared size is
                        // still expected; its colours are not checked.
                        const auto scan = findJpegMarker (jpeg, 0xda) + 14;
                        const auto noise = randomBytes (jpeg.size() - scan - 2, 3);
                        std::copy (noise.begin(), noise.end(), jpeg.begin() + (std::ptrdiff_t) scan);
                        return jpeg;
                    },
                    Expect::picture, pictureWidth, pictureHeight },
        ImageCase { "GifCutInTheScreenHeader", [] { return truncated (goodGif(), 8); }, Expect::none },
        ImageCase { "GifCutInTheColourTable", [] { return truncated (goodGif(), 16); }, Expect::none },
        ImageCase { "GifSignatureThenRandomBytes", [] { return signatureThenRandom (goodGif(), 6); }, Expect::none },
        ImageCase { "Empty", [] { return Bytes(); }, Expect::none },
        ImageCase { "RandomBytes", [] { return randomBytes (1000, 1); }, Expect::none }),
    [] (const auto& info) { return std::string (info.param.name); });

/** Cuts at every length: no cut of a good PNG crashes, and none but the whole gives a
    picture with the wrong size. */
TEST (SafeImageLoading, EveryCutOfAPngGivesNoPictureOrTheWholeOne)
{
    const auto png = goodPng();
    // The loop stops one byte short of the whole file. A picture may still come out when only part
    // of the end chunk is gone, so validity is not asserted, only the width of what does come out.
    for (size_t length = 0; length < png.size(); ++length)
    {
        const auto picture = core::loadImage (png.data(), length);
        if (picture.isValid())
        {
            EXPECT_EQ (pictureWidth, picture.getWidth()) << "cut at " << length;
        }
    }
}

/** Intact PNGs decode as JUCE's own reader decodes them (it fails only on damaged data). */
TEST (SafeImageLoading, DecodesIntactPngsAsJucesReaderDoes)
{
    // The half-transparent picture shows whether colours are premultiplied as JUCE expects, and
    // the fully transparent one covers alpha 0. A 5-pixel RGB row is 15 bytes, so where image
    // lines are padded, a wrong line stride would shift the rows below the first.
    const std::vector<juce::Image> pictures {
        filledPicture (juce::Image::RGB, 5, 3, pictureColour),
        filledPicture (juce::Image::ARGB, 4, 4, juce::Colour (0x80ff2010)),
        filledPicture (juce::Image::ARGB, 3, 2, juce::Colours::transparentBlack),
    };
    for (const auto& original : pictures)
    {
        const auto png = pngOf (original);
        juce::MemoryInputStream stream (png.data(), png.size(), false);
        const auto expected = juce::PNGImageFormat().decodeImage (stream);
        const auto picture = core::loadImage (png.data(), png.size());
        ASSERT_TRUE (picture.isValid());
        // An opaque PNG must stay RGB and one with alpha ARGB, since callers can see the format.
        EXPECT_EQ (expected.getFormat(), picture.getFormat());
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                EXPECT_EQ (expected.getPixelAt (x, y), picture.getPixelAt (x, y)) << x << ", " << y;
    }
}

TEST (SafeImageLoading, KeepsTheColoursOfJpegAndGif)
{
    const auto gif = goodGif();
    const auto gifPicture = core::loadImage (gif.data(), gif.size());
    // The GIF's colours come straight from its table and must match exactly, unlike the JPEG's,
    // which are lossy: red 32, for example, may come back as 28 to 36.
    EXPECT_EQ (juce::Colour (0xffff0000), gifPicture.getPixelAt (0, 0));
    EXPECT_EQ (juce::Colour (0xff0000ff), gifPicture.getPixelAt (1, 0));

    const auto jpeg = goodJpeg();
    const auto jpegPixel = core::loadImage (jpeg.data(), jpeg.size()).getPixelAt (2, 1);
    EXPECT_NEAR (pictureColour.getRed(), jpegPixel.getRed(), 4);
    EXPECT_NEAR (pictureColour.getGreen(), jpegPixel.getGreen(), 4);
    EXPECT_NEAR (pictureColour.getBlue(), jpegPixel.getBlue(), 4);
}

/** An endless stream of zeros: reading stops at the cap. */
struct EndlessStream : juce::InputStream
{
    // A total of -1 means the length is unknown, so the loader cannot refuse this stream by its
    // size up front.
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return false; }
    int read (void* destination, int size) override
    {
        std::memset (destination, 0, (size_t) size);
        position += size;
        // Each read is filled completely and never returns 0, so only the cap can end the loader's
        // loop.
        return size;
    }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }

    juce::int64 position = 0;
};

TEST (SafeImageLoading, DataBeyondTheCapGivesNoPicture)
{
    EndlessStream endless;
    EXPECT_FALSE (core::loadImage (endless).isValid());
    // The cap is 1024 chunks of 64 KiB and may be filled exactly, so one chunk more is read before
    // the loader gives up. That is the extra 64 * 1024 allowed here.
    EXPECT_LE (endless.position, (juce::int64) core::maximumImageBytes + 64 * 1024);

    // A file beyond the cap is refused by its size, before it is read.
    juce::TemporaryFile file (".png");
    const auto png = goodPng();
    ASSERT_TRUE (file.getFile().replaceWithData (png.data(), png.size()));
    // Growing the file keeps the good PNG at its start, so the refusal comes from the length, not
    // from the content.
    std::filesystem::resize_file (file.getFile().getFullPathName().toStdString(), core::maximumImageBytes + 1);
    EXPECT_FALSE (core::loadImage (file.getFile()).isValid());

    // The size given is far larger than the real buffer, so this call depends on the loader
    // refusing by size before it reads any byte.
    EXPECT_FALSE (core::loadImage (png.data(), core::maximumImageBytes + 1).isValid());
    EXPECT_FALSE (core::loadImage (nullptr, 10).isValid());
}

TEST (SafeImageLoading, CachedFileIsSharedUnderJucesHashCode)
{
    juce::TemporaryFile file (".png");
    const auto png = goodPng();
    ASSERT_TRUE (file.getFile().replaceWithData (png.data(), png.size()));

    // Holding `first` keeps the picture in use, so the cache does not drop it between the checks.
    const auto first = core::loadCachedImage (file.getFile());
    ASSERT_TRUE (first.isValid());
    // Comparing two `juce::Image` objects tests whether they share the same pixel data, not
    // whether the pixels look alike, so equality here proves a cache hit.
    EXPECT_EQ (first, core::loadCachedImage (file.getFile()));
    EXPECT_EQ (first, juce::ImageCache::getFromHashCode (file.getFile().hashCode64()));
    // JUCE finds the entry stored above and does not decode the file itself.
    EXPECT_EQ (first, juce::ImageCache::getFromFile (file.getFile()));
}

TEST (SafeImageLoading, CachedBrokenFileGivesNoPictureAndCachesNothing)
{
    juce::TemporaryFile file (".png");
    // 40 bytes hold the complete header chunk and 7 bytes of what follows, so the failure comes
    // after the size has been accepted.
    const auto png = truncated (goodPng(), 40);
    ASSERT_TRUE (file.getFile().replaceWithData (png.data(), png.size()));

    EXPECT_FALSE (core::loadCachedImage (file.getFile()).isValid());
    // A failed load must leave no entry behind, or later lookups under this hash code would be
    // answered from it.
    EXPECT_TRUE (juce::ImageCache::getFromHashCode (file.getFile().hashCode64()).isNull());
    EXPECT_FALSE (core::loadCachedImage (juce::File()).isValid());
}

TEST (SafeImageLoading, CachedMemoryIsSharedUnderItsAddress)
{
    // The address is the cache key, so the buffer is static: a freed one could have its address
    // reused and bring up the wrong picture.
    static const auto png = goodPng();
    const auto first = core::loadCachedImage (png.data(), png.size());
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first, core::loadCachedImage (png.data(), png.size()));
    EXPECT_EQ (first, juce::ImageCache::getFromMemory (png.data(), (int) png.size()));

    // A second static buffer has an address of its own, so the good picture's entry cannot answer
    // for it.
    static const auto broken = truncated (goodPng(), 50);
    EXPECT_FALSE (core::loadCachedImage (broken.data(), broken.size()).isValid());
    EXPECT_TRUE (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) broken.data()).isNull());
}
} // namespace
