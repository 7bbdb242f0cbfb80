/*
 * Paints nothing but a drop shadow. A style supplies the colour and the border, and the border
 * painter serves only as a source of the outline that painting hands to the shadow. The radius set
 * with the style also drives the insets, so a style is applied before the component is sized.
 */
#include "skin/widgets/StylableShadowComponent.h"

#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/TimedRepainter.h"

namespace sorvane
{
void StylableShadowComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String&,
                                                     SkinSource* skin, ScriptHost*, const juce::XmlElement*)
{
    applyStyle (style, skin, false);
}

void StylableShadowComponent::applyStyle (const LayoutComponentStyle& style, SkinSource*, bool repaintNow)
{
    shadowColour = style.backgroundColor;
    borderPainter.applyStyle (style);
    shadow.colour = shadowColour.getValue();
    shadow.radius = shadowRadius;

    if (repaintNow)
        requestRepaint (this);
}

void StylableShadowComponent::resized()
{
    const auto r = shadow.radius;
    borderPainter.setPosition (r / 2, r / 2);
    borderPainter.setSize (getWidth() - r, getHeight() - r);
}

void StylableShadowComponent::paint (juce::Graphics& g)
{
    if (borderPainter.hasBorder())
    {
        juce::Path outline;
        borderPainter.getOutlinePath (outline, true);
        shadow.drawForPath (g, outline);
        return;
    }

    // Without a border, a 100 by 60 element with radius 10 gives the rectangle 10, 10, 80, 40;
    // below 20 pixels the size stops at zero.
    const auto r = shadow.radius;
    shadow.drawForRectangle (g, { r, r, juce::jmax (0, getWidth() - 2 * r), juce::jmax (0, getHeight() - 2 * r) });
}
} // namespace sorvane
