#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/widgets/BackgroundPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace sorvane
{
/** The skin's "concentricCircles": a list of values from 0 to 1 drawn as arcs over a full
    track circle, either all on one disc, the largest first ("overlap"), or as nested rings
    from the outside in, one per value ("stack"). Each value takes the colour its position
    in the list (from 1) is given; values that lie within the overlap threshold of one
    another are drawn as one arc in the merged colour.

    Element parameters (`param` children with "name" and "value"), read once when the
    widget initialises: "drawMode" ("overlap" or "stack"), "innerCircleProportionalSize",
    "startAngle" (radians), "mergedColor", "trackColor" and "circleColorN" (the colour of
    position N); colours are style colour expressions.

        <concentricCircles>
          <param name="drawMode" value="stack"/>
          <param name="circleColor1" value="ff00ff00"/>
        </concentricCircles>

        circles.setValues ({ 0.25 });
        circles.setOverlapThreshold (0.05);

    The values and the threshold come only from code; no element or control sets them.

    Threads: made, changed, painted and deleted on the message thread. */
class StylableConcentricCirclesComponent : public juce::Component,
                                           public ComponentAdditionalBehaviour
{
public:
    enum DrawMode
    {
        overlap = 0,
        stack = 1
    };

    struct Circle
    {
        double value = 0.0;
        juce::Colour colour;
    };

    StylableConcentricCirclesComponent();
    ~StylableConcentricCirclesComponent() override;

    juce::String getTypeName() const override { return "concentricCircles"; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    /** The background takes the style only when a skin is given. */
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    /** Keeps the values whose position (from 1) has a colour, dropping the others. */
    void setValues (const juce::Array<double>& values);
    void setOverlapThreshold (double threshold);

    /** Whether the list is drawn as one arc: two values or more, those not negative lying
        within the threshold of one another. */
    static bool isMerged (const std::vector<Circle>& circles, double threshold);

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getDrawMode() const noexcept { return drawMode; }
    const std::vector<Circle>& getCircles() const noexcept { return circles; }
    juce::Colour getMergedColour() const noexcept { return mergedColour; }
    juce::Colour getTrackColour() const noexcept { return trackColour; }
    float getInnerCircleProportionalSize() const noexcept { return innerCircleProportionalSize; }
    float getStartAngle() const noexcept { return startAngle; }
    double getOverlapThreshold() const noexcept { return overlapThreshold; }
    /** The colour given to a position, if any. */
    bool getCircleColour (int position, juce::Colour& colour) const;

private:
    void readParameters (const juce::XmlElement& element);
    void drawArc (juce::Graphics& g, double value, juce::Colour colour, juce::Rectangle<float> area, float innerProportion) const;
    void paintOverlap (juce::Graphics& g);
    void paintStack (juce::Graphics& g);

    int drawMode = overlap;
    juce::HashMap<int, juce::Colour> circleColours { 101 };
    juce::Colour mergedColour, trackColour;
    float innerCircleProportionalSize = 0.0f;
    float startAngle = 0.0f;
    BackgroundPainter backgroundPainter;
    double overlapThreshold = 0.0;
    std::vector<Circle> circles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableConcentricCirclesComponent)
};
} // namespace sorvane
