/*
 * Checks a placeholder widget that carries just a tooltip and a widget that paints a soft shadow
 * from its style. The tests either initialise a widget directly or have the component factory
 * build it, then read its properties or paint it into a transparent image and look at the alpha of
 * chosen pixels. The shadow tests start from a 100 by 50 widget and vary the corner radius and
 * border width of the style, so a difference between two images comes from those values.
 */
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableEmptyComponent.h"
#include "skin/widgets/StylableShadowComponent.h"
#include "skin/widgets/WidgetPlugins.h"

#include <gtest/gtest.h>

#include <memory>

namespace stylable_empty_and_shadow_component_test
{
using sorvane::LayoutComponent;
using sorvane::LayoutComponentFactory;
using sorvane::LayoutComponentStyle;
using sorvane::StylableEmptyComponent;
using sorvane::StylableShadowComponent;

void addParam (juce::XmlElement& element, const juce::String& name, const juce::String& value)
{
    auto* param = element.createNewChildElement ("param");
    param->setAttribute ("name", name);
    param->setAttribute ("value", value);
}

juce::Image paintToImage (juce::Component& component)
{
    // The image starts out cleared, so an alpha of 0 later means that nothing was painted at that
    // pixel.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

std::unique_ptr<LayoutComponent> makeFromFactory (const juce::String& tag, const juce::XmlElement* element)
{
    sorvane::installWidgetPlugins();
    LayoutComponentFactory factory;
    // The installer is static and would outlive this factory. Emptying it after the factory is
    // constructed keeps it from reaching factories that other tests make.
    LayoutComponentFactory::setPluginInstaller ({});
    LayoutComponentStyle style;
    return std::unique_ptr<LayoutComponent> (factory.createComponent (tag, "id", {}, style, nullptr, nullptr, element, false));
}

//==============================================================================
TEST (StylableEmptyComponent, TheLastTooltipParameterWins)
{
    juce::XmlElement element ("empty");
    addParam (element, "tooltipText", "first");
    addParam (element, "tooltipText", "second");
    // A parameter with a name but no value comes after "second" and must not blank the tooltip.
    auto* withoutValue = element.createNewChildElement ("param");
    withoutValue->setAttribute ("name", "tooltipText");
    // A name that merely resembles tooltipText must be ignored, although it comes last.
    addParam (element, "tooltip", "not ours");

    StylableEmptyComponent empty;
    empty.initialiseFromElement ({}, {}, nullptr, nullptr, &element);

    EXPECT_EQ (empty.getTooltip(), "second");
}

TEST (StylableEmptyComponent, FactoryMakesAnInvisiblePlaceholderThatTakesNoClicks)
{
    juce::XmlElement element ("empty");
    addParam (element, "tooltipText", "gap");

    const auto wrapper = makeFromFactory ("empty", &element);

    ASSERT_NE (wrapper, nullptr);
    auto* empty = dynamic_cast<StylableEmptyComponent*> (wrapper->getContent());
    ASSERT_NE (empty, nullptr);
    EXPECT_EQ (empty->getTooltip(), "gap");
    // Both flags start as true, so the check below cannot pass on a value the call left untouched.
    bool clicks = true, childClicks = false;
    empty->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    empty->setSize (20, 10);
    const auto image = paintToImage (*empty);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (alphaAt (image, x, y), 0) << x << "," << y;
}

//==============================================================================
LayoutComponentStyle shadowStyle (int radius, int width)
{
    LayoutComponentStyle style;
    // An alpha of 0.5 is about 128 as a byte, the value the paint tests expect in the middle of
    // the shadow.
    style.backgroundColor.setValue (juce::Colours::black.withAlpha (0.5f));
    style.borderRadiusTopLeft.setValue (radius);
    style.borderRadiusTopRight.setValue (radius);
    style.borderRadiusBottomLeft.setValue (radius);
    style.borderRadiusBottomRight.setValue (radius);
    style.borderTop.setValue (width);
    style.borderBottom.setValue (width);
    style.borderLeft.setValue (width);
    style.borderRight.setValue (width);
    return style;
}

std::unique_ptr<StylableShadowComponent> makeShadow (const LayoutComponentStyle& style)
{
    auto shadow = std::make_unique<StylableShadowComponent>();
    shadow->initialiseFromElement (style, {}, nullptr, nullptr, nullptr);
    shadow->setSize (100, 50);
    return shadow;
}

TEST (StylableShadowComponent, TakesItsColourFromTheBackgroundColourAndARadiusOfTen)
{
    const auto shadow = makeShadow (shadowStyle (8, 0));

    EXPECT_EQ (shadow->getShadow().colour, juce::Colours::black.withAlpha (0.5f));
    // The blur radius is 10 although the corners have a radius of 8: the style's corner radius
    // shapes the outline and not the blur.
    EXPECT_EQ (shadow->getShadow().radius, 10);
    EXPECT_EQ (shadow->getShadow().offset, juce::Point<int>());
}

TEST (StylableShadowComponent, OutlineSitsHalfTheRadiusInsideTheWidget)
{
    const auto shadow = makeShadow (shadowStyle (8, 0));

    juce::Path outline;
    shadow->getOutlinePainter().getOutlinePath (outline, true);

    // Half of the radius of 10 is 5, taken from each side: 100 - 2 * 5 = 90 wide and 50 - 2 * 5 =
    // 40 high, starting at (5, 5).
    EXPECT_EQ (outline.getBounds(), juce::Rectangle<float> (5.0f, 5.0f, 90.0f, 40.0f));
}

TEST (StylableShadowComponent, RoundedBorderGivesAHalfTransparentShadowThatFollowsTheCorners)
{
    const auto rounded = paintToImage (*makeShadow (shadowStyle (8, 0)));
    // Radius 0 with a border one pixel wide gives the same outline with square corners, so the two
    // images should differ near the corners alone.
    const auto square = paintToImage (*makeShadow (shadowStyle (0, 1)));

    // Inside the outline the shadow is the style's colour, half transparent, and black.
    EXPECT_NEAR (alphaAt (rounded, 50, 25), 128, 8);
    EXPECT_NEAR (alphaAt (square, 50, 25), 128, 8);
    // Reading a half transparent pixel back can round its colour, hence a small limit in place of
    // exactly 0.
    EXPECT_LT (rounded.getPixelAt (50, 25).getRed(), 10);
    // At the outline's corner the rounded shadow is fainter than the square one.
    EXPECT_LT (alphaAt (rounded, 6, 6) + 10, alphaAt (square, 6, 6));
    // Away from the corners both follow the same straight side.
    EXPECT_NEAR (alphaAt (rounded, 50, 6), alphaAt (square, 50, 6), 6);
}

TEST (StylableShadowComponent, WithoutBorderTheShadowFollowsTheRectangleInsetByTheRadius)
{
    // With neither radius nor border the shadow uses the rectangle inset by the full radius of 10.
    // A one pixel border is enough to switch to the outline inset by 5.
    const auto inset = paintToImage (*makeShadow (shadowStyle (0, 0)));
    const auto outlined = paintToImage (*makeShadow (shadowStyle (0, 1)));

    EXPECT_NEAR (alphaAt (inset, 50, 25), 128, 8);
    // It fades from the inset rectangle (10, 10, 80, 30) outwards, to nothing at the corner.
    EXPECT_GT (alphaAt (inset, 12, 25), alphaAt (inset, 5, 25));
    EXPECT_GT (alphaAt (inset, 5, 25), alphaAt (inset, 1, 25));
    EXPECT_LT (alphaAt (inset, 0, 0), 4);
    // The border's outline (5, 5, 90, 40) reaches further out than the inset rectangle.
    EXPECT_GT (alphaAt (outlined, 6, 25), alphaAt (inset, 6, 25) + 10);
}

TEST (StylableShadowComponent, ATinyWidgetDrawsNoNegativeRectangle)
{
    auto shadow = makeShadow (shadowStyle (0, 0));
    // Insetting 8 pixels by 10 on both sides gives 8 - 20 = -12, a negative size. The centre must
    // then stay below the full shadow strength of 128.
    shadow->setSize (8, 8);

    const auto image = paintToImage (*shadow);

    EXPECT_LT (alphaAt (image, 4, 4), 128);
}

TEST (StylableShadowComponent, FactoryMakesIt)
{
    // Without an element there are no parameters to read, and the factory still has to build the
    // widget.
    const auto wrapper = makeFromFactory ("shadow", nullptr);

    ASSERT_NE (wrapper, nullptr);
    EXPECT_NE (dynamic_cast<StylableShadowComponent*> (wrapper->getContent()), nullptr);
}
} // namespace stylable_empty_and_shadow_component_test
