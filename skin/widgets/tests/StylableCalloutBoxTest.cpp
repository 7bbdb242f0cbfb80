// The popover's placement (side choice, fixed sides, screen fit), its bubble outline and
// what it takes from a style. Showing and dismissing on the desktop are in the desktop tests.

#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableCalloutBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace stylable_callout_box_test
{
using sorvane::LayoutComponentStyle;
using sorvane::StylableCalloutBox;
using Side = StylableCalloutBox::ArrowSide;
using Rect = juce::Rectangle<int>;
using Displays = juce::Array<Rect>;

const char* sideName (Side side)
{
    switch (side)
    {
        case Side::top:    return "top";
        case Side::bottom: return "bottom";
        case Side::left:   return "left";
        case Side::right:  return "right";
        case Side::none:   break;
    }
    return "none";
}

StylableCalloutBox::PlacementRequest request (Rect target, Rect available, int width, int height, int x = 0, int y = 0)
{
    return { target, available, width, height, x, y };
}

void expectPlacement (const StylableCalloutBox::Placement& placement, Rect bounds, juce::Point<float> tip, Side side)
{
    EXPECT_EQ (placement.bounds, bounds);
    EXPECT_EQ (placement.targetPoint, tip);
    EXPECT_EQ (sideName (placement.side), juce::String (sideName (side)));
}

//==============================================================================
struct AutomaticCase
{
    const char* name;
    Rect target, available;
    int width, height;
    Rect bounds;
    juce::Point<float> tip;
    Side side;
};

std::ostream& operator<< (std::ostream& out, const AutomaticCase& c) { return out << c.name; }

class AutomaticPlacement : public ::testing::TestWithParam<AutomaticCase>
{
};

TEST_P (AutomaticPlacement, ChoosesTheSideNearestTheMiddleOfTheAvailableArea)
{
    const auto& c = GetParam();
    expectPlacement (StylableCalloutBox::placeAutomatically (request (c.target, c.available, c.width, c.height)),
                     c.bounds, c.tip, c.side);
}

// Available 1000 x 1000 with a 200 x 100 box: the centre area is (100, 50) to (900, 950),
// its centre C = (500, 500).
INSTANTIATE_TEST_SUITE_P (
    Cases, AutomaticPlacement,
    ::testing::Values (
        // Below: the end (480, 490) of its segment is 22.4 from C; right 70.7, above 151.
        AutomaticCase { "middle_opens_below", { 450, 450, 100, 40 }, { 0, 0, 1000, 1000 }, 200, 100,
                        { 480, 490, 200, 100 }, { 500.0f, 490.0f }, Side::top },
        // Below would reach y 940 (440 from C); above at y 800 is 300.7 away.
        AutomaticCase { "near_the_bottom_opens_above", { 450, 900, 100, 40 }, { 0, 0, 1000, 1000 }, 200, 100,
                        { 480, 800, 200, 100 }, { 500.0f, 900.0f }, Side::bottom },
        // Left at x 700 is 201 from C; below is cut at the centre area's edge, 350.6 away;
        // right lies wholly outside the centre area, so its distance counts twice.
        AutomaticCase { "near_the_right_edge_opens_left", { 900, 480, 100, 40 }, { 0, 0, 1000, 1000 }, 200, 100,
                        { 700, 480, 200, 100 }, { 900.0f, 500.0f }, Side::right },
        // Below and right both end 28.28 from C: the earlier one in the order wins.
        AutomaticCase { "tie_keeps_below_before_right", { 480, 480, 40, 40 }, { 0, 0, 1000, 1000 }, 40, 40,
                        { 480, 520, 40, 40 }, { 500.0f, 520.0f }, Side::top },
        // Without a preferred size the box takes the target's: 100 x 40 below it.
        AutomaticCase { "no_preferred_size_takes_the_target_size", { 450, 450, 100, 40 }, { 0, 0, 1000, 1000 }, 0, 0,
                        { 480, 490, 100, 40 }, { 500.0f, 490.0f }, Side::top },
        // Larger than the available area: every candidate collapses onto C, below is first,
        // and the box is cut to the area and clamped into it (the tip is left off the edge here;
        // the full placement puts it back).
        AutomaticCase { "larger_than_the_area_is_cut_to_it", { 100, 80, 100, 40 }, { 0, 0, 300, 200 }, 500, 300,
                        { 0, 0, 300, 200 }, { 150.0f, 120.0f }, Side::top }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct ExplicitCase
{
    const char* name;
    int xPositionning, yPositionning;
    Rect bounds;
    juce::Point<float> tip;
    Side side;
};

std::ostream& operator<< (std::ostream& out, const ExplicitCase& c) { return out << c.name; }

class ExplicitPlacement : public ::testing::TestWithParam<ExplicitCase>
{
};

TEST_P (ExplicitPlacement, OpensOnTheSideThePositionningNames)
{
    const auto& c = GetParam();
    // Target centre (450, 320); box 200 x 100.
    const auto placed = StylableCalloutBox::placeExplicitly (
        request ({ 400, 300, 100, 40 }, { 0, 0, 1000, 1000 }, 200, 100, c.xPositionning, c.yPositionning));
    expectPlacement (placed, c.bounds, c.tip, c.side);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ExplicitPlacement,
    ::testing::Values (ExplicitCase { "x_left", 3, 0, { 200, 270, 200, 100 }, { 400.0f, 320.0f }, Side::right },
                       ExplicitCase { "x_right", 4, 0, { 500, 270, 200, 100 }, { 500.0f, 320.0f }, Side::left },
                       ExplicitCase { "y_top", 0, 1, { 350, 200, 200, 100 }, { 450.0f, 300.0f }, Side::bottom },
                       ExplicitCase { "y_bottom", 0, 2, { 350, 340, 200, 100 }, { 450.0f, 340.0f }, Side::top },
                       ExplicitCase { "x_wins_over_y", 3, 1, { 200, 270, 200, 100 }, { 400.0f, 320.0f }, Side::right },
                       ExplicitCase { "x_center_is_an_empty_box", 5, 0, {}, {}, Side::none },
                       ExplicitCase { "y_left_is_an_empty_box", 0, 3, {}, {}, Side::none }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct FitCase
{
    const char* name;
    std::vector<Rect> displays;
    Rect box, expected;
};

std::ostream& operator<< (std::ostream& out, const FitCase& c) { return out << c.name; }

Displays toArray (const std::vector<Rect>& rects)
{
    Displays array;
    for (const auto& r : rects)
        array.add (r);
    return array;
}

class ScreenFit : public ::testing::TestWithParam<FitCase>
{
};

TEST_P (ScreenFit, CutsAndMovesTheBoxIntoTheDisplayHoldingItsCentre)
{
    const auto& c = GetParam();
    EXPECT_EQ (StylableCalloutBox::fitToDisplays (c.box, toArray (c.displays)), c.expected);
}

const Rect screen { 0, 0, 1280, 1024 };

INSTANTIATE_TEST_SUITE_P (
    Cases, ScreenFit,
    ::testing::Values (
        FitCase { "inside_stays", { screen }, { 100, 200, 300, 100 }, { 100, 200, 300, 100 } },
        // Usable width 1276 from x 2.
        FitCase { "wider_than_the_display_is_cut_and_put_2_from_the_left", { screen }, { 100, 200, 2000, 100 },
                  { 2, 200, 1276, 100 } },
        // Usable height 964 from y 30.
        FitCase { "taller_than_the_display_is_cut_and_put_30_from_the_top", { { 0, 0, 800, 600 } }, { 100, 0, 200, 1000 },
                  { 100, 30, 200, 540 } },
        FitCase { "over_the_bottom_right_moves_back", { screen }, { 1150, 950, 200, 100 }, { 1078, 894, 200, 100 } },
        FitCase { "too_high_moves_down", { screen }, { 100, 10, 200, 100 }, { 100, 30, 200, 100 } },
        FitCase { "second_display_holds_the_centre", { screen, { 1280, 0, 1920, 1080 } }, { 1300, 0, 200, 100 },
                  { 1300, 30, 200, 100 } },
        FitCase { "centre_on_no_display_stays", { screen }, { 5000, 5000, 10, 10 }, { 5000, 5000, 10, 10 } },
        FitCase { "no_display_stays", {}, { 100, 10, 200, 100 }, { 100, 10, 200, 100 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct InsideCase
{
    const char* name;
    std::vector<Rect> displays;
    Rect box;
    bool inside;
};

std::ostream& operator<< (std::ostream& out, const InsideCase& c) { return out << c.name; }

class InsideDisplays : public ::testing::TestWithParam<InsideCase>
{
};

TEST_P (InsideDisplays, AnswersWhetherNothingOfTheBoxIsOffTheDisplays)
{
    const auto& c = GetParam();
    EXPECT_EQ (StylableCalloutBox::liesInsideDisplays (c.box, toArray (c.displays)), c.inside);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, InsideDisplays,
    ::testing::Values (InsideCase { "no_display_never", {}, { 10, 10, 10, 10 }, false },
                       InsideCase { "one_display_holding_it", { screen }, { 10, 10, 10, 10 }, true },
                       InsideCase { "one_display_partly", { screen }, { 1275, 10, 10, 10 }, false },
                       InsideCase { "spanning_two_side_by_side", { screen, { 1280, 0, 1280, 1024 } }, { 1275, 10, 10, 10 }, true },
                       InsideCase { "in_the_gap_between_two", { screen, { 1300, 0, 1280, 1024 } }, { 1275, 10, 10, 10 }, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (CalloutPlacement, FixedSideOffTheDisplaysFallsBackToTheAutomaticChoice)
{
    const Displays displays { Rect (0, 0, 1000, 800) };
    // "left" of a target at the left screen edge would be at x -200.
    const auto req = request ({ 0, 300, 100, 40 }, { 0, 0, 1000, 800 }, 200, 100, 3, 0);
    ASSERT_EQ (StylableCalloutBox::placeExplicitly (req).bounds, Rect (-200, 270, 200, 100));

    // Automatically, right of the target is the only candidate reaching the centre area.
    expectPlacement (StylableCalloutBox::computePlacement (req, false, displays), { 100, 300, 200, 100 },
                     { 100.0f, 320.0f }, Side::left);

    // Where it fits, the fixed side stays.
    expectPlacement (StylableCalloutBox::computePlacement (request ({ 400, 300, 100, 40 }, {}, 200, 100, 3, 0), false, displays),
                     { 200, 270, 200, 100 }, { 400.0f, 320.0f }, Side::right);
}

struct TipCase
{
    const char* name;
    StylableCalloutBox::PlacementRequest request;
    bool automatic;
    Rect bounds;
    juce::Point<float> tip;
    Side side;
};

std::ostream& operator<< (std::ostream& out, const TipCase& c) { return out << c.name; }

class TipAfterFit : public ::testing::TestWithParam<TipCase>
{
};

TEST_P (TipAfterFit, StaysOnTheEdgeFacingTheTarget)
{
    const auto& c = GetParam();
    expectPlacement (StylableCalloutBox::computePlacement (c.request, c.automatic, { Rect (0, 0, 1000, 800) }),
                     c.bounds, c.tip, c.side);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, TipAfterFit,
    ::testing::Values (
        // Below a target near the screen bottom: the fit lifts the box from y 740 to 670.
        TipCase { "lifted_by_the_fit", request ({ 400, 700, 100, 40 }, { 0, 0, 1000, 800 }, 200, 100, 0, 2), false,
                  { 350, 670, 200, 100 }, { 450.0f, 670.0f }, Side::top },
        // Cut to the available area and fitted: the tip comes back onto the top edge.
        TipCase { "box_larger_than_the_area", request ({ 100, 80, 100, 40 }, { 0, 0, 300, 200 }, 500, 300), true,
                  { 2, 30, 300, 200 }, { 150.0f, 30.0f }, Side::top },
        // Right of the target, 700 wide: the fit pushes it back to x 298 and the tip slides along.
        TipCase { "pushed_back_by_the_fit", request ({ 400, 300, 100, 40 }, { 0, 0, 1000, 800 }, 700, 100, 4, 0), false,
                  { 298, 270, 700, 100 }, { 298.0f, 320.0f }, Side::left }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** A popover box styled with a red fill, distinct arrow sizes per side and a 100 x 60 size. */
LayoutComponentStyle bubbleStyle()
{
    LayoutComponentStyle style;
    style.backgroundColor.setValue (juce::Colours::red);
    style.width.setFromText ("100");
    style.height.setFromText ("60");
    style.paddingTop.setValue (6);
    style.paddingBottom.setValue (7);
    style.paddingLeft.setValue (8);
    style.paddingRight.setValue (9);
    return style;
}

std::unique_ptr<StylableCalloutBox> makeBox (juce::Component* content = nullptr)
{
    const auto style = bubbleStyle();
    auto box = std::make_unique<StylableCalloutBox> (content, style);
    box->applyStyle (style, nullptr, false);
    return box;
}

juce::Image paintToImage (StylableCalloutBox& box)
{
    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g (image);
    box.paintEntireComponent (g, false);
    return image;
}

struct Probe
{
    juce::Point<int> at;
    bool inside;
};

struct OutlineCase
{
    const char* name;
    Rect target;
    Rect bounds;
    StylableCalloutBox::Sides used;
    std::vector<Probe> probes;  // the arrow near its tip, the arrow band away from it, the body
};

std::ostream& operator<< (std::ostream& out, const OutlineCase& c) { return out << c.name; }

class BubbleOutline : public ::testing::TestWithParam<OutlineCase>
{
};

// Available area (100, 100) to (600, 450) with a 100 x 60 box: the centre area runs from
// (150, 130) to (550, 420), its centre at (350, 275).
const Rect outlineArea { 100, 100, 500, 350 };

TEST_P (BubbleOutline, PutsTheArrowOnTheSideFacingTheTargetAndClipsToIt)
{
    const auto& c = GetParam();
    auto box = makeBox();
    box->updatePosition (c.target, outlineArea, false);

    ASSERT_EQ (box->getBounds(), c.bounds);
    EXPECT_EQ (box->getArrowUsed(), c.used);
    EXPECT_FALSE (box->getOutline().isEmpty());

    const auto image = paintToImage (*box);
    for (const auto& probe : c.probes)
    {
        SCOPED_TRACE (probe.at.toString());
        EXPECT_EQ (box->hitTest (probe.at.x, probe.at.y), probe.inside);
        const auto pixel = image.getPixelAt (probe.at.x, probe.at.y);
        EXPECT_EQ (pixel.getAlpha(), probe.inside ? 255 : 0) << pixel.toDisplayString (true);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, BubbleOutline,
    ::testing::Values (
        OutlineCase { "below_arrow_on_top", { 330, 200, 40, 20 }, { 330, 220, 100, 60 }, { 6, 0, 0, 0 },
                      { { { 20, 3 }, true }, { { 80, 3 }, false }, { { 50, 35 }, true } } },
        OutlineCase { "above_arrow_at_the_bottom", { 330, 400, 40, 20 }, { 330, 340, 100, 60 }, { 0, 7, 0, 0 },
                      { { { 20, 57 }, true }, { { 80, 57 }, false }, { { 50, 25 }, true } } },
        OutlineCase { "left_of_the_target_arrow_on_the_right", { 560, 260, 40, 20 }, { 460, 250, 100, 60 }, { 0, 0, 0, 9 },
                      { { { 96, 20 }, true }, { { 96, 50 }, false }, { { 45, 30 }, true } } },
        OutlineCase { "right_of_the_target_arrow_on_the_left", { 150, 260, 40, 20 }, { 190, 250, 100, 60 }, { 0, 0, 8, 0 },
                      { { { 4, 20 }, true }, { { 4, 50 }, false }, { { 55, 30 }, true } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (BubbleOutline, RoundsTheBodyCornersWithTheStyleRadii)
{
    auto box = makeBox();
    LayoutComponentStyle radii;
    radii.borderRadiusTopLeft.setValue (0);
    radii.borderRadiusBottomRight.setValue (20);
    box->applyStyle (radii, nullptr, false);
    box->updatePosition ({ 330, 200, 40, 20 }, outlineArea, false);  // arrow on top, body from y 6
    ASSERT_EQ (box->getBounds(), Rect (330, 220, 100, 60));

    EXPECT_TRUE (box->hitTest (1, 7));     // square top-left corner
    EXPECT_FALSE (box->hitTest (98, 58));  // outside the 20 pixel bottom-right arc
    EXPECT_TRUE (box->hitTest (90, 50));
    EXPECT_FALSE (box->hitTest (98, 7));   // default radius 9 at the top right
}

TEST (BubbleOutline, TipOffEveryEdgeLeavesNoOutlineSoNothingIsClippedOrHit)
{
    auto box = makeBox();
    box->updatePosition ({ 330, 200, 40, 20 }, outlineArea, false);
    ASSERT_FALSE (box->getOutline().isEmpty());

    box->setTopLeftPosition (330, 225);

    EXPECT_TRUE (box->getOutline().isEmpty());
    EXPECT_EQ (box->getArrowUsed(), StylableCalloutBox::Sides {});
    EXPECT_FALSE (box->hitTest (50, 30));
    const auto image = paintToImage (*box);
    EXPECT_EQ (image.getPixelAt (80, 3), juce::Colours::red);  // the arrow band is no longer cut away
}

//==============================================================================
struct ContentCase
{
    const char* name;
    Rect target;
    juce::Point<int> contentAt;
};

std::ostream& operator<< (std::ostream& out, const ContentCase& c) { return out << c.name; }

class BubbleContent : public ::testing::TestWithParam<ContentCase>
{
};

TEST_P (BubbleContent, SizesTheBoxToTheContentAndCentresItInTheBody)
{
    const auto& c = GetParam();
    juce::Component content;
    auto box = makeBox (&content);
    ASSERT_EQ (content.getParentComponent(), box.get());
    box->updatePosition (c.target, outlineArea, false);

    content.setSize (76, 36);  // plus 12 pixels of margin on each side: 100 x 60

    EXPECT_EQ (box->getPreferredWidth(), 100);
    EXPECT_EQ (box->getPreferredHeight(), 60);
    EXPECT_EQ (box->getWidth(), 100);
    EXPECT_EQ (box->getHeight(), 60);
    EXPECT_EQ (content.getPosition(), c.contentAt);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, BubbleContent,
    ::testing::Values (
        // 6 pixels of arrow at the top: (60 - 6 - 36) / 2 below it.
        ContentCase { "arrow_on_top", { 330, 200, 40, 20 }, { 12, 15 } },
        // 7 at the bottom: centred over the 53 pixels of body above it.
        ContentCase { "arrow_at_the_bottom", { 330, 400, 40, 20 }, { 12, 8 } },
        // 9 on the right: (100 - 9 - 76) / 2 = 7.5.
        ContentCase { "arrow_on_the_right", { 560, 260, 40, 20 }, { 7, 12 } },
        ContentCase { "arrow_on_the_left", { 150, 260, 40, 20 }, { 16, 12 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (CalloutStyle, TakesOnlyWhatTheStyleSets)
{
    StylableCalloutBox box (nullptr, {});
    EXPECT_EQ (box.getRadius(), StylableCalloutBox::Corners {});
    EXPECT_EQ (box.getArrowSize(), StylableCalloutBox::Sides {});

    LayoutComponentStyle style;
    style.width.setFromText ("120");
    style.height.setFromText ("80");
    style.xPositionning.setFromText ("left");
    style.yPositionning.setFromText ("bottom");
    style.borderRadiusTopLeft.setValue (4);
    style.borderRadiusBottomRight.setValue (5);
    style.paddingTop.setValue (10);
    style.paddingRight.setValue (11);
    box.applyStyle (style, nullptr, false);

    EXPECT_EQ (box.getPreferredWidth(), 120);
    EXPECT_EQ (box.getPreferredHeight(), 80);
    EXPECT_EQ (box.getXPositionning(), 3);
    EXPECT_EQ (box.getYPositionning(), 2);
    EXPECT_EQ (box.getRadius(), (StylableCalloutBox::Corners { 4, 9, 9, 5 }));
    EXPECT_EQ (box.getArrowSize(), (StylableCalloutBox::Sides { 10, 0, 0, 11 }));

    // Nothing set: everything stays.
    box.applyStyle ({}, nullptr, false);
    EXPECT_EQ (box.getPreferredWidth(), 120);
    EXPECT_EQ (box.getXPositionning(), 3);
    EXPECT_EQ (box.getArrowSize(), (StylableCalloutBox::Sides { 10, 0, 0, 11 }));

    // A skin's nonsense is held to sizes that draw: no negative arrows or radii, no relative size.
    LayoutComponentStyle odd;
    odd.paddingTop.setValue (-5);
    odd.borderRadiusTopLeft.setValue (-3);
    odd.width.setFromText ("50%");
    box.applyStyle (odd, nullptr, false);
    EXPECT_EQ (box.getArrowSize().top, 0);
    EXPECT_EQ (box.getRadius().topLeft, 0);
    EXPECT_EQ (box.getPreferredWidth(), 120);
}

//==============================================================================
TEST (CalloutLaunch, WithoutATargetDoesNothing)
{
    juce::Component parent;
    StylableCalloutBox box (nullptr, {});
    EXPECT_FALSE (box.launchAsynchronously (nullptr, &parent, false));
    EXPECT_EQ (box.getParentComponent(), nullptr);
    EXPECT_FALSE (box.isVisible());
}

TEST (CalloutLaunch, InsideAParentFollowsTheTargetAndForgetsItWhenDeleted)
{
    juce::Component parent;
    parent.setBounds (0, 0, 600, 450);
    auto target = std::make_unique<juce::Component>();
    parent.addAndMakeVisible (*target);
    target->setBounds (330, 200, 40, 20);

    auto box = makeBox();
    ASSERT_TRUE (box->launchAsynchronously (target.get(), &parent, false));
    EXPECT_EQ (box->getParentComponent(), &parent);
    EXPECT_TRUE (box->isVisible());
    EXPECT_EQ (box->getTarget(), target.get());
    EXPECT_EQ (box->getAvailableArea(), parent.getLocalBounds());
    // Below the target; the corner slides to x 300, as near the parent's middle (300, 225) as it goes.
    EXPECT_EQ (box->getBounds(), Rect (300, 220, 100, 60));
    EXPECT_EQ (box->getTargetPoint(), juce::Point<float> (350.0f, 220.0f));

    target->setTopLeftPosition (230, 100);
    EXPECT_EQ (box->getTargetArea(), Rect (230, 100, 40, 20));
    EXPECT_EQ (box->getBounds(), Rect (230, 120, 100, 60));
    EXPECT_FALSE (box->getOutline().isEmpty());

    target.reset();
    EXPECT_EQ (box->getTarget(), nullptr);
}

TEST (CalloutLaunch, ContentDeletedFirstIsForgotten)
{
    auto content = std::make_unique<juce::Component>();
    auto box = makeBox (content.get());
    content->setSize (76, 36);
    content.reset();
    EXPECT_EQ (box->getContent(), nullptr);
    EXPECT_EQ (box->getNumChildComponents(), 0);
    box->updatePosition ({ 330, 200, 40, 20 }, outlineArea, false);
    EXPECT_FALSE (box->getOutline().isEmpty());
}

TEST (CalloutKeys, ConsumesEscapeOnly)
{
    StylableCalloutBox box (nullptr, {});
    EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (box.keyPressed (juce::KeyPress ('a')));
}
} // namespace stylable_callout_box_test
