/*
 * Paints a 100 x 100 ring widget into an image and checks the colour of single pixels, along with
 * how parameters are read and when values merge. The fixture's make() initialises the shared
 * widget from an element and sets its size; a test may then set values and a threshold, call
 * paint() and look up pixels with at(). Expected positions follow from the size: the centre is
 * (50, 50), the outer radius is 50, and a value is a fraction of a full turn, clockwise from the
 * top.
 */
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableConcentricCirclesComponent.h"
#include "skin/widgets/WidgetPlugins.h"
#include "PainterTestSupport.h"
#include "RepaintCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace stylable_concentric_circles_component_test
{
using Circles = sorvane::StylableConcentricCirclesComponent;
using sorvane::LayoutComponentStyle;

// The painted colours are opaque and differ from each other, so one exact pixel comparison tells
// which part ended up on top. Sample points must stay off the edges, where antialiasing blends two
// colours.
const auto track = juce::Colour (0xff404040);
const auto merged = juce::Colour (0xffffff00);
const auto first = juce::Colour (0xffff0000);
const auto second = juce::Colour (0xff00ff00);
const auto third = juce::Colour (0xff0000ff);
const auto clear = juce::Colour();

/** An element with the given parameters (name, value pairs). */
std::unique_ptr<juce::XmlElement> circlesElement (std::initializer_list<std::pair<const char*, juce::String>> params)
{
    auto element = std::make_unique<juce::XmlElement> ("concentricCircles");
    for (const auto& [name, value] : params)
    {
        auto* param = element->createNewChildElement ("param");
        param->setAttribute ("name", name);
        param->setAttribute ("value", value);
    }
    return element;
}

/** A 100 x 100 widget with a track and three position colours, in the given mode. */
class ConcentricCircles : public ::testing::Test
{
protected:
    // Extra parameters go after the basic ones. The size has to be set before paint(), which takes
    // the dimensions of its image from the widget.
    void make (const juce::String& mode, std::initializer_list<std::pair<const char*, juce::String>> extra = {})
    {
        auto element = circlesElement ({ { "drawMode", mode },
                                         { "trackColor", track.toString() },
                                         { "mergedColor", merged.toString() },
                                         { "circleColor1", first.toString() },
                                         { "circleColor2", second.toString() },
                                         { "circleColor3", third.toString() } });
        for (const auto& [name, value] : extra)
        {
            auto* param = element->createNewChildElement ("param");
            param->setAttribute ("name", name);
            param->setAttribute ("value", value);
        }
        circles.initialiseFromElement (style, {}, nullptr, nullptr, element.get());
        circles.setSize (100, 100);
    }

    juce::Image paint()
    {
        // The image starts cleared, so a pixel the widget leaves alone compares equal to the
        // default, transparent colour.
        juce::Image image (juce::Image::ARGB, circles.getWidth(), circles.getHeight(), true);
        juce::Graphics g (image);
        circles.paintEntireComponent (g, false);
        return image;
    }

    /** The pixel at a radius from the centre and an angle (0 at the top, clockwise). */
    static juce::Colour at (const juce::Image& image, float radius, float angle)
    {
        // Flooring picks the pixel that contains the point: radius 30 lands near (80, 50) at a
        // quarter turn and near (20, 50) at three quarters.
        const auto p = juce::Point<float> (50.0f, 50.0f).getPointOnCircumference (radius, angle);
        return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
    }

    LayoutComponentStyle style;
    Circles circles;
};

constexpr float quarter = juce::MathConstants<float>::halfPi;
/** Past the end of an arc of 0.50 (half a turn), before that of one of 0.52. */
constexpr float justPastTheBottom = 1.02f * juce::MathConstants<float>::pi;

//==============================================================================
TEST_F (ConcentricCircles, ParametersAreReadFromTheElement)
{
    // The six digits of #445566 are expected to read as the opaque ff445566. The digits in a
    // circleColor name give the entry, so circleColorLast12 fills entry 12 although other letters
    // stand before them.
    auto element = circlesElement ({ { "drawMode", "stack" },
                                     { "innerCircleProportionalSize", "0.25" },
                                     { "startAngle", "1.5" },
                                     { "mergedColor", "ff112233" },
                                     { "trackColor", "#445566" },
                                     { "circleColor3", "ff0000ff" },
                                     { "circleColor", "ff00ff00" },
                                     { "circleColorLast12", "ffff0000" } });
    auto* noValue = element->createNewChildElement ("param");
    noValue->setAttribute ("name", "circleColor7");

    circles.initialiseFromElement (style, {}, nullptr, nullptr, element.get());

    EXPECT_EQ (circles.getDrawMode(), Circles::stack);
    EXPECT_FLOAT_EQ (circles.getInnerCircleProportionalSize(), 0.25f);
    EXPECT_FLOAT_EQ (circles.getStartAngle(), 1.5f);
    EXPECT_EQ (circles.getMergedColour(), juce::Colour (0xff112233));
    EXPECT_EQ (circles.getTrackColour(), juce::Colour (0xff445566));
    juce::Colour colour;
    EXPECT_TRUE (circles.getCircleColour (3, colour));
    EXPECT_EQ (colour, juce::Colour (0xff0000ff));
    EXPECT_TRUE (circles.getCircleColour (0, colour)) << "a name without digits stores entry 0";
    EXPECT_EQ (colour, juce::Colour (0xff00ff00));
    EXPECT_TRUE (circles.getCircleColour (12, colour));
    EXPECT_FALSE (circles.getCircleColour (7, colour)) << "a param without a value is not read";
    EXPECT_FALSE (circles.getCircleColour (1, colour));
}

struct ModeCase
{
    // Doubles as the test's name, so it must be unique and made of letters, digits or underscores.
    const char* text;
    int mode;
};

std::ostream& operator<< (std::ostream& out, const ModeCase& c) { return out << c.text; }

class ConcentricCirclesModes : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P (ConcentricCirclesModes, DrawModeIsNamedExactlyAndOtherTextsLeaveItAsItWas)
{
    Circles circles;
    // Parameters apply in order, so stack is in force when the tested text is read. An unknown
    // text must leave it there: Overlap with a capital still gives stack, while overlap replaces
    // it.
    const auto element = circlesElement ({ { "drawMode", "stack" }, { "drawMode", GetParam().text } });
    circles.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());
    EXPECT_EQ (circles.getDrawMode(), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P (Texts, ConcentricCirclesModes,
                          ::testing::Values (ModeCase { "overlap", Circles::overlap }, ModeCase { "stack", Circles::stack },
                                             ModeCase { "Overlap", Circles::stack }, ModeCase { "rings", Circles::stack }),
                          [] (const auto& info) { return std::string (info.param.text); });

TEST_F (ConcentricCircles, NumbersThatAreNotFiniteReadAsZero)
{
    const auto element = circlesElement ({ { "innerCircleProportionalSize", "nan" }, { "startAngle", "-inf" } });
    circles.initialiseFromElement (style, {}, nullptr, nullptr, element.get());
    EXPECT_EQ (circles.getInnerCircleProportionalSize(), 0.0f);
    EXPECT_EQ (circles.getStartAngle(), 0.0f);
}

TEST_F (ConcentricCircles, ValuesWithoutAColourAreDropped)
{
    // Counted from one, a value pairs with the circleColor of its own position. With no
    // circleColor2 the 0.2 goes, but 0.3 keeps colour 3 and does not move up to the gap.
    const auto element = circlesElement ({ { "circleColor1", "ffff0000" }, { "circleColor3", "ff0000ff" } });
    circles.initialiseFromElement (style, {}, nullptr, nullptr, element.get());

    circles.setValues ({ 0.1, 0.2, 0.3 });

    ASSERT_EQ (circles.getCircles().size(), 2u);
    EXPECT_EQ (circles.getCircles()[0].value, 0.1);
    EXPECT_EQ (circles.getCircles()[0].colour, juce::Colour (0xffff0000));
    EXPECT_EQ (circles.getCircles()[1].value, 0.3);
    EXPECT_EQ (circles.getCircles()[1].colour, juce::Colour (0xff0000ff));
}

struct MergeCase
{
    const char* name;
    std::vector<double> values;
    double threshold;
    bool merged;
};

std::ostream& operator<< (std::ostream& out, const MergeCase& c) { return out << c.name; }

class ConcentricCirclesMerge : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P (ConcentricCirclesMerge, ValuesWithinTheThresholdMerge)
{
    std::vector<Circles::Circle> list;
    for (const auto v : GetParam().values)
        list.push_back ({ v, first });
    EXPECT_EQ (Circles::isMerged (list, GetParam().threshold), GetParam().merged);
}

INSTANTIATE_TEST_SUITE_P (
    Lists, ConcentricCirclesMerge,
    ::testing::Values (MergeCase { "CloseValues", { 0.50, 0.52 }, 0.05, true },
                       MergeCase { "CloseValuesWithoutThreshold", { 0.50, 0.52 }, 0.0, false },
                       MergeCase { "EqualValuesWithoutThreshold", { 0.4, 0.4 }, 0.0, true },
                       MergeCase { "RangeIsLargestToSmallest", { 0.9, 0.5, 0.52 }, 0.05, false },
                       MergeCase { "OneValueNeverMerges", { 0.5 }, 1.0, false },
                       MergeCase { "NegativeValuesDoNotCount", { 0.5, -0.3 }, 0.05, false },
                       MergeCase { "NegativeValuesAreLeftOut", { 0.5, -0.3, 0.51 }, 0.05, true },
                       MergeCase { "Empty", {}, 1.0, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (ConcentricCircles, WithoutValuesTheTrackIsAFullDisc)
{
    make ("overlap");
    const auto shown = paint();
    EXPECT_EQ (shown.getPixelAt (50, 50), track);
    EXPECT_EQ (at (shown, 45.0f, 1.0f), track);
    EXPECT_EQ (shown.getPixelAt (2, 2), clear) << "outside the circle";
}

TEST_F (ConcentricCircles, InnerProportionLeavesTheMiddleOfTheTrackOpen)
{
    // Half of the diameter stays open, so the hole reaches radius 25 and the track fills the band
    // from 25 to 50, which radius 40 samples well inside.
    make ("overlap", { { "innerCircleProportionalSize", "0.5" } });
    const auto shown = paint();
    EXPECT_EQ (shown.getPixelAt (50, 50), clear);
    EXPECT_EQ (at (shown, 40.0f, 2.0f), track);
}

TEST_F (ConcentricCircles, OverlapDrawsTheSmallerArcsOnTopOfTheLarger)
{
    make ("overlap");
    // The arcs end at 0.50 and 0.52 of a turn. justPastTheBottom is 0.51 of a turn, which at
    // radius 40 is about 2.5 pixels from either end and so clear of blended edges.
    circles.setValues ({ 0.50, 0.52 });

    const auto shown = paint();
    EXPECT_EQ (at (shown, 30.0f, quarter), first) << "both arcs cover the right half; the smaller is on top";
    EXPECT_EQ (at (shown, 40.0f, justPastTheBottom), second) << "only the larger reaches past the bottom";
    EXPECT_EQ (at (shown, 30.0f, 3.0f * quarter), track) << "neither reaches the left";
}

TEST_F (ConcentricCircles, OverlapWithinTheThresholdDrawsOneArcOfTheLargestValueInTheMergedColour)
{
    make ("overlap");
    circles.setValues ({ 0.50, 0.52 });
    circles.setOverlapThreshold (0.05);

    const auto shown = paint();
    EXPECT_EQ (at (shown, 30.0f, quarter), merged);
    EXPECT_EQ (at (shown, 40.0f, justPastTheBottom), merged);
    EXPECT_EQ (at (shown, 30.0f, 3.0f * quarter), track);
}

TEST_F (ConcentricCircles, StartAngleShortensEveryArcTheTrackIncluded)
{
    make ("overlap", { { "startAngle", juce::String (quarter) } });
    // The end of an arc is still measured from the top: 0.5 ends at the bottom, so with a start at
    // a quarter turn the arc runs from three to six o'clock. The track runs on from there to the
    // top.
    circles.setValues ({ 0.5 });

    const auto shown = paint();
    EXPECT_EQ (at (shown, 30.0f, 0.5f * quarter), clear) << "before the start angle nothing is drawn";
    EXPECT_EQ (at (shown, 30.0f, 1.5f * quarter), first) << "from the start angle to half a turn";
    EXPECT_EQ (at (shown, 30.0f, 3.0f * quarter), track);
}

TEST_F (ConcentricCircles, StackGivesEachValueARingFromTheOutsideIn)
{
    // (100 - 0.2 x 100) / 4 = 20, halved: rings 10 pixels thick.
    make ("stack", { { "innerCircleProportionalSize", "0.2" }, { "circleColor4", merged.withAlpha (0.5f).toString() } });
    // The rings span radii 50 to 40, 40 to 30, 30 to 20 and 20 to 10, and the samples hit their
    // middles. At nine o'clock the values of 1.0 still show their colour, while 0.5 and 0.25 have
    // ended and leave the track.
    circles.setValues ({ 1.0, 0.5, 1.0, 0.25 });

    const auto shown = paint();
    EXPECT_EQ (at (shown, 45.0f, 3.0f * quarter), first);
    EXPECT_EQ (at (shown, 35.0f, quarter), second);
    EXPECT_EQ (at (shown, 35.0f, 3.0f * quarter), track) << "the second value covers half its ring";
    EXPECT_EQ (at (shown, 25.0f, 3.0f * quarter), third);
    EXPECT_EQ (at (shown, 15.0f, 3.0f * quarter), track);
    EXPECT_EQ (shown.getPixelAt (50, 50), clear) << "four rings of 10 leave the middle open";
}

TEST_F (ConcentricCircles, StackSkipsAValueOfMinusOneWithoutAGap)
{
    // (100 - 0) / 3 = 33, halved: 16.
    make ("stack");
    // The skipped value takes no ring but still counts in the division by three. Two rings of 16
    // cover radii 50 to 34 and 34 to 18, which is why radius 10 is open.
    circles.setValues ({ 1.0, -1.0, 0.9 });

    const auto shown = paint();
    EXPECT_EQ (at (shown, 42.0f, 1.0f), first);
    EXPECT_EQ (at (shown, 26.0f, 1.0f), third) << "the third value takes the second ring";
    EXPECT_EQ (at (shown, 10.0f, 1.0f), clear);
}

TEST_F (ConcentricCircles, StackWithinTheThresholdDrawsEveryRingInTheMergedColour)
{
    make ("stack");
    // Two values give (100 - 0) / 2 = 50, halved: rings 25 thick. Radius 40 samples the outer ring
    // and 15 the inner, so merging here changes the colour and keeps both rings.
    circles.setValues ({ 0.50, 0.52 });
    circles.setOverlapThreshold (0.05);

    const auto shown = paint();
    EXPECT_EQ (at (shown, 40.0f, quarter), merged);
    EXPECT_EQ (at (shown, 15.0f, quarter), merged);
    EXPECT_EQ (at (shown, 40.0f, 3.0f * quarter), track);
}

TEST_F (ConcentricCircles, ArcsOfHugeOrUnreadableValuesEnd)
{
    // Both numbers are finite and so pass as they are. At 1e30 adding a small angle to a float no
    // longer changes it, so a path built by stepping along such an arc would never finish; that
    // the test returns at all is part of the check.
    make ("overlap", { { "startAngle", "1e30" } });
    circles.setValues ({ 1.0e12, -1.0e12, std::nan ("") });

    const auto shown = paint();
    EXPECT_NE (at (shown, 30.0f, 1.0f), clear);
}

TEST_F (ConcentricCircles, BackgroundTakesTheStyleOnlyWithASkin)
{
    // Set before make(), so the first clear pixel is due to the null skin and not to a missing
    // colour. Pixel (2, 2) lies about 67 from the centre, beyond the radius of 50, where the rings
    // cannot cover the background.
    style.backgroundColor.setValue (juce::Colour (0xff202020));
    make ("overlap");
    EXPECT_EQ (paint().getPixelAt (2, 2), clear);

    painter_test::FakeSkin skin;
    circles.applyStyle (style, &skin, false);
    circles.setSize (100, 100);
    const auto shown = paint();
    EXPECT_EQ (shown.getPixelAt (2, 2), juce::Colour (0xff202020));
    EXPECT_EQ (shown.getPixelAt (50, 50), track);
}

TEST_F (ConcentricCircles, ValuesThresholdAndStyleAskForARepaint)
{
    make ("overlap");
    // JUCE ignores repaint calls on an invisible component, so without this the count would not
    // move.
    circles.setVisible (true);
    int repaints = 0;
    // The component takes ownership of the image. Attaching it can itself ask for a repaint, so
    // counting starts from the value read afterwards.
    circles.setCachedComponentImage (new skin_widgets_test::RepaintCount (repaints));
    const auto before = repaints;

    circles.applyStyle (style, nullptr, false);
    EXPECT_EQ (repaints, before);
    circles.setValues ({ 0.5 });
    circles.setOverlapThreshold (0.1);
    circles.applyStyle (style, nullptr, true);
    EXPECT_EQ (repaints, before + 3);
}

TEST (ConcentricCirclesElement, FactoryMakesTheWidgetFromItsElement)
{
    sorvane::installWidgetPlugins();
    sorvane::LayoutComponentFactory factory;
    // The installer is static and therefore shared between factories. It is cleared once this
    // factory has been built, so that later ones do not pick it up, and the element below must
    // still be found.
    sorvane::LayoutComponentFactory::setPluginInstaller ({});
    const auto element = circlesElement ({ { "drawMode", "stack" } });
    LayoutComponentStyle style;

    const std::unique_ptr<sorvane::LayoutComponent> wrapper (
        factory.createComponent ("concentricCircles", "rings", {}, style, nullptr, nullptr, element.get(), false));

    ASSERT_NE (wrapper, nullptr);
    auto* circles = dynamic_cast<Circles*> (wrapper->getContent());
    ASSERT_NE (circles, nullptr);
    EXPECT_EQ (circles->getDrawMode(), Circles::stack);
    EXPECT_TRUE (circles->getCircles().empty());
}
} // namespace stylable_concentric_circles_component_test
