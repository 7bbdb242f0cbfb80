/*
 * Pins a four-valued direction: its tests and pairings, its rotation, how it moves a position and
 * how it draws a separator. Values 0 and 1 form one pair and 2 and 3 the other; the pair selects
 * which coordinate moves and whether the line is vertical, and the value within the pair selects
 * the sign of the move. The drawing test renders into an off-screen image and examines its pixels.
 */
#include "foundation/trelm/Direction.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
using trelm::Direction;

TEST (Direction, StartsAtOneAndResetsToOne)
{
    Direction d;
    EXPECT_EQ (d.get(), 1);
    d.set (3);
    EXPECT_EQ (d.get(), 3);
    d.reset();
    EXPECT_EQ (d.get(), 1);
}

TEST (Direction, TestsNameTheValueAndItsPairs)
{
    // Each row has exactly one single-value test true and two of the four pair tests true.
    struct Case { int32_t value; bool is0, is1, is2, is3, is0or1, is2or3, is1or2, is0or3; };
    const Case cases[] = {
        { 0, true, false, false, false, true, false, false, true },
        { 1, false, true, false, false, true, false, true, false },
        { 2, false, false, true, false, false, true, true, false },
        { 3, false, false, false, true, false, true, false, true },
    };
    for (const auto& c : cases)
    {
        const Direction d (c.value);
        EXPECT_EQ (d.is0(), c.is0) << c.value;
        EXPECT_EQ (d.is1(), c.is1) << c.value;
        EXPECT_EQ (d.is2(), c.is2) << c.value;
        EXPECT_EQ (d.is3(), c.is3) << c.value;
        EXPECT_EQ (d.is0or1(), c.is0or1) << c.value;
        EXPECT_EQ (d.is2or3(), c.is2or3) << c.value;
        EXPECT_EQ (d.is1or2(), c.is1or2) << c.value;
        EXPECT_EQ (d.is0or3(), c.is0or3) << c.value;
    }
}

// The returned flag tells whether the value changed, so a caller can skip work when it did not.
TEST (Direction, AssignIfDifferentTakesOnlyADifferentValue)
{
    Direction d (2);
    EXPECT_FALSE (d.differs (Direction (2)));
    EXPECT_FALSE (d.assignIfDifferent (Direction (2)));
    EXPECT_EQ (d.get(), 2);

    EXPECT_TRUE (d.differs (Direction (0)));
    EXPECT_TRUE (d.assignIfDifferent (Direction (0)));
    EXPECT_EQ (d.get(), 0);
}

TEST (Direction, RotateStepsThroughAllFourAndWrapsFromThree)
{
    const int32_t next[] = { 1, 2, 3, 0 };
    for (int32_t value = 0; value < 4; ++value)
    {
        Direction d (value);
        d.rotate();
        EXPECT_EQ (d.get(), next[value]) << value;

        // Three more steps after the one already checked make a full turn of four, which must end
        // at the starting value.
        for (int i = 0; i < 3; ++i)
            d.rotate();
        EXPECT_EQ (d.get(), value) << "four rotations from " << value;
    }
}

// Values 0 and 1 move the second coordinate by 3, up and down; 2 and 3 move the first by 7, up and
// down. From 100 and 200, value 3 gives 93 and leaves 200. The returned step stays positive even
// when the move is backwards.
TEST (Direction, AdvanceMovesOnePositionByItsStep)
{
    struct Case { int32_t value; int32_t first, second, step; };
    const Case cases[] = {
        { 0, 100, 203, 3 },
        { 1, 100, 197, 3 },
        { 2, 107, 200, 7 },
        { 3, 93, 200, 7 },
    };
    for (const auto& c : cases)
    {
        int32_t first = 100, second = 200;
        EXPECT_EQ (Direction (c.value).advance (first, 7, second, 3), c.step) << c.value;
        EXPECT_EQ (first, c.first) << c.value;
        EXPECT_EQ (second, c.second) << c.value;
    }
}

// The pixels that the separator inked, as a set of (x, y) on a transparent image.
juce::Array<juce::Point<int>> inkedPixels (Direction d, int width, int height, int position)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        // Lives in its own block so that drawing has ended before the pixels are read.
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        d.drawSeparator (g, width, height, position);
    }
    juce::Array<juce::Point<int>> inked;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                inked.add ({ x, y });
    return inked;
}

TEST (Direction, SeparatorIsAVerticalLineForTheFirstPairAndHorizontalForTheSecond)
{
    // Width and height differ so that a line drawn along the wrong axis shows up in the pixel
    // count.
    constexpr int width = 20, height = 10;
    for (int32_t value = 0; value < 4; ++value)
    {
        const auto inked = inkedPixels (Direction (value), width, height, 5);
        const bool vertical = value < 2;

        // Together with the loop below this proves a complete line one pixel thick: 10 different
        // pixels all at x = 5 in an image 10 high must fill that column.
        EXPECT_EQ (inked.size(), vertical ? height : width) << value;
        for (const auto& p : inked)
            EXPECT_EQ (vertical ? p.x : p.y, 5) << value;
    }
}
} // namespace
