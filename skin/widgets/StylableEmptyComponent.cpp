/*
 * Sets up a layout placeholder from its skin element, taking only the tooltip and ignoring style,
 * text and script host.
 */
#include "skin/widgets/StylableEmptyComponent.h"

namespace sorvane
{
void StylableEmptyComponent::initialiseFromElement (const LayoutComponentStyle&, const juce::String&, SkinSource*,
                                                    ScriptHost*, const juce::XmlElement* element)
{
    // A null element leaves the tooltip as it was.
    if (element == nullptr)
        return;

    // An empty "value" still counts, clearing an earlier tooltip.
    for (const auto* param : element->getChildWithTagNameIterator ("param"))
        if (param->hasAttribute ("name") && param->hasAttribute ("value")
            && param->getStringAttribute ("name") == "tooltipText")
            setTooltip (param->getStringAttribute ("value"));
}
} // namespace sorvane
