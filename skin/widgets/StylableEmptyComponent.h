#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sorvane
{
/** The skin's "empty": an invisible placeholder that takes room in the layout and may show
    a tooltip ("tooltipText" parameter; the last one wins). It draws nothing, has no style
    and no clicks of its own.

        StylableEmptyComponent gap;
        gap.initialiseFromElement (style, {}, skin, nullptr, &element);  // param tooltipText="..."

    Message thread only. */
class StylableEmptyComponent : public juce::Component,
                               public ComponentAdditionalBehaviour,
                               public juce::SettableTooltipClient
{
public:
    StylableEmptyComponent() = default;

    juce::String getTypeName() const override { return "empty"; }

    void applyStyle (const LayoutComponentStyle&, SkinSource*, bool) override {}
    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;

    void paint (juce::Graphics&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableEmptyComponent)
};
} // namespace sorvane
