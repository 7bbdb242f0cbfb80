/*
 * Drives a BorderPainter through style values, bounds and state setters, then checks what comes
 * out: the outline path, the chosen colour, the painted pixels and the clip. Path checks flatten a
 * juce::Path into a list of elements, so that counts and control points can be compared. Paint and
 * clip checks render into a cleared ARGB image, where an alpha of zero means nothing was drawn. A
 * style has to be applied before any result is read, and one style can be layered on another
 * because values left unset do not overwrite earlier ones.
 */
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/BorderPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace border_painter_test
{
using sorvane::BorderPainter;
using sorvane::LayoutComponentStyle;

// One path segment with only the points its type defines: one for a move or line, two for a
// quadratic, three for a cubic and none for a close.
struct Element
{
    juce::Path::Iterator::PathElementType type;
    std::vector<juce::Point<float>> points;
};

// Copies the elements out in drawing order. The iterator overwrites its coordinates on each
// next(), so they have to be saved inside the loop, and only those belonging to the current type
// are read.
std::vector<Element> elementsOf (const juce::Path& path)
{
    std::vector<Element> out;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        Element e { it.elementType, {} };
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
            case juce::Path::Iterator::lineTo:    e.points = { { it.x1, it.y1 } }; break;
            case juce::Path::Iterator::quadraticTo: e.points = { { it.x1, it.y1 }, { it.x2, it.y2 } }; break;
            case juce::Path::Iterator::cubicTo:   e.points = { { it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 } }; break;
            case juce::Path::Iterator::closePath: break;
        }
        out.push_back (e);
    }
    return out;
}

int countOf (const std::vector<Element>& elements, juce::Path::Iterator::PathElementType type)
{
    return (int) std::count_if (elements.begin(), elements.end(), [type] (const Element& e) { return e.type == type; });
}

// Builds a painter with the same radius on all four corners. Widths come in the order top, right,
// bottom, left. Bounds are not set here, so each test must size the painter before asking for an
// outline.
std::unique_ptr<BorderPainter> painterWith (int top, int right, int bottom, int left, int radius, int type = -1)
{
    LayoutComponentStyle style;
    style.borderTop.setValue (top);
    style.borderRight.setValue (right);
    style.borderBottom.setValue (bottom);
    style.borderLeft.setValue (left);
    for (auto* r : { &style.borderRadiusTopLeft, &style.borderRadiusTopRight, &style.borderRadiusBottomLeft, &style.borderRadiusBottomRight })
        r->setValue (radius);
    // -1 leaves borderType unset, which is different from passing 0: the merge test passes 0 and
    // expects solid back.
    if (type != -1)
        style.borderType.setValue (type);
    auto painter = std::make_unique<BorderPainter>();
    painter->applyStyle (style);
    return painter;
}

TEST (BorderOutline, RoundedCornersAreCubicsWithControlPointsAtFortyFivePercent)
{
    auto painter = painterWith (1, 1, 1, 1, 10);
    painter->setPosition (5, 7);
    painter->setSize (100, 60);
    juce::Path path;
    painter->getOutlinePath (path, false);
    const auto elements = elementsOf (path);

    // Fatal on purpose, since front() on an empty vector would be undefined.
    ASSERT_FALSE (elements.empty());
    EXPECT_EQ (elements.front().type, juce::Path::Iterator::startNewSubPath);
    // The outline begins on the left edge, one radius below the corner: x is 5 and y is 7 + 10 =
    // 17. The painter's position is therefore part of the path.
    EXPECT_EQ (elements.front().points[0], juce::Point<float> (5.0f, 17.0f)) << "starts at the top-left corner";
    EXPECT_EQ (countOf (elements, juce::Path::Iterator::cubicTo), 4);
    EXPECT_EQ (countOf (elements, juce::Path::Iterator::closePath), 1);

    // Corners clockwise from the top-left: corner point, direction in, direction out.
    const std::pair<juce::Point<float>, std::pair<juce::Point<float>, juce::Point<float>>> corners[] = {
        { { 5.0f, 7.0f }, { { 0.0f, -1.0f }, { 1.0f, 0.0f } } },
        { { 105.0f, 7.0f }, { { 1.0f, 0.0f }, { 0.0f, 1.0f } } },
        { { 105.0f, 67.0f }, { { 0.0f, 1.0f }, { -1.0f, 0.0f } } },
        { { 5.0f, 67.0f }, { { -1.0f, 0.0f }, { 0.0f, -1.0f } } },
    };
    // Advances only on cubics, so the straight edges between corners do not shift the table. The
    // path must visit the corners in the table's clockwise order.
    int corner = 0;
    for (const auto& e : elements)
    {
        if (e.type != juce::Path::Iterator::cubicTo)
            continue;
        const auto& [point, directions] = corners[corner++];
        // With radius 10 the control points lie 4.5 from the corner point and the curve ends 10
        // from it. For the top-left corner (5, 7) that gives controls (5, 11.5) and (9.5, 7) and
        // an end at (15, 7).
        EXPECT_EQ (e.points[0], point - directions.first * 4.5f);
        EXPECT_EQ (e.points[1], point + directions.second * 4.5f);
        EXPECT_EQ (e.points[2], point + directions.second * 10.0f);
    }
}

struct SidesCase
{
    const char* name;
    int top, right, bottom, left;
    // Counts expected when missing sides are left out of the outline. NoTop joins right, bottom
    // and left into one open run, giving 1 sub-path, 2 curves and 0 closes.
    int subPaths, curves, closes;
};

// Lets GoogleTest print the case name in failure messages instead of the struct's raw bytes.
std::ostream& operator<< (std::ostream& out, const SidesCase& c) { return out << c.name; }

class BorderSides : public testing::TestWithParam<SidesCase>
{
};

// A corner is curved only where both of its sides have a width, and the path closes only when all
// four do. Top and bottom alone share no corner, so they give two separate lines without curves.
TEST_P (BorderSides, MissingSidesBreakTheOutlineAndDropTheirCorners)
{
    const auto& c = GetParam();
    auto painter = painterWith (c.top, c.right, c.bottom, c.left, 8);
    painter->setSize (80, 40);
    juce::Path path;
    painter->getOutlinePath (path, false);
    const auto elements = elementsOf (path);
    EXPECT_EQ (countOf (elements, juce::Path::Iterator::startNewSubPath), c.subPaths);
    EXPECT_EQ (countOf (elements, juce::Path::Iterator::cubicTo), c.curves);
    EXPECT_EQ (countOf (elements, juce::Path::Iterator::closePath), c.closes);

    juce::Path all;
    // Passing true ignores which sides have a width: even the NoSides case must give the full
    // rounded outline, filling the 80 x 40 bounds.
    painter->getOutlinePath (all, true);
    EXPECT_EQ (countOf (elementsOf (all), juce::Path::Iterator::cubicTo), 4) << "all sides round every corner";
    EXPECT_EQ (all.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 80.0f, 40.0f));
}

INSTANTIATE_TEST_SUITE_P (Cases, BorderSides,
                          testing::Values (SidesCase { "AllSides", 1, 1, 1, 1, 1, 4, 1 },
                                           SidesCase { "NoTop", 0, 2, 2, 2, 1, 2, 0 },
                                           SidesCase { "TopAndBottomOnly", 3, 0, 3, 0, 2, 0, 0 },
                                           SidesCase { "LeftOnly", 0, 0, 0, 1, 1, 0, 0 },
                                           SidesCase { "TopAndLeft", 1, 0, 0, 1, 1, 1, 0 },
                                           SidesCase { "NoSides", 0, 0, 0, 0, 0, 0, 0 }),
                          [] (const testing::TestParamInfo<SidesCase>& info) { return std::string (info.param.name); });

TEST (BorderOutline, HugeRadiiAndEmptyAreasStayBounded)
{
    auto painter = painterWith (1, 1, 1, 1, 1 << 30, 0);
    painter->setSize (40, 10);
    juce::Path path;
    painter->getOutlinePath (path, true);
    // A radius of 1 << 30 is vastly larger than the 40 x 10 area, so corners drawn at that size
    // would land far outside it.
    EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 10.0f).contains (path.getBounds()));

    auto dashed = painterWith (3, 3, 3, 3, 0, BorderPainter::dashed);
    dashed->setColourText ("ffff0000");
    dashed->setSize (1 << 18, 1 << 18);
    // The image covers just the top-left 8 x 8 pixels of a border 262144 pixels wide, enough to
    // see whether the edges were drawn at all.
    juce::Image corner (juce::Image::ARGB, 8, 8, true);
    {
        juce::Graphics g (corner);
        dashed->paint (g);
    }
    EXPECT_EQ (corner.getPixelAt (0, 0).getAlpha(), 255) << "an edge too long for dashes is still drawn";
    // Dashing edges this long would make tens of millions of dashes; they are stroked whole.
    dashed->setSize (1 << 28, 1 << 28);
    // The exact comparison holds because 1 << 28 is a power of two and so has an exact float
    // value.
    EXPECT_EQ (dashed->getClipOutline().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, (float) (1 << 28), (float) (1 << 28)));

    // A zero width and a negative height both count as empty. The path is reused from the first
    // check, so getOutlinePath must also discard whatever it held before.
    for (const auto& [w, h] : { std::pair { 0, 10 }, std::pair { 10, -4 } })
    {
        painter->setSize (w, h);
        painter->getOutlinePath (path, true);
        EXPECT_TRUE (path.isEmpty());
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        painter->paint (g);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    }
}

//==============================================================================
enum Set
{
    // Each value is a separate bit, so a case can combine several into a mask of the colours its
    // style sets.
    normal = 1,
    disabled = 2,
    active = 4,
    over = 8,
    activeOver = 16
};

struct ColourCase
{
    const char* name;
    // The mask of colours to set, while expected below names exactly one of those bits.
    int set;
    bool isEnabled, isActive, isOver;
    int expected;
};

std::ostream& operator<< (std::ostream& out, const ColourCase& c) { return out << c.name; }

// Gives each flag its own colour, so a wrong choice shows up as a mismatch. Normal falls to the
// default, and so would a combined mask, which is why it takes one flag at a time.
juce::Colour colourFor (int which)
{
    switch (which)
    {
        case disabled:   return juce::Colours::grey;
        case active:     return juce::Colours::green;
        case over:       return juce::Colours::blue;
        case activeOver: return juce::Colours::yellow;
        default:         return juce::Colours::red;
    }
}

class BorderColour : public testing::TestWithParam<ColourCase>
{
};

// Disabled comes first, then active and over together, then over, then active, then normal. A
// state whose colour is unset passes to the next that applies: with only normal and activeOver
// set, a disabled painter that is active and hovered gets activeOver.
TEST_P (BorderColour, FollowsStatePrecedence)
{
    const auto& c = GetParam();
    LayoutComponentStyle style;
    // Colours outside the mask stay unset rather than being given a default, which is what
    // exercises the fallback.
    if (c.set & normal)     style.borderColor.setValue (colourFor (normal));
    if (c.set & disabled)   style.borderColorDisabled.setValue (colourFor (disabled));
    if (c.set & active)     style.borderColorActive.setValue (colourFor (active));
    if (c.set & over)       style.borderColorOver.setValue (colourFor (over));
    if (c.set & activeOver) style.borderColorActiveOver.setValue (colourFor (activeOver));
    auto painter = std::make_unique<BorderPainter>();
    painter->applyStyle (style);
    painter->setEnabled (c.isEnabled);
    painter->setActive (c.isActive);
    painter->setOver (c.isOver);
    EXPECT_EQ (painter->chooseColour(), colourFor (c.expected));
}

constexpr int everything = normal | disabled | active | over | activeOver;

INSTANTIATE_TEST_SUITE_P (
    Cases, BorderColour,
    testing::Values (ColourCase { "DisabledWinsOverEverything", everything, false, true, true, disabled },
                     ColourCase { "DisabledUnsetFallsThrough", normal | activeOver, false, true, true, activeOver },
                     ColourCase { "ActiveOver", everything, true, true, true, activeOver },
                     ColourCase { "OverBeatsActiveWithoutActiveOver", normal | active | over, true, true, true, over },
                     ColourCase { "Active", everything, true, true, false, active },
                     ColourCase { "Over", everything, true, false, true, over },
                     ColourCase { "Normal", everything, true, false, false, normal },
                     ColourCase { "ActiveUnsetGivesNormal", normal | over, true, true, false, normal }),
    [] (const testing::TestParamInfo<ColourCase>& info) { return std::string (info.param.name); });

TEST (BorderStyle, LaterStylesMergeOnlyWhatTheySet)
{
    auto painter = painterWith (2, 2, 2, 2, 0, 0);
    EXPECT_TRUE (painter->hasBorder());
    EXPECT_FALSE (painter->hasRadius());
    LayoutComponentStyle second;
    // This style sets one radius and nothing else, so the solid type must survive from the first
    // style.
    second.borderRadiusTopLeft.setValue (6);
    EXPECT_TRUE (painter->applyStyle (second));
    EXPECT_EQ (painter->getType(), BorderPainter::solid) << "the type set earlier stays";
}

//==============================================================================
juce::Image paintBorder (BorderPainter& painter, int w, int h)
{
    // Sizes the painter to match the image, so its border runs along the image's edges as long as
    // the painter is still positioned at the origin.
    painter.setSize (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    painter.paint (g);
    return image;
}

// Width alone is enough for hasBorder and for a clip outline, but painting also needs a type. The
// pixels at (20, 0) and (20, 1) would fall inside the 4-pixel top side if it were drawn.
TEST (BorderPaint, WidthsWithoutATypeClipButDrawNothing)
{
    LayoutComponentStyle style;
    style.borderTop.setValue (4);
    style.borderColor.setValue (juce::Colours::red);
    auto painter = std::make_unique<BorderPainter>();
    painter->applyStyle (style);
    EXPECT_TRUE (painter->hasBorder());
    EXPECT_EQ (painter->getType(), BorderPainter::none);
    const auto image = paintBorder (*painter, 40, 20);
    EXPECT_FALSE (painter->getClipOutline().isEmpty());
    for (const auto& p : { juce::Point<int> (20, 0), juce::Point<int> (20, 1), juce::Point<int> (0, 10) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0);
}

TEST (BorderPaint, SolidStrokesTheSidesAndDashedLeavesGaps)
{
    auto solid = painterWith (4, 0, 0, 0, 0, BorderPainter::solid);
    // Holds only a colour, so it can be applied to both painters without disturbing their widths
    // or types.
    LayoutComponentStyle colour;
    colour.borderColor.setValue (juce::Colours::red);
    solid->applyStyle (colour);
    auto image = paintBorder (*solid, 100, 20);
    EXPECT_EQ (image.getPixelAt (50, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0) << "the inside stays clear";

    auto dashed = painterWith (4, 0, 0, 0, 0, BorderPainter::dashed);
    dashed->applyStyle (colour);
    image = paintBorder (*dashed, 100, 20);
    // Dashes of 20 and gaps of 10 repeat every 30 pixels: x = 10 is in the first dash, 25 in the
    // gap from 20 to 30, and 40 in the dash from 30 to 50.
    EXPECT_EQ (image.getPixelAt (10, 0), juce::Colours::red) << "inside the first 20-pixel dash";
    EXPECT_EQ (image.getPixelAt (25, 0).getAlpha(), 0) << "inside the first 10-pixel gap";
    EXPECT_EQ (image.getPixelAt (40, 0), juce::Colours::red);
}
//==============================================================================
/** The software renderer, noting the clip bounds each path clip starts from. */
class PathClipRecorder final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    PathClipRecorder (const juce::Image& image, const juce::RectangleList<int>& region)
        : juce::LowLevelGraphicsSoftwareRenderer (image, {}, region)
    {
    }

    void clipToPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        // Must be read before the base call, which narrows the clip.
        boundsBeforePathClips.push_back (getClipBounds());
        juce::LowLevelGraphicsSoftwareRenderer::clipToPath (path, t);
    }

    std::vector<juce::Rectangle<int>> boundsBeforePathClips;
};

struct OutlineClipCase
{
    const char* name;
    int radius;
};

std::ostream& operator<< (std::ostream& out, const OutlineClipCase& c) { return out << c.name; }

class BorderOutlineClip : public testing::TestWithParam<OutlineClipCase>
{
};

// An unclipped widget's paint gets its window's repaint region: here two rectangles that
// reach past the painter's 60 x 40 area at (20, 10) on every side.
TEST_P (BorderOutlineClip, ClipsInsideTheAreaAsTheOutlineAloneWouldUnderAWiderRegion)
{
    auto painter = painterWith (1, 1, 1, 1, GetParam().radius);
    painter->setPosition (20, 10);
    painter->setSize (60, 40);
    const juce::Rectangle<int> area (20, 10, 60, 40);
    juce::RectangleList<int> region;
    // The two rectangles leave rows 30 to 39 uncovered, and the area spans rows 10 to 49, so the
    // gap cuts right through it.
    region.add ({ 0, 0, 120, 30 });
    region.add ({ 0, 40, 90, 40 });

    juce::Image image (juce::Image::ARGB, 120, 80, true);
    PathClipRecorder recorder (image, region);
    {
        juce::Graphics g (recorder);
        painter->clipToOutline (g);
        // The extra pixel on each side leaves room for clip bounds that are rounded outwards.
        EXPECT_TRUE (area.expanded (1).contains (g.getClipBounds())) << g.getClipBounds().toString();
        g.fillAll (juce::Colours::red);
    }
    for (const auto& bounds : recorder.boundsBeforePathClips)
        EXPECT_TRUE (area.expanded (1).contains (bounds)) << "the outline is clipped around the area, not against " << bounds.toString();
    // Without this count the loop above would pass on an empty list. A rounded outline needs one
    // path clip, while a square one must manage without any.
    EXPECT_EQ (recorder.boundsBeforePathClips.size(), GetParam().radius > 0 ? 1u : 0u);

    // What clipping to the outline (or the area) alone lets through, pixel for pixel.
    juce::Image expected (juce::Image::ARGB, 120, 80, true);
    {
        // The reference applies the region and then the outline directly, without narrowing to the
        // area first, so any pixel lost or gained by clipToOutline shows up as a difference.
        juce::Graphics g (expected);
        g.reduceClipRegion (region);
        if (GetParam().radius > 0)
            g.reduceClipRegion (painter->getClipOutline());
        else
            g.reduceClipRegion (area);
        g.fillAll (juce::Colours::red);
    }
    int differing = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            differing += image.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    EXPECT_EQ (image.getPixelAt (50, 20), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (50, 35).getAlpha(), 0) << "outside the region";
    EXPECT_EQ (image.getPixelAt (10, 20).getAlpha(), 0) << "outside the area";
    // Compares two booleans, so it checks both ways: the area's first pixel must be empty with
    // radius 8 and filled with radius 0.
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha() == 0, GetParam().radius > 0) << "the corner is cut when rounded";
}

INSTANTIATE_TEST_SUITE_P (Corners, BorderOutlineClip,
                          testing::Values (OutlineClipCase { "Rounded", 8 }, OutlineClipCase { "Square", 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace border_painter_test
