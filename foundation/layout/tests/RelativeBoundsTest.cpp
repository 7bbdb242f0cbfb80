/*
 * Checks that text forms, kinds and rectangles turn into one another without loss. The tests parse
 * a text into a `RelativeBounds`, resolve it against a parent rectangle, and then go the other way
 * from a rectangle or component back to terms. Expected values are worked out by hand, so they
 * also pin down the sign and the reference point of each letter.
 */
#include "foundation/layout/RelativeBounds.h"

#include <gtest/gtest.h>

using trelm::RelativeBounds;

TEST (RelativeBounds, TextsPlaceRectanglesInTheirParent)
{
    struct Case
    {
        const char* text;
        juce::Rectangle<int> parent;
        juce::Rectangle<int> expected;
    };
    // In "10R 5Cr 50% 25%" the height is 25, the far edge lies at 50 + 5 = 55, and y is 55 - 25 =
    // 30: "C" offsets are added, "R" offsets subtracted. "300M" in a width of 200 would be -100
    // and is held at 0. Two leading spaces count as two empty terms of value 0, so the first two
    // numbers become the width and height.
    const Case cases[] = {
        { "10 10 20M 20M", { 0, 0, 200, 100 }, { 10, 10, 180, 80 } },
        { "50%c 0 540 590", { 0, 0, 800, 600 }, { 130, 0, 540, 590 } },
        { "10R 5Cr 50% 25%", { 0, 0, 200, 100 }, { 190, 30, 100, 25 } },
        { "0 0 300M 10", { 0, 0, 200, 100 }, { 0, 0, 0, 10 } },
        { "50% 50% 50% 50%", { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { "10 10 20M 20M", { 5, 7, 200, 100 }, { 15, 17, 180, 80 } },
        { "  10 10 20 20", { 0, 0, 200, 100 }, { 0, 0, 10, 10 } },
        { "5Rr 0Cc 10 10", { 0, 0, 100, 50 }, { 85, 20, 10, 10 } },
    };
    for (auto& c : cases)
        EXPECT_EQ (RelativeBounds (c.text).getBounds (c.parent), c.expected) << c.text;
}

TEST (RelativeBounds, TextFormReadsBackToTheSameValue)
{
    // Percentages here have at most three decimals, so writing them loses nothing.
    const char* const texts[] = { "50%c 0 540 590", "10 10 20M 20M", "10R 5Cr 50% 25%", "12.5 -3.25 33.333% 7M",
                                  "0 0 0 0",        "5Rr 0Cc 10 10", "33.333%r 1 2 3" };
    for (auto* text : texts)
    {
        const RelativeBounds bounds (text);
        EXPECT_EQ (bounds.toString(), text);
        EXPECT_EQ (RelativeBounds (bounds.toString()), bounds) << text;
    }
    EXPECT_EQ (RelativeBounds().toString(), "0 0 0 0");
}

TEST (RelativeBounds, KindsAreReadFromTheLetters)
{
    const RelativeBounds bounds ("10R 5Cr 50% 25M");
    EXPECT_EQ (bounds.getXPlacement(), RelativeBounds::placesNearEdge);
    EXPECT_EQ (bounds.getXReference(), RelativeBounds::fromFarEdge);
    EXPECT_EQ (bounds.getYPlacement(), RelativeBounds::placesFarEdge);
    EXPECT_EQ (bounds.getYReference(), RelativeBounds::fromCentre);
    EXPECT_EQ (bounds.getWidthKind(), RelativeBounds::proportionalSize);
    EXPECT_EQ (bounds.getHeightKind(), RelativeBounds::margin);
    // A percentage is stored as a fraction: "50%" is 0.5.
    EXPECT_DOUBLE_EQ (bounds.width, 0.5);
}

TEST (RelativeBounds, SetFromBoundsKeepsKindsAndGivesTheRectangleBack)
{
    const juce::Rectangle<int> parent (0, 0, 640, 480);
    for (auto* text : { "10 10 20M 20M", "50%c 0 540 590", "10R 5Cr 50% 25%", "3Cc 4Rr 10 20M" })
    {
        RelativeBounds bounds (text);
        const juce::Rectangle<int> target (37, 41, 200, 120);
        // Only the values may change: "20M" becomes 640 - 200 = 440 for the width, and still a
        // margin.
        bounds.setFromBounds (target.toDouble(), parent);
        EXPECT_EQ (bounds.getBounds (parent), target) << text;
        EXPECT_EQ (bounds.getXReference(), RelativeBounds (text).getXReference());
        EXPECT_EQ (bounds.getWidthKind(), RelativeBounds (text).getWidthKind());
    }
}

TEST (RelativeBounds, ProportionalValuesStayWhenTheParentIsEmpty)
{
    RelativeBounds bounds ("25% 25% 50% 50%");
    // An empty parent has no size to divide by, so the old fractions must survive.
    bounds.setFromBounds ({ 10, 10, 30, 30 }, {});
    EXPECT_DOUBLE_EQ (bounds.x, 0.25);
    EXPECT_DOUBLE_EQ (bounds.width, 0.5);
}

TEST (RelativeBounds, SetKindsKeepsTheRectangle)
{
    const juce::Rectangle<int> parent (0, 0, 400, 300);
    RelativeBounds bounds ("10 20 100 50");
    const auto before = bounds.getBounds (parent);
    bounds.setKinds (RelativeBounds::placesCentre, RelativeBounds::proportional, RelativeBounds::placesFarEdge,
                     RelativeBounds::fromFarEdge, RelativeBounds::margin, RelativeBounds::proportionalSize, parent);
    EXPECT_EQ (bounds.getBounds (parent), before);
    EXPECT_EQ (bounds.getXPlacement(), RelativeBounds::placesCentre);
    EXPECT_EQ (bounds.getHeightKind(), RelativeBounds::proportionalSize);
    // The centre 10 + 50 = 60 is 15% of 400, the far edge 70 is 230 from 300, and 50 / 300 is
    // rounded in the text only.
    EXPECT_EQ (bounds.toString(), "15%c 230Rr 300M 16.667%");
}

TEST (RelativeBounds, ComponentsArePlacedInTheirParent)
{
    juce::Component parent, child;
    parent.setSize (300, 200);
    parent.addAndMakeVisible (child);

    RelativeBounds ("10 10 20M 20M").applyTo (child);
    EXPECT_EQ (child.getBounds(), juce::Rectangle<int> (10, 10, 280, 180));

    RelativeBounds proportional ("0% 0% 0% 0%");
    proportional.setFromComponent (child);
    EXPECT_NEAR (proportional.x, 10.0 / 300.0, 1e-12);
    EXPECT_NEAR (proportional.height, 180.0 / 200.0, 1e-12);

    juce::Component orphan;
    orphan.setBounds (5, 5, 10, 10);
    RelativeBounds pixels ("0 0 0 0");
    pixels.setFromComponent (orphan);
    EXPECT_EQ (pixels.toString(), "5 5 10 10");
}
