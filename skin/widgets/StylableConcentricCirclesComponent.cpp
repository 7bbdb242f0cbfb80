#include "skin/widgets/StylableConcentricCirclesComponent.h"

#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/LayoutProperties.h"
#include "skin/widgets/TimedRepainter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvane
{
namespace concentric_circles
{
/** π in float precision: the arcs end where the widget has always drawn them. */
constexpr double pi = (double) juce::MathConstants<float>::pi;

/** Beyond this an angle is no longer stepped along by the arc drawing, which would then never end. */
constexpr float angleLimit = 1000.0f;
constexpr float fullTurn = juce::MathConstants<float>::twoPi;

/** An element's number; one that is not finite reads as 0, as text that does not parse does. */
float finiteOrZero (double value) noexcept
{
    return std::isfinite (value) ? (float) value : 0.0f;
}

void sortLargestFirst (std::vector<StylableConcentricCirclesComponent::Circle>& circles)
{
    std::sort (circles.begin(), circles.end(), [] (const auto& a, const auto& b) { return a.value > b.value; });
}
} // namespace concentric_circles

StylableConcentricCirclesComponent::StylableConcentricCirclesComponent() = default;
StylableConcentricCirclesComponent::~StylableConcentricCirclesComponent() = default;

//==============================================================================
void StylableConcentricCirclesComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&,
                                                                SkinSource* skin, ScriptHost*, const juce::XmlElement* element)
{
    if (element != nullptr)
        readParameters (*element);
    applyStyle (style, skin, false);
}

void StylableConcentricCirclesComponent::readParameters (const juce::XmlElement& element)
{
    for (const auto* param : element.getChildWithTagNameIterator ("param"))
    {
        if (! param->hasAttribute ("name") || ! param->hasAttribute ("value"))
            continue;

        const auto name = param->getStringAttribute ("name");
        const auto value = param->getStringAttribute ("value");

        if (name == "drawMode")
        {
            if (value == "overlap")
                drawMode = overlap;
            else if (value == "stack")
                drawMode = stack;
        }
        else if (name == "innerCircleProportionalSize")
            innerCircleProportionalSize = concentric_circles::finiteOrZero (value.getDoubleValue());
        else if (name == "startAngle")
            startAngle = concentric_circles::finiteOrZero (value.getDoubleValue());
        else if (name == "mergedColor")
            mergedColour = LayoutColor::parse (value);
        else if (name == "trackColor")
            trackColour = LayoutColor::parse (value);
        else if (name.startsWith ("circleColor"))
            circleColours.set (name.getTrailingIntValue(), LayoutColor::parse (value));
    }
}

void StylableConcentricCirclesComponent::applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow)
{
    if (skin != nullptr)
        backgroundPainter.applyStyle (style, skin);
    if (repaintNow)
        sorvane::requestRepaint (this);
}

bool StylableConcentricCirclesComponent::getCircleColour (int position, juce::Colour& colour) const
{
    if (! circleColours.contains (position))
        return false;
    colour = circleColours[position];
    return true;
}

//==============================================================================
void StylableConcentricCirclesComponent::setValues (const juce::Array<double>& values)
{
    circles.clear();
    for (int position = 1; position <= values.size(); ++position)
        if (circleColours.contains (position))
            circles.push_back ({ values.getUnchecked (position - 1), circleColours[position] });
    sorvane::requestRepaint (this);
}

void StylableConcentricCirclesComponent::setOverlapThreshold (double threshold)
{
    overlapThreshold = threshold;
    sorvane::requestRepaint (this);
}

bool StylableConcentricCirclesComponent::isMerged (const std::vector<Circle>& circles, double threshold)
{
    auto sorted = circles;
    concentric_circles::sortLargestFirst (sorted);
    sorted.erase (std::remove_if (sorted.begin(), sorted.end(), [] (const auto& c) { return c.value < 0.0; }), sorted.end());

    if (sorted.size() < 2)
        return false;
    return std::abs (sorted.front().value - sorted.back().value) <= threshold;
}

//==============================================================================
void StylableConcentricCirclesComponent::drawArc (juce::Graphics& g, double value, juce::Colour colour,
                                                  juce::Rectangle<float> area, float innerProportion) const
{
    using namespace concentric_circles;
    if (! std::isfinite (value))
        return;

    // The end angle leaves the start angle out: a start angle shortens every arc. Beyond
    // a full turn an arc shows no more than the full ring, so the turn is where it ends;
    // the arc drawing steps along the angle, and would take for ever over a huge one.
    const auto from = juce::jlimit (-angleLimit, angleLimit, startAngle);
    const auto to = juce::jlimit (from - fullTurn, from + fullTurn, (float) (2.0 * (value * concentric_circles::pi)));
    juce::Path arc;
    arc.addPieSegment (area, from, to, innerProportion);
    g.setColour (colour);
    g.fillPath (arc);
}

void StylableConcentricCirclesComponent::paint (juce::Graphics& g)
{
    const auto mouseOn = isMouseOverOrDragging();
    backgroundPainter.setActive (mouseOn);
    backgroundPainter.setOver (mouseOn);
    backgroundPainter.setEnabled (isEnabled());
    backgroundPainter.paint (g);

    if (circles.empty())
    {
        drawArc (g, 1.0, trackColour, getLocalBounds().toFloat(), innerCircleProportionalSize);
        return;
    }

    if (drawMode == overlap)
        paintOverlap (g);
    else if (drawMode == stack)
        paintStack (g);
}

void StylableConcentricCirclesComponent::paintOverlap (juce::Graphics& g)
{
    concentric_circles::sortLargestFirst (circles);
    const auto area = getLocalBounds().toFloat();
    drawArc (g, 1.0, trackColour, area, innerCircleProportionalSize);

    if (isMerged (circles, overlapThreshold))
    {
        drawArc (g, circles.front().value, mergedColour, area, innerCircleProportionalSize);
        return;
    }

    // Largest first, so each smaller arc lies on top of the larger ones.
    for (const auto& circle : circles)
        drawArc (g, circle.value, circle.colour, area, innerCircleProportionalSize);
}

void StylableConcentricCirclesComponent::paintStack (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    // Limited before the cast: a proportion far out of range would not fit an int.
    const auto ringsWidth = (int) juce::jlimit ((float) -std::numeric_limits<int>::max() / 2.0f,
                                                (float) std::numeric_limits<int>::max() / 2.0f,
                                                width - innerCircleProportionalSize * width);
    const int thickness = ringsWidth / (int) circles.size() / 2;
    const bool merged = isMerged (circles, overlapThreshold);

    auto area = getLocalBounds();
    for (const auto& circle : circles)
    {
        // A value of exactly -1 takes no ring: the next value moves in.
        if (circle.value == -1.0)
            continue;

        if (area.getWidth() > 0)
        {
            const auto inner = 1.0f - (float) (2 * thickness) / (float) area.getWidth();
            drawArc (g, 1.0, trackColour, area.toFloat(), inner);
            drawArc (g, circle.value, merged ? mergedColour : circle.colour, area.toFloat(), inner);
        }

        area = { area.getX() + thickness, area.getY() + thickness, juce::jmax (0, area.getWidth() - 2 * thickness),
                 juce::jmax (0, area.getHeight() - 2 * thickness) };
    }
}

void StylableConcentricCirclesComponent::resized()
{
    backgroundPainter.setSize (getWidth(), getHeight());
}
} // namespace sorvane
