#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutProperties.h"
#include "skin/widgets/BorderPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sorvane
{
/** The skin's "shadow": paints only a soft drop shadow in the style's "background-color",
    shaped like the element's border (its outline, inset by half the shadow's radius on each
    side) or, without any border width or radius, like the element's rectangle inset by the
    radius. The border itself is never drawn.

        StylableShadowComponent shadow;
        shadow.initialiseFromElement (style, {}, skin, nullptr, nullptr);  // background-color #80000000

    Message thread only. */
class StylableShadowComponent : public juce::Component,
                                public ComponentAdditionalBehaviour
{
public:
    static constexpr int shadowRadius = 10;

    StylableShadowComponent() = default;

    juce::String getTypeName() const override { return "shadow"; }

    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;
    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::DropShadow& getShadow() const noexcept { return shadow; }
    /** The painter whose outline the shadow follows. */
    const BorderPainter& getOutlinePainter() const noexcept { return borderPainter; }

private:
    BorderPainter borderPainter;
    LayoutColor shadowColour { juce::Colours::transparentBlack };
    juce::DropShadow shadow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableShadowComponent)
};
} // namespace sorvane
