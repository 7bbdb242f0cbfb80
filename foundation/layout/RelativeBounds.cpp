/*
 * Translates a component's placement between a four-term text, stored values with kind flags, and
 * pixel rectangles within a parent area. Horizontal and vertical axes go through the same helpers
 * separately: parsing fills a value and its kind, toPixels resolves them against the parent's
 * start and extent, and fromPixels computes values back from pixels for given kinds. Changing the
 * kinds chains the two, resolving with the old kinds and then re-expressing the result in the new
 * ones.
 */
#include "foundation/layout/RelativeBounds.h"

#include <charconv>

namespace trelm
{
namespace
{
// Lowercase letters choose which point of the component is placed, uppercase ones which point of
// the parent it is measured from. "10Rr" puts the far edge 10 before the parent's far edge: with
// an extent of 200 and a size of 50 the point is 190 and the near edge 140.
void parsePosition (const juce::String& term, double& value, uint8_t& kind)
{
    kind = term.contains ("r") ? RelativeBounds::placesFarEdge
         : term.contains ("c") ? RelativeBounds::placesCentre
                               : RelativeBounds::placesNearEdge;
    // A percentage is stored as a fraction (50% as 0.5) and measured from the near edge; an
    // uppercase letter beside it is dropped, so "50%R" reads as "50%".
    if (term.contains ("%"))
    {
        kind |= RelativeBounds::proportional;
        value = term.removeCharacters ("%rcRC").getDoubleValue() / 100.0;
        return;
    }
    kind |= term.contains ("R") ? RelativeBounds::fromFarEdge
          : term.contains ("C") ? RelativeBounds::fromCentre
                                : RelativeBounds::fromNearEdge;
    value = term.removeCharacters ("rcRC").getDoubleValue();
}

void parseSize (const juce::String& term, double& value, uint8_t& kind)
{
    if (term.contains ("%"))
    {
        kind = RelativeBounds::proportionalSize;
        value = term.upToFirstOccurrenceOf ("%", false, false).getDoubleValue() / 100.0;
        return;
    }
    kind = term.contains ("M") ? RelativeBounds::margin : RelativeBounds::pixels;
    // Number parsing stops at the first character that doesn't fit, so the "M" needn't be removed.
    value = term.getDoubleValue();
}

struct Axis
{
    double position, size;
};

// The size is settled first, because placing a centre or far edge subtracts it. It is rounded
// already here: 25% of 101 gives 25, so a far edge placed at 100% puts the near edge at 76.
Axis toPixels (double v, uint8_t kind, double s, uint8_t sizeKind, int start, int extent)
{
    double size;
    if (sizeKind == RelativeBounds::proportionalSize)
        size = juce::roundToInt (extent * s);
    else
    {
        size = juce::roundToInt (s);
        // A margin is what the size leaves free: 20M in 200 gives 180. One larger than the extent
        // gives 0, not a negative size.
        if (sizeKind == RelativeBounds::margin)
            size = juce::jmax (0.0, extent - size);
    }

    // The parent's centre uses integer division (50 for an extent of 101). fromPixels must divide
    // the same way, or values would drift on a round trip.
    double point;
    if (kind & RelativeBounds::proportional)
        point = start + extent * v;
    else if (kind & RelativeBounds::fromFarEdge)
        point = (start + extent) - v;
    else if (kind & RelativeBounds::fromCentre)
        point = start + extent / 2 + v;
    else
        point = start + v;

    if (kind & RelativeBounds::placesFarEdge)
        point -= size;
    else if (kind & RelativeBounds::placesCentre)
        point -= size / 2.0;
    return { point, size };
}

// Takes the near edge a and size b, and writes v and s; the kinds are only read.
void fromPixels (double a, double b, int start, int extent, double& v, uint8_t kind, double& s, uint8_t sizeKind)
{
    if (sizeKind == RelativeBounds::proportionalSize)
    {
        // No fraction can be derived from an empty parent, so the previous one is kept; the
        // position below does the same.
        if (extent > 0)
            s = b / extent;
    }
    else if (sizeKind == RelativeBounds::margin)
        s = extent - b;
    else
        s = b;

    // Recovers the point that toPixels started from: near edge 140 and size 50 give 190, which
    // from the far edge of 200 is 10 again.
    const double point = (kind & RelativeBounds::placesFarEdge) ? a + b
                       : (kind & RelativeBounds::placesCentre)  ? a + b * 0.5
                                                                : a;
    if (kind & RelativeBounds::proportional)
    {
        if (extent > 0)
            v = (point - start) / extent;
    }
    else if (kind & RelativeBounds::fromFarEdge)
        v = (start + extent) - point;
    else if (kind & RelativeBounds::fromCentre)
        v = point - (start + extent / 2);
    else
        v = point - start;
}

/** Whole numbers without a decimal point ("10", not "10.0"), others in their
    shortest exact form ("12.5", "33.333"), whatever the locale. */
juce::String numberText (double v)
{
    // Also catches negative zero, which to_chars would write as "-0".
    if (v == 0.0)
        return "0";
    // The shortest form of a double takes at most 24 characters, so the conversion can't run out
    // of room.
    char buffer[32];
    auto result = std::to_chars (buffer, buffer + sizeof (buffer), v);
    // to_chars writes no terminator, so the length must be passed.
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String positionTerm (double v, uint8_t kind)
{
    juce::String term;
    // Percentages keep three decimals and pixels two, so a fraction of 1/3 becomes "33.333%" and
    // text may be slightly coarser than the stored value.
    if (kind & RelativeBounds::proportional)
        term << numberText (juce::roundToInt (v * 100000.0) / 1000.0) << "%";
    else
    {
        term << numberText (juce::roundToInt (v * 100.0) / 100.0);
        if (kind & RelativeBounds::fromFarEdge)
            term << "R";
        else if (kind & RelativeBounds::fromCentre)
            term << "C";
    }
    if (kind & RelativeBounds::placesFarEdge)
        term << "r";
    else if (kind & RelativeBounds::placesCentre)
        term << "c";
    return term;
}

juce::String sizeTerm (double s, uint8_t kind)
{
    if (kind == RelativeBounds::proportionalSize)
        return numberText (juce::roundToInt (s * 100000.0) / 1000.0) + "%";
    return numberText (juce::roundToInt (s * 100.0) / 100.0) + (kind == RelativeBounds::margin ? "M" : "");
}

juce::Rectangle<int> parentAreaOf (const juce::Component& component)
{
    if (auto* parent = component.getParentComponent())
        return { 0, 0, parent->getWidth(), parent->getHeight() };
    if (component.isOnDesktop())
    {
        auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        return { 0, 0, area.getWidth(), area.getHeight() };
    }
    // With this empty area, fromPixels leaves proportional values untouched.
    return {};
}
} // namespace

// Terms are x, y, width and height, parted by single whitespace characters. A missing term reads
// as an empty string and so becomes 0 pixels.
RelativeBounds::RelativeBounds (const juce::String& text)
{
    juce::StringArray terms;
    terms.addTokens (text, " \t\r\n", {});
    parsePosition (terms[0], x, xKind);
    parsePosition (terms[1], y, yKind);
    parseSize (terms[2], width, widthKind);
    parseSize (terms[3], height, heightKind);
}

juce::String RelativeBounds::toString() const
{
    return positionTerm (x, xKind) + " " + positionTerm (y, yKind) + " " + sizeTerm (width, widthKind) + " "
           + sizeTerm (height, heightKind);
}

juce::Rectangle<int> RelativeBounds::getBounds (juce::Rectangle<int> parent) const
{
    const auto h = toPixels (x, xKind, width, widthKind, parent.getX(), parent.getWidth());
    const auto v = toPixels (y, yKind, height, heightKind, parent.getY(), parent.getHeight());
    // Positions are rounded only here, after half sizes have been subtracted.
    return { juce::roundToInt (h.position), juce::roundToInt (v.position), juce::roundToInt (h.size), juce::roundToInt (v.size) };
}

void RelativeBounds::applyTo (juce::Component& component) const
{
    // Without a parent the area is empty, so percentages resolve to 0 while plain pixel terms
    // still apply.
    auto* parent = component.getParentComponent();
    component.setBounds (getBounds (parent != nullptr ? juce::Rectangle<int> (0, 0, parent->getWidth(), parent->getHeight())
                                                      : juce::Rectangle<int>()));
}

// Keeps the kinds and changes only the values.
void RelativeBounds::setFromBounds (juce::Rectangle<double> bounds, juce::Rectangle<int> parent)
{
    fromPixels (bounds.getX(), bounds.getWidth(), parent.getX(), parent.getWidth(), x, xKind, width, widthKind);
    fromPixels (bounds.getY(), bounds.getHeight(), parent.getY(), parent.getHeight(), y, yKind, height, heightKind);
}

void RelativeBounds::setFromComponent (const juce::Component& component)
{
    setFromBounds (component.getBounds().toDouble(), parentAreaOf (component));
}

void RelativeBounds::setKinds (uint8_t xPlacement, uint8_t xReference, uint8_t yPlacement, uint8_t yReference,
                               uint8_t newWidthKind, uint8_t newHeightKind, juce::Rectangle<int> parent)
{
    const uint8_t newXKind = xPlacement | xReference;
    // Position and size are converted together, since the placed point depends on both. An axis
    // whose kinds stay the same is skipped, which spares its values the rounding in toPixels.
    if (newXKind != xKind || newWidthKind != widthKind)
    {
        // Must run before the kinds are overwritten. Near edge 10 and size 50 in 200, switched to
        // far edge from far edge, make the point 60 and x 140.
        const auto h = toPixels (x, xKind, width, widthKind, parent.getX(), parent.getWidth());
        xKind = newXKind;
        widthKind = newWidthKind;
        fromPixels (h.position, h.size, parent.getX(), parent.getWidth(), x, xKind, width, widthKind);
    }

    const uint8_t newYKind = yPlacement | yReference;
    if (newYKind != yKind || newHeightKind != heightKind)
    {
        const auto v = toPixels (y, yKind, height, heightKind, parent.getY(), parent.getHeight());
        yKind = newYKind;
        heightKind = newHeightKind;
        fromPixels (v.position, v.size, parent.getY(), parent.getHeight(), y, yKind, height, heightKind);
    }
}
} // namespace trelm
