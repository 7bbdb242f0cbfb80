/*
 * Checks where a titled frame puts its content and what it draws, by painting it into a
 * transparent image and probing single pixels. The expected positions follow from the border, 20
 * pixels at the sides and 15 at top and bottom, and from the title's width, which the tests
 * measure themselves with the bold default font. Changing the frame's font or its spacing round
 * the title therefore moves the probes as well.
 */
#include "ui_kit/layout/Frame.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

using kit_testing::DeletionWatch;

namespace
{
// Calls the frame's own paint, so child components do not appear in the result. The frame needs a
// size first, as the image takes its dimensions from it. The software image type keeps the pixels
// independent of the platform's renderer.
juce::Image paintFrame (kelt::Frame& frame)
{
    juce::Image image (juce::Image::ARGB, frame.getWidth(), frame.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    frame.paint (g);
    return image;
}

bool inked (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() > 0; }

int titleWidth (const juce::String& title)
{
    return (int) std::ceil (juce::Font().boldened().getStringWidthFloat (title));
}
} // namespace

TEST (TitledFrame, ContentIsPlacedInsideTheBorderAndOwned)
{
    bool contentGone = false;
    {
        auto* content = new DeletionWatch (contentGone);
        kelt::Frame frame (content, "Associations", kelt::Frame::kitBorder());
        frame.setSize (540, 380);
        // The border comes off both sides: 540 - 2 x 20 = 500 wide and 380 - 2 x 15 = 350 high.
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (20, 15, 500, 350));
        EXPECT_TRUE (content->isVisible());
    }
    EXPECT_TRUE (contentGone);
}

TEST (TitledFrame, TheOutlineRunsAtHalfTheBorderWithAGapForTheTitle)
{
    kelt::Frame frame (nullptr, "Mappings", kelt::Frame::kitBorder());
    frame.setSize (300, 100);
    const auto image = paintFrame (frame);
    const int tw = titleWidth ("Mappings");

    EXPECT_TRUE (inked (image, 20, 8));          // top edge before the gap (10..30)
    EXPECT_FALSE (inked (image, 31, 8));         // the gap
    // The title starts at 50 and has 20 clear pixels on both sides, so the gap runs from 30 to 70
    // + tw. The probes sit one pixel to either side of its ends.
    EXPECT_FALSE (inked (image, 69 + tw, 8));
    EXPECT_TRUE (inked (image, 71 + tw, 8));     // top edge after the gap
    EXPECT_TRUE (inked (image, 10, 50));         // left edge
    EXPECT_TRUE (inked (image, 290, 50));        // right edge
    EXPECT_TRUE (inked (image, 150, 92));        // bottom edge
    EXPECT_FALSE (inked (image, 150, 50));       // inside stays clear

    bool titleInked = false;
    for (int x = 50; x < 50 + tw && ! titleInked; ++x)
        for (int y = 1; y < 16 && ! titleInked; ++y)
            titleInked = inked (image, x, y);
    EXPECT_TRUE (titleInked);
}

TEST (TitledFrame, NoTitleOrNoRoomForItDrawsTheWholeTopEdge)
{
    const int tw = titleWidth ("Controller");
    struct Case { const char* title; int width; };
    // The top edge runs from 10 to width - 10. With a title it needs 20 of line, 20 clear, tw, 20
    // clear and 20 of line, which is tw + 80; the two half borders add 20. The second case is one
    // pixel short of that.
    const Case cases[] = { { "", 300 }, { "Controller", tw + 80 + 20 - 1 } };
    for (const auto& c : cases)
    {
        kelt::Frame frame (nullptr, c.title, kelt::Frame::kitBorder());
        frame.setSize (c.width, 60);
        const auto image = paintFrame (frame);
        for (int x = 10; x < c.width - 10; ++x)
            ASSERT_TRUE (inked (image, x, 8)) << c.title << " x " << x;
        // The rows above the line must stay blank too, which shows that the title was dropped and
        // not drawn across the line.
        for (int x = 10; x < c.width - 10; ++x)
            for (int y = 0; y < 7; ++y)
                ASSERT_FALSE (inked (image, x, y)) << c.title << " title drawn at " << x;
    }

    kelt::Frame roomy (nullptr, "Controller", kelt::Frame::kitBorder());
    roomy.setSize (tw + 80 + 20, 60);
    // At exactly the needed width the gap is back, which pins the limit from both sides.
    EXPECT_FALSE (inked (paintFrame (roomy), 31, 8));
}
