/*
 * Covers the descriptive data of a controller: seven text properties addressed by index, and an
 * optional 64 by 64 icon. The icon tests use images whose pixels encode their own coordinates, so
 * cropping and centring can be checked exactly, pixel by pixel. The default icon is static state
 * shared by all infos, so a test that sets it also has to clear it again.
 */
#include "control/controllers/ControllerIcon.h"
#include "control/controllers/ControllerInfo.h"

#include <gtest/gtest.h>

namespace control
{
namespace
{
/** An opaque image whose every pixel tells where it came from: red = x, green = y. */
juce::Image positionImage (int width, int height)
{
    // Left uncleared because the loops write each pixel.
    juce::Image image (juce::Image::ARGB, width, height, false);
    // Coordinates are stored in 8 bits, so sides above 256 would repeat colours. Full opacity
    // keeps the values exact in JUCE's premultiplied ARGB format.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) x, (juce::uint8) y, (juce::uint8) 0x80, (juce::uint8) 0xff));
    return image;
}

TEST (ControllerInfoTest, PropertiesHaveTheStoredNamesAndStartEmpty)
{
    // The order is the index order, so moving a property breaks the test.
    const juce::StringArray names { "Model", "Manufacturer", "Version", "Publisher", "PCDevice", "MacDevice", "HiRes" };
    ControllerInfo info;
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (names[i], ControllerInfo::getPropertyName (i));
        EXPECT_EQ ("", info.getProperty (i));
    }
    // One past the last index gives an empty name rather than an error.
    EXPECT_EQ ("", ControllerInfo::getPropertyName (7));
    EXPECT_EQ (4, ControllerInfo::getPropertyCount (true));
    EXPECT_EQ (7, ControllerInfo::getPropertyCount (false));
    EXPECT_FALSE (info.hasIcon());
}

TEST (ControllerInfoTest, PropertiesOutsideTheSevenAreIgnored)
{
    ControllerInfo info;
    // Indices on both sides of the range are dropped silently, and reading them back gives an
    // empty text.
    info.setProperty (-1, "x");
    info.setProperty (7, "y");
    info.setProperty (ControllerInfo::hiRes, "on");
    EXPECT_EQ ("", info.getProperty (-1));
    EXPECT_EQ ("", info.getProperty (7));
    // Read by number instead of by constant, which ties hiRes to index 6.
    EXPECT_EQ ("on", info.getProperty (6));
}

TEST (ControllerInfoTest, ACopyHasItsOwnIcon)
{
    ControllerInfo info;
    info.setProperty (ControllerInfo::publisher, "P");
    auto image = positionImage (64, 64);
    info.setIcon (image);
    // Copies of a juce::Image share their pixels, so painting on the caller's image would reach
    // the icon if setIcon kept only a reference.
    image.setPixelAt (0, 0, juce::Colours::black);

    ControllerInfo copy (info);
    info.setProperty (ControllerInfo::publisher, "changed");

    EXPECT_EQ ("P", copy.getProperty (ControllerInfo::publisher));
    // Pixel (0, 0) still has red 0, green 0 and blue 0x80, not the black painted afterwards.
    EXPECT_EQ (juce::Colour (0, 0, 0x80).getARGB(), copy.getIcon().getPixelAt (0, 0).getARGB());
    // Different pixel storage proves a deep copy; equal colours alone would not.
    EXPECT_NE (info.getIcon().getPixelData(), copy.getIcon().getPixelData());
}

// One image size together with the rule that tells where each icon pixel must come from.
struct IconCase
{
    int width, height;
    // Where the pixel at the icon's (x, y) comes from, or none for transparent.
    std::function<std::optional<juce::Point<int>> (int x, int y)> source;

    // Names the case by its size in test output, where GoogleTest would otherwise dump raw bytes.
    friend void PrintTo (const IconCase& c, std::ostream* os) { *os << c.width << " x " << c.height; }
};

class IconFittingTest : public ::testing::TestWithParam<IconCase>
{
};

TEST_P (IconFittingTest, TheIconIsTheImageFittedInto64By64)
{
    const auto& c = GetParam();
    ControllerInfo info;
    info.setIcon (positionImage (c.width, c.height));

    const auto icon = info.getIcon();
    // The size is asserted first because the loops below assume 64 by 64.
    ASSERT_EQ (64, icon.getWidth());
    ASSERT_EQ (64, icon.getHeight());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const auto pixel = icon.getPixelAt (x, y);
            // A source point means an exact colour match; no source point means full transparency.
            // The first wrong pixel ends the test, which avoids up to 4096 failures for one
            // mistake.
            if (const auto from = c.source (x, y))
                ASSERT_EQ (juce::Colour ((juce::uint8) from->x, (juce::uint8) from->y, (juce::uint8) 0x80, (juce::uint8) 0xff).getARGB(),
                           pixel.getARGB())
                    << x << "," << y;
            else
                ASSERT_EQ (0, pixel.getAlpha()) << x << "," << y;
        }
}

// Describes an unscaled rectangle at (left, top) in the icon whose first pixel comes from (fromX,
// fromY) in the image. With placed (0, 7, 64, 50, 18, 0), icon pixel (0, 7) comes from (18, 0),
// while row 6 is transparent. The values are captured by copy, since the function outlives this
// call.
std::function<std::optional<juce::Point<int>> (int, int)> placed (int left, int top, int width, int height, int fromX, int fromY)
{
    return [=] (int x, int y) -> std::optional<juce::Point<int>>
    {
        if (x < left || y < top || x >= left + width || y >= top + height)
            return std::nullopt;
        return juce::Point<int> (x - left + fromX, y - top + fromY);
    };
}

// None of these images is scaled. A short side is centred: width 10 starts at (64 - 10) / 2 = 27.
// A long side is cropped around its middle: height 101 loses (101 - 64) / 2 = 18 rows at the top.
// Odd differences round down, so the 65-row image loses its last row.
INSTANTIATE_TEST_SUITE_P (Sizes, IconFittingTest,
                          ::testing::Values (IconCase { 64, 64, placed (0, 0, 64, 64, 0, 0) },
                                             IconCase { 10, 20, placed (27, 22, 10, 20, 0, 0) },
                                             IconCase { 63, 1, placed (0, 31, 63, 1, 0, 0) },
                                             // The 64-wide middle of the image, vertically centred.
                                             IconCase { 100, 50, placed (0, 7, 64, 50, 18, 0) },
                                             IconCase { 30, 101, placed (17, 0, 30, 64, 0, 18) },
                                             IconCase { 64, 65, placed (0, 0, 64, 64, 0, 0) }));

TEST (ControllerInfoTest, ALargeImageHasItsCentredSquareScaledDown)
{
    // Left and right quarters red, the middle square green: only green may remain.
    juce::Image image (juce::Image::ARGB, 256, 128, true);
    {
        // The inner block ends the drawing context before the image is handed on.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::lime);
        // The green square covers x 64 to 191 over the full height, exactly the centred 128 by 128
        // part that is then halved.
        g.fillRect (64, 0, 128, 128);
    }
    ControllerInfo info;
    info.setIcon (image);

    const auto icon = info.getIcon();
    ASSERT_EQ (64, icon.getWidth());
    ASSERT_EQ (64, icon.getHeight());
    // Resampling may soften the edges, but nothing from outside the square may show.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ (0, icon.getPixelAt (x, y).getRed()) << x << "," << y;
    EXPECT_EQ (juce::Colours::lime.getARGB(), icon.getPixelAt (32, 32).getARGB());
    // Even the corner must be fully opaque green, so scaling may not blend in the transparent or
    // red surroundings.
    EXPECT_EQ (juce::Colours::lime.getARGB(), icon.getPixelAt (0, 0).getARGB());
}

TEST (ControllerInfoTest, AnInvalidImageLeavesTheIcon)
{
    ControllerInfo info;
    info.setIcon (positionImage (64, 64));
    // An invalid image is ignored; it is not a way to remove an icon.
    info.setIcon (juce::Image());
    EXPECT_TRUE (info.hasIcon());
}

TEST (ControllerInfoTest, FillDefaultsFillsEmptyTextsAndTakesTheDefaultIcon)
{
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (positionImage (64, 64), png));
    // Held for all infos and given as encoded PNG bytes, not as an image.
    ControllerInfo::setDefaultIcon (png.getData(), png.getDataSize());

    ControllerInfo info;
    // The one text set by hand, to show that filling leaves existing values alone.
    info.setProperty (ControllerInfo::version, "3.1");
    info.fillDefaults();
    // Cleared before the assertions, so that a failing ASSERT cannot leave it set for later tests.
    // The info must keep the icon it already took.
    ControllerInfo::setDefaultIcon (nullptr, 0);

    // The other three of the first four texts become their own property names, the two device
    // names stay empty, and HiRes becomes "off".
    const juce::StringArray expected { "Model", "Manufacturer", "3.1", "Publisher", "", "", "off" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (expected[i], info.getProperty (i)) << i;
    ASSERT_TRUE (info.hasIcon());
    EXPECT_EQ (juce::Colour ((juce::uint8) 5, (juce::uint8) 9, (juce::uint8) 0x80).getARGB(), info.getIcon().getPixelAt (5, 9).getARGB());

    // With the default cleared, filling has no icon to give.
    ControllerInfo withoutDefault;
    withoutDefault.fillDefaults();
    EXPECT_FALSE (withoutDefault.hasIcon());
}

TEST (ControllerInfoTest, FillDefaultsKeepsAnIconAlreadyThere)
{
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (positionImage (64, 64), png));
    ControllerInfo::setDefaultIcon (png.getData(), png.getDataSize());

    ControllerInfo info;
    // Transparent but for one blue pixel, so it differs clearly from the opaque default image.
    juce::Image own (juce::Image::ARGB, 64, 64, true);
    own.setPixelAt (1, 1, juce::Colours::blue);
    info.setIcon (own);
    info.fillDefaults();
    ControllerInfo::setDefaultIcon (nullptr, 0);

    EXPECT_EQ (juce::Colours::blue.getARGB(), info.getIcon().getPixelAt (1, 1).getARGB());
    // The default would be opaque here, so zero alpha shows that it was neither used nor merged
    // in.
    EXPECT_EQ (0, info.getIcon().getPixelAt (5, 9).getAlpha());
}
} // namespace
} // namespace control
