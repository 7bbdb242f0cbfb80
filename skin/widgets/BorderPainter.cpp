/*
 * Keeps a widget's border as two prepared paths: an outline to clip content to and a shape to fill
 * as the border. Style, position, size and custom-outline changes store their values and rebuild
 * both paths, while state flags and colour texts wait until painting, when one colour is chosen. A
 * custom outline alters the filled shape only, so clipping still follows the rectangle and its
 * corner radii. The instance counter is the only changing state that painters share.
 */
#include "skin/widgets/BorderPainter.h"

#include "skin/core/LayoutComponentStyle.h"

namespace sorvane
{
std::atomic<int> BorderPainter::liveCount { 0 };

namespace
{
// Distance of both curve control points from the corner, as a share of the radius: radius 10 puts
// them 4.5 away, close to a quarter circle.
constexpr float cornerControl = 0.45f;

void copyIfSet (int& field, const LayoutInt& property)
{
    if (property.isSet)
        field = property.getValue();
}

// Copies the property whole, since chooseColour() needs the isSet flag as well as the value.
void copyIfSet (LayoutColor& field, const LayoutColor& property)
{
    if (property.isSet)
        field = property;
}

const float dashPattern[] = { 20.0f, 10.0f };

/** Lines longer than this are stroked whole: their dashes would be counted in millions. */
constexpr float maxDashedLength = 65536.0f;

/** A dashed stroke of one straight edge. */
void addDashedLine (juce::Path& into, juce::Point<float> from, juce::Point<float> to, float thickness)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    // The stroker replaces what its target path holds, so each edge is built apart and then
    // appended.
    juce::Path dashed;
    if (from.getDistanceFrom (to) > maxDashedLength)
        juce::PathStrokeType (thickness).createStrokedPath (dashed, line);
    else
        juce::PathStrokeType (thickness).createDashedStroke (dashed, line, dashPattern, 2);
    into.addPath (dashed);
}
} // namespace

BorderPainter::BorderPainter() { ++liveCount; }
BorderPainter::~BorderPainter() { --liveCount; }

bool BorderPainter::applyStyle (const LayoutComponentStyle& style)
{
    copyIfSet (colour, style.borderColor);
    copyIfSet (disabledColour, style.borderColorDisabled);
    copyIfSet (activeColour, style.borderColorActive);
    copyIfSet (overColour, style.borderColorOver);
    copyIfSet (activeOverColour, style.borderColorActiveOver);
    copyIfSet (type, style.borderType);
    copyIfSet (top, style.borderTop);
    copyIfSet (bottom, style.borderBottom);
    copyIfSet (left, style.borderLeft);
    copyIfSet (right, style.borderRight);
    copyIfSet (radiusTopLeft, style.borderRadiusTopLeft);
    copyIfSet (radiusBottomLeft, style.borderRadiusBottomLeft);
    copyIfSet (radiusTopRight, style.borderRadiusTopRight);
    copyIfSet (radiusBottomRight, style.borderRadiusBottomRight);

    // Both flags come from the merged fields, because a style may set only some of them. A radius
    // without any width still counts as a border, as the content must be clipped.
    radiusShown = radiusTopLeft > 0 || radiusBottomLeft > 0 || radiusTopRight > 0 || radiusBottomRight > 0;
    borderShown = radiusShown || top > 0 || bottom > 0 || left > 0 || right > 0;
    rebuild();
    return radiusShown;
}

void BorderPainter::setPosition (int newX, int newY)
{
    if (newX == x && newY == y)
        return;
    x = newX;
    y = newY;
    rebuild();
}

void BorderPainter::setSize (int newWidth, int newHeight)
{
    if (newWidth == width && newHeight == height)
        return;
    width = newWidth;
    height = newHeight;
    rebuild();
}

void BorderPainter::setOutline (const juce::Path& newOutline)
{
    // The custom outline is taken as given; later moves and resizes don't transform it.
    outline = newOutline;
    rebuild();
}

// No rebuild is needed, as the paths hold shape only.
void BorderPainter::setColourText (const juce::String& text)     { colour.setFromText (text); }
void BorderPainter::setOverColourText (const juce::String& text) { overColour.setFromText (text); }

void BorderPainter::getOutlinePath (juce::Path& path, bool allSides) const
{
    path.clear();
    // This also keeps direction() below from dividing by zero.
    if (width <= 0 || height <= 0)
        return;

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const float maxRadius = juce::jmin (fw, fh) * 0.5f;
    // Sides clockwise from the top; corner i sits before side i (top-left before the top).
    const bool present[4] = { allSides || top > 0, allSides || right > 0, allSides || bottom > 0, allSides || left > 0 };
    const int radii[4] = { radiusTopLeft, radiusTopRight, radiusBottomRight, radiusBottomLeft };
    const juce::Point<float> corners[4] = { { fx, fy }, { fx + fw, fy }, { fx + fw, fy + fh }, { fx, fy + fh } };

    // Corner i joins side i and the side before it, (i + 3) % 4. In a 40 by 20 area a radius of 15
    // is held to 10.
    const auto radiusAt = [&] (int corner)
    {
        const bool rounded = present[corner] && present[(corner + 3) % 4] && radii[corner] > 0;
        return rounded ? juce::jmin ((float) radii[corner], maxRadius) : 0.0f;
    };
    // Unit direction of side i (from corner i to corner i + 1).
    const auto direction = [&] (int side) { return (corners[(side + 1) % 4] - corners[side]) / (side % 2 == 0 ? fw : fh); };

    // Walk from just after a missing side, so that sides meeting at a corner stay one piece;
    // the full outline starts at the top-left and is closed.
    int first = 0;
    // With only the top missing, the walk starts at the right side and reaches the top last,
    // giving one piece of three sides.
    for (int side = 0; side < 4; ++side)
        if (! present[(side + 3) % 4])
        {
            first = side;
            break;
        }
    const bool closed = present[0] && present[1] && present[2] && present[3];

    bool open = false;
    for (int step = 0; step < 4; ++step)
    {
        const int side = (first + step) % 4;
        const float r = radiusAt (side);
        if (r > 0.0f)
        {
            const auto corner = corners[side];
            const auto incoming = direction ((side + 3) % 4), outgoing = direction (side);
            const auto start = corner - incoming * r, end = corner + outgoing * r;
            // A curve opens a piece only at the first step of a full outline; elsewhere a rounded
            // corner follows a side already drawn.
            if (! open)
                path.startNewSubPath (start);
            path.cubicTo (corner - incoming * (r * cornerControl), corner + outgoing * (r * cornerControl), end);
            open = true;
        }

        if (! present[side])
        {
            open = false;
            continue;
        }
        // Each line gives up the radii at its ends: 100 wide with radii 10 and 20, the top runs
        // from 10 to 80.
        const auto start = corners[side] + direction (side) * r;
        const auto end = corners[(side + 1) % 4] - direction (side) * radiusAt ((side + 1) % 4);
        if (! open)
            path.startNewSubPath (start);
        path.lineTo (end);
        open = true;
    }
    // The last line ends where the first corner began, and closing joins them without two loose
    // stroke ends.
    if (closed)
        path.closeSubPath();
}

void BorderPainter::clipToOutline (juce::Graphics& g) const
{
    const juce::Rectangle<int> area (x, y, juce::jmax (0, width), juce::jmax (0, height));
    if (! radiusShown)
    {
        g.reduceClipRegion (area);
        return;
    }

    // Widgets paint unclipped, so the clip may still be the window's whole repaint region,
    // which the renderer would turn into an edge table for the path once per widget painted.
    // The outline lies inside the area: a rectangle a pixel larger lets through all it does,
    // and its edges never meet the outline's, whose anti-aliased levels stay as they were.
    g.reduceClipRegion (area.expanded (1));
    g.reduceClipRegion (clipOutline);
}

juce::Colour BorderPainter::chooseColour() const
{
    // Disabled wins only if it has a colour of its own; otherwise the later tests still apply.
    // With active and over both set but no activeOverColour, overColour comes before activeColour.
    if (! enabled && disabledColour.isSet)
        return disabledColour.getValue();
    if (active && over && activeOverColour.isSet)
        return activeOverColour.getValue();
    if (over && overColour.isSet)
        return overColour.getValue();
    if (active && activeColour.isSet)
        return activeColour.getValue();
    return colour.getValue();
}

void BorderPainter::rebuild()
{
    getOutlinePath (clipOutline, true);
    // Cleared first, so that type none, or an empty area, leaves paint() nothing to fill.
    stroke.clear();

    if (type == solid)
    {
        if (outline.isEmpty())
        {
            juce::Path sides;
            getOutlinePath (sides, false);
            // One stroke has one thickness, so the widest side sets it: top 1 and left 3 are both
            // drawn 3 thick.
            const auto thickness = (float) juce::jmax (top, bottom, left, right);
            juce::PathStrokeType (thickness).createStrokedPath (stroke, sides);
        }
        else
        {
            juce::PathStrokeType ((float) top).createStrokedPath (stroke, outline);
        }
    }
    else if (type == dashed)
    {
        if (outline.isEmpty())
        {
            if (width <= 0 || height <= 0)
                return;
            // Dashed sides run from corner to corner with their own widths, ignoring the radii.
            const auto fx = (float) x, fy = (float) y, fr = (float) (x + width), fb = (float) (y + height);
            if (top > 0)    addDashedLine (stroke, { fx, fy }, { fr, fy }, (float) top);
            if (bottom > 0) addDashedLine (stroke, { fx, fb }, { fr, fb }, (float) bottom);
            if (left > 0)   addDashedLine (stroke, { fx, fy }, { fx, fb }, (float) left);
            if (right > 0)  addDashedLine (stroke, { fr, fy }, { fr, fb }, (float) right);
        }
        else
        {
            // The perimeter of the bounds stands in for the outline's length.
            const auto bounds = outline.getBounds();
            if ((bounds.getWidth() + bounds.getHeight()) * 2.0f > maxDashedLength)
                juce::PathStrokeType ((float) top).createStrokedPath (stroke, outline);
            else
                juce::PathStrokeType ((float) top).createDashedStroke (stroke, outline, dashPattern, 2);
        }
    }
}

void BorderPainter::paint (juce::Graphics& g)
{
    if (stroke.isEmpty())
        return;
    g.setColour (chooseColour());
    g.fillPath (stroke);
}
} // namespace sorvane
