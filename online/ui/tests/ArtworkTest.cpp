/*
 * Tests the default artwork and the square crop by reading pixels back from the results. The crop
 * cases paint the part expected to survive in one colour and the rest in another, so a misplaced
 * cut shows up at the corners.
 */
#include "online/ui/Artwork.h"
#include "online/ui/tests/UiTestSupport.h"

namespace artwork_tests
{
using online_ui_testing::near;

TEST (ArtworkTest, DefaultArtworkComesInTwoSizesSharedBetweenCalls)
{
    for (const bool small : { true, false })
    {
        const auto picture = remote_media::getDefaultArtwork (small);
        const int side = small ? 60 : 500;
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), side);
        EXPECT_EQ (picture.getHeight(), side);
        // Equal pixel data means the call handed out the same stored picture instead of drawing a
        // new one; the two sizes don't share theirs.
        EXPECT_EQ (remote_media::getDefaultArtwork (small).getPixelData(), picture.getPixelData());

        // A design, not a plain fill: the middle differs from the corner, and nothing is see-through.
        EXPECT_NE (picture.getPixelAt (0, 0), picture.getPixelAt (side / 2, side / 2));
        EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 255);
    }
    EXPECT_NE (remote_media::getDefaultArtwork (true).getPixelData(), remote_media::getDefaultArtwork (false).getPixelData());
}

struct CropCase
{
    int width, height;
    int side, left, top;
};

TEST (ArtworkTest, CropKeepsTheCentredSquare)
{
    // The offset is half the surplus, rounded down: 7 x 4 gives (7 - 4) / 2 = 1, and 1 x 9 gives
    // (9 - 1) / 2 = 4.
    const std::vector<CropCase> cases {
        { 640, 480, 480, 80, 0 },
        { 480, 640, 480, 0, 80 },
        { 300, 300, 300, 0, 0 },
        { 7, 4, 4, 1, 0 },
        { 1, 9, 1, 0, 4 },
    };
    const juce::Colour inside (0xff30c050), outside (0xff2030d0);
    for (const auto& c : cases)
    {
        // Starts as RGB, while the crop is expected to leave an ARGB picture.
        juce::Image picture (juce::Image::RGB, c.width, c.height, false);
        {
            juce::Graphics g (picture);
            g.fillAll (outside);
            g.setColour (inside);
            g.fillRect (c.left, c.top, c.side, c.side);
        }
        remote_media::cropToCentredSquare (picture);

        ASSERT_EQ (picture.getWidth(), c.side);
        ASSERT_EQ (picture.getHeight(), c.side);
        EXPECT_EQ (picture.getFormat(), juce::Image::ARGB);
        const int last = c.side - 1;
        for (const auto& point : { juce::Point<int> (0, 0), juce::Point<int> (last, 0), juce::Point<int> (0, last),
                                   juce::Point<int> (last, last) })
            EXPECT_TRUE (near (picture.getPixelAt (point.x, point.y), inside, 0)) << c.width << "x" << c.height;
    }
}

TEST (ArtworkTest, CropLeavesAnEmptyPictureEmpty)
{
    juce::Image nothing;
    remote_media::cropToCentredSquare (nothing);
    EXPECT_FALSE (nothing.isValid());
}
} // namespace artwork_tests
