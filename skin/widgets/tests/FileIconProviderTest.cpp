/*
 * Tests where a file's icon comes from: a cached thumbnail stamped with the file's modification
 * time, the picture itself when it has no thumbnail and can be decoded, a drawing for the kind of
 * file, or nothing for a path that does not exist. The fixture keeps sample files and the
 * thumbnail cache in one temporary folder and redirects the cache home there. A test writes the
 * file first, because the thumbnail's stamp is taken from it, then asks for an icon and checks its
 * source, size and pixels. Kind colours and the PNG text reader are also tested on their own.
 */
#include "skin/widgets/FileIconProvider.h"
#include "testing/TempFolder.h"
#include "FileIconTestSupport.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <ostream>
#include <string>

namespace file_icon_provider_test
{
using sorvane::FileIconProvider;
using Source = FileIconProvider::Source;
using quelbrane_testing::TempFolder;
using skin_widgets_test::pngBytes;
using skin_widgets_test::ScopedCacheHome;
using skin_widgets_test::solidImage;

const auto thumbnailColour = juce::Colour (0xff20c040);
const auto pictureColour = juce::Colour (0xffc02040);

class FileIcons : public ::testing::Test
{
protected:
    // The default content is four bytes that form no picture, so such a file offers nothing to
    // draw from itself.
    juce::File makeFile (const juce::String& name, const juce::MemoryBlock& content = juce::MemoryBlock ("data", 4))
    {
        const auto file = temp.file ("files").getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (content.getData(), content.getSize());
        return file;
    }

    // Pass the result of modifiedText for a thumbnail that counts as current; any other text makes
    // a stale one. The assertion makes this a void function, and its failure leaves only this
    // helper, not the calling test.
    void cacheThumbnail (const juce::File& file, const juce::String& folder, int side, const juce::String& modified)
    {
        const auto thumbnail = FileIconProvider::getThumbnailFile (file, folder);
        thumbnail.getParentDirectory().createDirectory();
        const auto bytes = pngBytes (solidImage (side, side, thumbnailColour), "Thumb::MTime", modified);
        ASSERT_TRUE (thumbnail.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    static juce::String modifiedText (const juce::File& file)
    {
        // Stamps hold whole seconds, so the division drops the milliseconds: 1700000000999 becomes
        // 1700000000.
        return juce::String (file.getLastModificationTime().toMilliseconds() / 1000);
    }

    // Must stay declared before cacheHome, which takes its path from here. Destruction runs in
    // reverse, so the environment is restored before this object goes.
    TempFolder temp;
    ScopedCacheHome cacheHome { temp.file ("cache") };
};

TEST_F (FileIcons, ThumbnailCacheLivesUnderTheCacheHomeNamedByTheUriDigest)
{
    const juce::File file (juce::String (juce::CharPointer_UTF8 ("/music/a b/\xc3\xbc#1.wav")));

    // Escapes work on UTF-8 bytes, so the one letter stored as c3 bc becomes two escapes. The #
    // must be escaped too, or it would start a URI fragment.
    EXPECT_EQ (FileIconProvider::getFileUri (file), "file:///music/a%20b/%C3%BC%231.wav");
    EXPECT_EQ (FileIconProvider::getThumbnailCacheFolder(), temp.file ("cache").getChildFile ("thumbnails"));
    // The digest is taken over the bytes of the escaped URI, not of the plain path, and without a
    // terminating zero.
    const auto uri = FileIconProvider::getFileUri (file).toStdString();
    EXPECT_EQ (FileIconProvider::getThumbnailFile (file, "large"),
               temp.file ("cache").getChildFile ("thumbnails/large").getChildFile (juce::MD5 (uri.data(), uri.size()).toHexString() + ".png"));
}

TEST_F (FileIcons, CurrentThumbnailIsShownScaledToTheAskedSize)
{
    const auto file = makeFile ("kick.wav");
    cacheThumbnail (file, "normal", 128, modifiedText (file));

    const auto icon = FileIconProvider::getIcon (file, 64);

    EXPECT_EQ (icon.source, Source::thumbnail);
    EXPECT_EQ (icon.image.getBounds(), juce::Rectangle<int> (0, 0, 64, 64));
    // One opaque colour fills the whole thumbnail, so halving it from 128 to 64 pixels leaves the
    // centre exactly equal.
    EXPECT_EQ (icon.image.getPixelAt (32, 32), thumbnailColour);
}

TEST_F (FileIcons, LargerSizesComeFromTheLargeFolderFirst)
{
    const auto file = makeFile ("kick.wav");
    cacheThumbnail (file, "normal", 128, modifiedText (file));
    cacheThumbnail (file, "large", 256, modifiedText (file));
    const auto large = FileIconProvider::getThumbnailFile (file, "large");

    EXPECT_EQ (FileIconProvider::getIcon (file, 200).source, Source::thumbnail);
    // With only the small one left, a large icon is still the thumbnail, scaled up.
    ASSERT_TRUE (large.deleteFile());
    const auto icon = FileIconProvider::getIcon (file, 200);
    EXPECT_EQ (icon.source, Source::thumbnail);
    EXPECT_EQ (icon.image.getWidth(), 200);
}

TEST_F (FileIcons, StaleOrUnstampedThumbnailIsPassedOver)
{
    const auto stale = makeFile ("stale.wav");
    // A minute older than the file, so the stamp is well formed but does not match.
    cacheThumbnail (stale, "normal", 128, juce::String (stale.getLastModificationTime().toMilliseconds() / 1000 - 60));
    const auto unstamped = makeFile ("unstamped.wav");
    const auto thumbnail = FileIconProvider::getThumbnailFile (unstamped, "normal");
    thumbnail.getParentDirectory().createDirectory();
    // Without a key, pngBytes adds no text chunk, so this thumbnail carries no stamp to compare.
    const auto bytes = pngBytes (solidImage (128, 128, thumbnailColour));
    thumbnail.replaceWithData (bytes.getData(), bytes.getSize());

    EXPECT_EQ (FileIconProvider::getIcon (stale, 64).source, Source::kind);
    EXPECT_EQ (FileIconProvider::getIcon (unstamped, 64).source, Source::kind);
}

TEST_F (FileIcons, PictureWithoutThumbnailIsDrawnFromItselfKeepingItsProportions)
{
    // The upper-case extension must still count as a picture. The longer side is fitted to the
    // size asked for: 200 x 100 is scaled by 0.32 to 64 x 32.
    const auto file = makeFile ("photo.PNG", pngBytes (solidImage (200, 100, pictureColour)));

    const auto icon = FileIconProvider::getIcon (file, 64);

    EXPECT_EQ (icon.source, Source::picture);
    EXPECT_EQ (icon.image.getBounds(), juce::Rectangle<int> (0, 0, 64, 32));
    EXPECT_EQ (icon.image.getPixelAt (32, 16), pictureColour);
}

TEST_F (FileIcons, JpegPictureIsReadToo)
{
    juce::MemoryOutputStream jpeg;
    // JPEG is lossy, so only the sizes are compared below, not the colour. Here the height is the
    // longer side: 40 x 80 fitted to 32 gives 16 x 32.
    juce::JPEGImageFormat().writeImageToStream (solidImage (40, 80, juce::Colours::blue), jpeg);
    const auto file = makeFile ("photo.jpg", jpeg.getMemoryBlock());

    EXPECT_EQ (FileIconProvider::readImageSize (file), juce::Rectangle<int> (0, 0, 40, 80));
    const auto icon = FileIconProvider::getIcon (file, 32);
    EXPECT_EQ (icon.source, Source::picture);
    EXPECT_EQ (icon.image.getBounds(), juce::Rectangle<int> (0, 0, 16, 32));
}

TEST_F (FileIcons, PictureAnnouncingHugeDimensionsIsNotDecoded)
{
    auto bytes = pngBytes (solidImage (8, 8, pictureColour));
    // Width and height in the header: 40000 x 40000.
    auto* header = static_cast<juce::uint8*> (bytes.getData());
    // The 8-byte signature, the chunk length and the chunk type come first, which puts the width
    // at byte 16 and the height at byte 20. Both are big-endian: 00 00 9c 40 is 40000. The chunk's
    // checksum is left as it was.
    for (auto at : { 16, 20 })
    {
        header[at] = 0;
        header[at + 1] = 0;
        header[at + 2] = 0x9c;
        header[at + 3] = 0x40;
    }
    const auto file = makeFile ("bomb.png", bytes);

    EXPECT_EQ (FileIconProvider::readImageSize (file), juce::Rectangle<int> (0, 0, 40000, 40000));
    // Decoded at four bytes a pixel, the image would need 6.4 GB, so the size from the header has
    // to rule it out beforehand.
    EXPECT_EQ (FileIconProvider::getIcon (file, 32).source, Source::kind);
}

TEST_F (FileIcons, UnreadablePictureFallsBackToItsKindIcon)
{
    // Only the GIF signature is present, so the name promises a picture that the content cannot
    // deliver.
    const auto file = makeFile ("broken.gif", juce::MemoryBlock ("GIF89a", 6));

    const auto icon = FileIconProvider::getIcon (file, 32);

    EXPECT_EQ (icon.source, Source::kind);
    // The PNG path need not exist: the colour follows from the name, and both extensions belong to
    // the same kind.
    EXPECT_EQ (FileIconProvider::getKindColour (file), FileIconProvider::getKindColour (juce::File ("/x/y.png")));
}

TEST_F (FileIcons, PathThatNamesNothingHasNoIcon)
{
    const auto icon = FileIconProvider::getIcon (temp.file ("missing.wav"), 32);

    EXPECT_EQ (icon.source, Source::none);
    EXPECT_FALSE (icon.image.isValid());
}

struct KindCase
{
    const char* name;
    bool folder;
};

// Lets GoogleTest print the case's name in its messages instead of the raw bytes of the struct.
std::ostream& operator<< (std::ostream& out, const KindCase& c) { return out << c.name; }

class FileIconKinds : public FileIcons, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P (FileIconKinds, EachKindIsDrawnInItsOwnColour)
{
    juce::File file;
    if (GetParam().folder)
    {
        // A folder has to be created on disk, because its name has no extension that would tell
        // its kind.
        file = temp.file (GetParam().name);
        file.createDirectory();
    }
    else
    {
        file = makeFile (GetParam().name);
    }

    const auto icon = FileIconProvider::getIcon (file, 48);

    EXPECT_EQ (icon.source, Source::kind);
    EXPECT_EQ (icon.image.getBounds(), juce::Rectangle<int> (0, 0, 48, 48));
    const auto colour = FileIconProvider::getKindColour (file);
    // Counts exact matches only, so blended edge pixels are left out. More than 115 of the 2304
    // pixels, a twentieth, must carry the kind's colour.
    int marked = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            marked += icon.image.getPixelAt (x, y) == colour ? 1 : 0;
    EXPECT_GT (marked, 48 * 48 / 20);
}

TEST (FileIconKindColours, EveryKindHasAColourOfItsOwn)
{
    TempFolder temp;
    juce::Array<juce::Colour> colours;
    // The files are never created, so their names alone must decide the colour. Duplicates are not
    // added, so two kinds sharing a colour would leave fewer than seven entries.
    for (const auto* name : { "a.wav", "a.mp4", "a.jpg", "a.glsl", "a.mid", "a.txt" })
        colours.addIfNotAlreadyThere (FileIconProvider::getKindColour (temp.file (name)));
    colours.addIfNotAlreadyThere (FileIconProvider::getKindColour (temp.folder));

    EXPECT_EQ (colours.size(), 7);
}

// The last argument builds the test names, which may hold only letters, digits and underscores:
// "kick.wav" becomes "kick_wav".
INSTANTIATE_TEST_SUITE_P (Kinds, FileIconKinds,
                          ::testing::Values (KindCase { "kick.wav", false }, KindCase { "clip.mp4", false },
                                             KindCase { "scene.glsl", false }, KindCase { "song.mid", false },
                                             KindCase { "readme.txt", false }, KindCase { "Samples", true }),
                          [] (const auto& info)
                          { return juce::File::createLegalFileName (info.param.name).replaceCharacter ('.', '_').toStdString(); });

TEST (PngText, ReadsTheChunkOfTheKeyAndNothingFromOtherFiles)
{
    TempFolder temp;
    const auto png = temp.file ("a.png");
    const auto bytes = pngBytes (solidImage (4, 4, pictureColour), "Thumb::MTime", "1700000000");
    png.replaceWithData (bytes.getData(), bytes.getSize());
    const auto text = temp.file ("a.txt");
    // The file contains the key's text but is no PNG, so a plain search for the key would wrongly
    // find something.
    text.replaceWithText ("Thumb::MTime");

    EXPECT_EQ (FileIconProvider::readPngText (png, "Thumb::MTime"), "1700000000");
    EXPECT_EQ (FileIconProvider::readPngText (png, "Thumb::URI"), "");
    EXPECT_EQ (FileIconProvider::readPngText (text, "Thumb::MTime"), "");
    EXPECT_EQ (FileIconProvider::readPngText (temp.file ("none.png"), "Thumb::MTime"), "");
}

TEST (PngText, TruncatedOrLyingChunkLengthsEndTheSearch)
{
    TempFolder temp;
    // The true length is 23: 12 bytes of key, a zero and 10 of value. Changing its first byte, at
    // offset 33, turns 0x00000017 into 0x7f000017, about two billion.
    auto bytes = pngBytes (solidImage (4, 4, pictureColour), "Thumb::MTime", "1700000000");
    // The text chunk's length now claims far more than the file holds.
    static_cast<juce::uint8*> (bytes.getData())[33] = 0x7f;
    const auto png = temp.file ("lying.png");
    png.replaceWithData (bytes.getData(), bytes.getSize());
    const auto truncated = temp.file ("truncated.png");
    // Forty bytes end inside the text chunk's type: the length fills bytes 33 to 36, and only
    // three of the four type letters remain.
    truncated.replaceWithData (bytes.getData(), 40);

    EXPECT_EQ (FileIconProvider::readPngText (png, "Thumb::MTime"), "");
    EXPECT_EQ (FileIconProvider::readPngText (truncated, "Thumb::MTime"), "");
}
} // namespace file_icon_provider_test
