// The stage page as it paints, against a reference picture kept beside the skin.
//
// The page has no text, so the picture does not depend on the fonts of the machine; its
// SVG drawings and rounded edges are antialiased, which the tolerance allows for. When the
// page or the painters change on purpose, write the reference again with
//     QUELBRANE_UPDATE_REFERENCES=1 skin_widgets_tests --gtest_filter='StageScreenshot*'
// under Xvfb, look at skins/stage/reference/stage.png, and commit it.

#include "StagePageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace stage_page_test
{
/** How far two pictures differ: pixels with any channel more than `tolerance` apart, and
    the largest difference of a channel. */
struct PictureDifference
{
    int pixels = 0;
    int largest = 0;
};

PictureDifference compare (const juce::Image& a, const juce::Image& b, int tolerance)
{
    PictureDifference difference;
    const juce::Image::BitmapData pixelsA (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pixelsB (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pixelsA.getPixelColour (x, y), cb = pixelsB.getPixelColour (x, y);
            const int channel = std::max ({ std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                            std::abs (ca.getBlue() - cb.getBlue()), std::abs (ca.getAlpha() - cb.getAlpha()) });
            difference.largest = std::max (difference.largest, channel);
            if (channel > tolerance)
                ++difference.pixels;
        }
    return difference;
}

TEST (StageScreenshot, PagePaintsLikeItsReferencePicture)
{
    constexpr int channelTolerance = 6;
    constexpr int differingPixelsAllowed = 150; // under 0.1% of 480 x 320

    PageHarness harness;
    auto skin = harness.openSkin (stageFolder());
    ASSERT_EQ (harness.load (*skin), 0);
    auto* root = harness.manager().getRootComponent();
    ASSERT_NE (root, nullptr);
    const auto shot = root->createComponentSnapshot (root->getLocalBounds(), true, 1.0f)
                          .convertedToFormat (juce::Image::ARGB);
    ASSERT_EQ (shot.getBounds(), juce::Rectangle<int> (0, 0, 480, 320));

    const auto referenceFile = stageFolder().getChildFile ("reference").getChildFile ("stage.png");
    if (juce::SystemStats::getEnvironmentVariable ("QUELBRANE_UPDATE_REFERENCES", {}) == "1")
    {
        referenceFile.deleteFile();
        juce::FileOutputStream out (referenceFile);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, out));
        GTEST_SKIP() << "reference written to " << referenceFile.getFullPathName();
    }

    const auto reference = juce::ImageFileFormat::loadFrom (referenceFile).convertedToFormat (juce::Image::ARGB);
    ASSERT_TRUE (reference.isValid()) << "no reference picture at " << referenceFile.getFullPathName();
    ASSERT_EQ (reference.getBounds(), shot.getBounds());

    const auto difference = compare (shot, reference, channelTolerance);
    EXPECT_LE (difference.pixels, differingPixelsAllowed) << "largest channel difference " << difference.largest;
}

TEST (StageScreenshot, ComparisonSeesAMovedBlock)
{
    // The comparison itself: one 20 x 20 block moved by 20 pixels is far past the allowance.
    juce::Image a (juce::Image::ARGB, 100, 50, true), b (juce::Image::ARGB, 100, 50, true);
    {
        juce::Graphics ga (a), gb (b);
        ga.fillAll (juce::Colours::black);
        gb.fillAll (juce::Colours::black);
        ga.setColour (juce::Colours::orange);
        gb.setColour (juce::Colours::orange);
        ga.fillRect (10, 10, 20, 20);
        gb.fillRect (30, 10, 20, 20);
    }
    const auto difference = compare (a, b, 6);
    EXPECT_EQ (difference.pixels, 2 * 20 * 20);
    EXPECT_EQ (compare (a, a, 0).pixels, 0);
}
} // namespace stage_page_test
