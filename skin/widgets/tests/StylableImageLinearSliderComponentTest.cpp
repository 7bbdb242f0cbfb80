/*
 * Tests a linear image slider by setting it up from small XML elements and styles, driving it, and
 * reading back values, thumb positions and painted pixels. A typical test builds a param element,
 * sizes the slider where geometry matters, calls initialiseFromElement, and only then changes the
 * value through setValue, control values, ghost values or mouse events. Helpers at the top supply
 * the element, a skin with one red thumb image, a blue track style and a snapshot of the painted
 * widget, so the position tests can look for red on blue. Later tests cover listener order, values
 * posted from other threads, the separate look at the default position on a loaded page, and
 * creation through the widget factory.
 */
#include "PainterTestSupport.h"
#include "StagePageTestSupport.h"

#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableImageLinearSliderComponent.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <limits>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace image_linear_slider_test
{
using control::ControlAddress;
using control::ControlValue;
using painter_test::FakeSkin;
using painter_test::solidImage;
using quelbrane_testing::pumpUntil;
using sorvane::LayoutComponentStyle;
using sorvane::StylableImageLinearSliderComponent;
using sorvane::StylableImageLinearSliderComponentHorizontal;
using sorvane::StylableImageLinearSliderComponentVertical;
using sorvane::StylableImageSliderComponent;

using Params = std::vector<std::pair<const char*, juce::String>>;

// Each pair becomes a "param" child with a name and a value attribute, in the order given, and a
// name may occur twice. The caller owns the returned root and with it the children, so it has to
// keep the root alive while a slider reads the raw pointer.
std::unique_ptr<juce::XmlElement> sliderElement (const juce::String& tag, const Params& params)
{
    auto element = std::make_unique<juce::XmlElement> (tag);
    for (const auto& [name, value] : params)
    {
        auto* param = element->createNewChildElement ("param");
        param->setAttribute ("name", name);
        param->setAttribute ("value", value);
    }
    return element;
}

juce::Image paintToImage (juce::Component& widget)
{
    // The image starts cleared to transparent, so a pixel the widget leaves unpainted matches
    // neither the track nor the thumb colour. The widget needs a size before this call, because
    // the image takes its dimensions from it.
    juce::Image image (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
    juce::Graphics g (image);
    // Passing false keeps the component's own alpha in the result instead of painting it as if it
    // were opaque.
    widget.paintEntireComponent (g, false);
    return image;
}

// Pure blue and pure red share no channel, so a blend can be read off directly: a half transparent
// thumb over the track gives about 128 red and 127 blue.
const auto trackColour = juce::Colour (0xff0000ff);
const auto thumbColour = juce::Colour (0xffff0000);

/** A skin with a thumb image of the given size named "thumb". */
std::unique_ptr<FakeSkin> skinWithThumb (int width, int height)
{
    auto skin = std::make_unique<FakeSkin>();
    // The name has to match the one sliderStyle puts into buttonNormal, since that is how the
    // slider finds its image.
    skin->addImage ("thumb", solidImage (width, height, thumbColour));
    return skin;
}

// Gives all four sides the same padding. Without a thumb the image name stays unset, so the slider
// finds no thumb image even if the skin holds one.
LayoutComponentStyle sliderStyle (bool withThumb, int padding = 0)
{
    LayoutComponentStyle style;
    style.backgroundColor.setValue (trackColour);
    if (withThumb)
        style.buttonNormal.setValue ("thumb");
    style.paddingTop.setValue (padding);
    style.paddingBottom.setValue (padding);
    style.paddingLeft.setValue (padding);
    style.paddingRight.setValue (padding);
    return style;
}

//==============================================================================
struct ControlCase
{
    const char* name;
    bool invert;
    // Normal value handed to the slider; the same number has to come back from getControlValue.
    // expectedValue is where the slider itself stands in between, which is 1 - controlIn when
    // inverted.
    double controlIn;
    double expectedValue;
};

std::ostream& operator<< (std::ostream& out, const ControlCase& c) { return out << c.name; }

class SliderControlValue : public ::testing::TestWithParam<ControlCase>
{
};

// Checks the mapping in both directions. With invert on, 0.25 comes in, the slider stands at 0.75,
// and reading gives 1 - 0.75 = 0.25 again. If only one direction were inverted, the value would
// fail to survive the round trip.
TEST_P (SliderControlValue, NormalInGivesTheProportionAndComesBackUnchanged)
{
    const auto& c = GetParam();
    const auto element = sliderElement ("slider-horizontal", { { "invert", c.invert ? "true" : "false" } });
    StylableImageLinearSliderComponentHorizontal slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());
    // Checked first, so that a misread parameter is reported as such and not as a wrong mapping.
    ASSERT_EQ (slider.isInverted(), c.invert);

    EXPECT_TRUE (slider.setControlState (ControlAddress(), ControlValue::normal (c.controlIn)));

    EXPECT_DOUBLE_EQ (slider.getValue(), c.expectedValue);
    const auto out = slider.getControlValue (ControlAddress());
    ASSERT_TRUE (out.isNormal());
    EXPECT_NEAR (out.getNormal(), c.controlIn, 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Cases, SliderControlValue,
                          ::testing::Values (ControlCase { "Plain", false, 0.25, 0.25 },
                                             ControlCase { "InvertedQuarterSitsAtThreeQuarters", true, 0.25, 0.75 },
                                             ControlCase { "InvertedZeroSitsAtTheEnd", true, 0.0, 1.0 },
                                             ControlCase { "InvertedOneSitsAtTheStart", true, 1.0, 0.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The integer 1, the logic value true and the text "0.9" could each be converted to a position,
// but the slider must refuse them, return false and stay at 0.4. The null element also shows that
// a slider can be initialised without any parameters.
TEST (SliderControlValueTypes, OnlyANormalValueMovesTheSlider)
{
    StylableImageLinearSliderComponent slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);
    slider.setControlState (ControlAddress(), ControlValue::normal (0.4));

    for (const auto& value : { ControlValue::integer (1), ControlValue::logic (true), ControlValue::string ("0.9"), ControlValue() })
        EXPECT_FALSE (slider.setControlState (ControlAddress(), value));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.4);
}

//==============================================================================
struct ThumbCase
{
    const char* name;
    bool vertical;
    int width, height, padding;
    // When false, the skin still holds the image but the style does not name it. The expected
    // positions then follow from a square thumb whose side is the widget's breadth.
    bool withThumb;
    int thumbWidth, thumbHeight;
    double proportion;
    // Top left corner of the thumb in the widget's coordinates, not its centre.
    juce::Point<float> expected;
};

std::ostream& operator<< (std::ostream& out, const ThumbCase& c) { return out << c.name; }

class SliderThumbPosition : public ::testing::TestWithParam<ThumbCase>
{
};

// Traced for HorizontalEndWithPadding: the 10 x 20 image scaled to the height 20 is 10 wide, the
// travel is 100 - 2 * 4 - 10 = 82, and proportion 1 gives x = 82 + 4 = 86. The thumb scales to the
// full height of the widget, not to the height less the paddings. On a vertical slider the
// direction flips: VerticalQuarter has a travel of 90 and y = 90 - 22.5 = 67.5.
TEST_P (SliderThumbPosition, FollowsTheTravelBetweenThePaddings)
{
    const auto& c = GetParam();
    // Declared before the slider, and therefore destroyed after it, because the slider only
    // receives a raw pointer to the skin.
    const auto skin = skinWithThumb (c.thumbWidth, c.thumbHeight);
    const auto element = sliderElement (c.vertical ? "slider-vertical" : "slider-horizontal", {});
    StylableImageLinearSliderComponent slider;
    slider.setSize (c.width, c.height);
    slider.initialiseFromElement (sliderStyle (c.withThumb, c.padding), {}, skin.get(), nullptr, element.get());
    ASSERT_EQ (slider.isVertical(), c.vertical);

    const auto position = slider.getThumbPosition (c.proportion);

    EXPECT_FLOAT_EQ (position.x, c.expected.x);
    EXPECT_FLOAT_EQ (position.y, c.expected.y);
}

// Horizontal: tw = int(a * h), x = (w - 2p - tw) * prop + p, y = p.
// Vertical: th = int(w / a), g = h - 2p - th, y = g - g * prop + p, x = p.
INSTANTIATE_TEST_SUITE_P (
    Cases, SliderThumbPosition,
    ::testing::Values (
        ThumbCase { "HorizontalStart", false, 100, 20, 0, true, 10, 20, 0.0, { 0.0f, 0.0f } },
        ThumbCase { "HorizontalMiddle", false, 100, 20, 0, true, 10, 20, 0.5, { 45.0f, 0.0f } },
        ThumbCase { "HorizontalEndWithPadding", false, 100, 20, 4, true, 10, 20, 1.0, { 86.0f, 4.0f } },
        ThumbCase { "HorizontalThumbScaledToTheHeight", false, 100, 40, 0, true, 10, 20, 1.0, { 80.0f, 0.0f } },
        ThumbCase { "VerticalZeroAtTheBottomMargin", true, 20, 100, 3, true, 20, 10, 0.0, { 3.0f, 87.0f } },
        ThumbCase { "VerticalOneAtTheTopMargin", true, 20, 100, 3, true, 20, 10, 1.0, { 3.0f, 3.0f } },
        ThumbCase { "VerticalQuarter", true, 20, 100, 0, true, 20, 10, 0.25, { 0.0f, 67.5f } },
        ThumbCase { "HorizontalWithoutThumbImageIsSquare", false, 100, 20, 0, false, 10, 20, 1.0, { 80.0f, 0.0f } },
        ThumbCase { "VerticalWithoutThumbImageIsSquare", true, 20, 100, 0, false, 20, 10, 0.0, { 0.0f, 80.0f } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct GhostCase
{
    const char* name;
    double interval;
    double asked;
    double expected;
};

std::ostream& operator<< (std::ostream& out, const GhostCase& c) { return out << c.name; }

class SliderGhost : public ::testing::TestWithParam<GhostCase>
{
};

TEST_P (SliderGhost, IsSnappedToTheIntervalAndLimitedToTheRange)
{
    const auto& c = GetParam();
    const auto element = sliderElement ("slider-horizontal", { { "interval", juce::String (c.interval) } });
    StylableImageLinearSliderComponent slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    slider.setGhostValue (c.asked);

    EXPECT_NEAR (slider.getGhostValue(), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P (Cases, SliderGhost,
                          ::testing::Values (GhostCase { "OnAStep", 0.25, 0.5, 0.5 },
                                             GhostCase { "RoundsDown", 0.25, 0.6, 0.5 },
                                             GhostCase { "HalfRoundsUp", 0.25, 0.625, 0.75 },
                                             GhostCase { "AboveTheRange", 0.25, 1.7, 1.0 },
                                             GhostCase { "BelowTheRange", 0.1, -0.3, 0.0 },
                                             GhostCase { "NoStep", 0.0, 0.123456, 0.123456 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The ghost can be set apart from the value, but the next value change pulls it back onto the
// value, even one made with dontSendNotification. A request that is not a number is dropped and
// leaves the earlier 0.8.
TEST (SliderGhostValue, FollowsEveryValueChangeAndIgnoresNotANumber)
{
    StylableImageLinearSliderComponent slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);
    slider.setGhostValue (0.8);
    slider.setGhostValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ (slider.getGhostValue(), 0.8);

    slider.setValue (0.3, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (slider.getGhostValue(), 0.3);

    // JUCE's own changes (a drag, a key) come through the slider's base class.
    static_cast<juce::Slider&> (slider).setValue (0.6, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (slider.getGhostValue(), 0.6);
}

// The ghost takes a control value here, not a slider position, so the inversion applies: 0.25 on
// an inverted slider shows at 0.75, just where setControlState would put the thumb.
TEST (SliderGhostValue, ControlValueOfATakeOverIsMappedLikeTheControlState)
{
    const auto element = sliderElement ("slider-vertical", { { "invert", "1" } });
    StylableImageLinearSliderComponentVertical slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    static_cast<StylableImageSliderComponent&> (slider).showGhostControlValue (0.25);

    EXPECT_DOUBLE_EQ (slider.getGhostValue(), 0.75);
}

//==============================================================================
class SliderPainting : public ::testing::Test
{
protected:
    // Builds a slider of 100 x 20, or 20 x 100 when vertical, with a thumb image that already fits
    // its breadth. The thumb is therefore 10 pixels long and has 90 pixels of travel, from which
    // the tests below derive their sample points. A test must call this before it touches skin or
    // slider.
    void make (bool vertical)
    {
        // The cast on one arm gives the conditional a common type, since unique_ptrs to the two
        // derived sliders do not convert to each other.
        slider = vertical ? std::unique_ptr<StylableImageLinearSliderComponent> (std::make_unique<StylableImageLinearSliderComponentVertical>())
                          : std::make_unique<StylableImageLinearSliderComponentHorizontal>();
        skin = vertical ? skinWithThumb (20, 10) : skinWithThumb (10, 20);
        slider->setSize (vertical ? 20 : 100, vertical ? 100 : 20);
        const auto element = sliderElement (vertical ? "slider-vertical" : "slider-horizontal", {});
        slider->initialiseFromElement (sliderStyle (true), {}, skin.get(), nullptr, element.get());
    }

    // Must stay declared before slider: members are destroyed in reverse order, so the slider goes
    // first and the skin it was given outlives it.
    std::unique_ptr<FakeSkin> skin;
    std::unique_ptr<StylableImageLinearSliderComponent> slider;
};

// At 0.5 the thumb starts at 90 * 0.5 = 45 and ends before 55. The samples at 40 and 60 lie 5
// pixels outside it on either side, so a thumb shifted by more than a few pixels is noticed.
TEST_F (SliderPainting, ThumbSitsAtTheValueOnTheTrack)
{
    make (false);
    slider->setValue (0.5, juce::dontSendNotification);

    const auto image = paintToImage (*slider);

    EXPECT_EQ (image.getPixelAt (50, 10), thumbColour) << "thumb spans 45..55";
    EXPECT_EQ (image.getPixelAt (40, 10), trackColour);
    EXPECT_EQ (image.getPixelAt (60, 10), trackColour);
}

// Value 0 puts the thumb at y = 90 to 100, so the sample at 95 hits it and the one at 5 sees bare
// track. A vertical slider that grew downwards would swap the two.
TEST_F (SliderPainting, VerticalZeroIsAtTheBottom)
{
    make (true);
    slider->setValue (0.0, juce::dontSendNotification);

    const auto image = paintToImage (*slider);

    EXPECT_EQ (image.getPixelAt (10, 95), thumbColour);
    EXPECT_EQ (image.getPixelAt (10, 5), trackColour);
}

// With the value at 1 the thumb covers 90 to 100, leaving x = 5 free for a ghost at 0, which
// covers 0 to 10. The first picture shows no ghost because setValue has moved it along with the
// value. The tolerance of 2 allows for rounding in the blend.
TEST_F (SliderPainting, GhostIsAHalfTransparentSecondThumbOnlyWhileItDiffers)
{
    make (false);
    slider->setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (paintToImage (*slider).getPixelAt (5, 10), trackColour) << "a ghost equal to the value draws nothing";

    slider->setGhostValue (0.0);
    const auto ghost = paintToImage (*slider).getPixelAt (5, 10);

    EXPECT_NEAR (ghost.getRed(), 128, 2);
    EXPECT_NEAR (ghost.getBlue(), 127, 2);
    EXPECT_EQ (paintToImage (*slider).getPixelAt (95, 10), thumbColour) << "the thumb itself stays opaque";
}

// At value 0 the thumb covers the sample at x = 5. Red near 128 instead of 255 shows that the
// disabled thumb is drawn at about half opacity.
TEST_F (SliderPainting, DisabledSliderDrawsItsThumbFaded)
{
    make (false);
    slider->setValue (0.0, juce::dontSendNotification);
    slider->setEnabled (false);

    const auto pixel = paintToImage (*slider).getPixelAt (5, 10);

    EXPECT_NEAR (pixel.getRed(), 128, 2);
}

//==============================================================================
struct ClickCase
{
    const char* name;
    bool vertical, invert;
    int width, height, padding;
    int thumbWidth, thumbHeight;
    float clickAlong; // the pointer's coordinate along the travel
};

std::ostream& operator<< (std::ostream& out, const ClickCase& c) { return out << c.name; }

class SliderClick : public ::testing::TestWithParam<ClickCase>
{
};

// Makes a plain left click: the press position and time equal the current ones, the click count is
// 1 and nothing was dragged. The position is relative to the component, and the same event can
// serve for mouseDown and mouseUp.
juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             position, now, 1, false);
}

/** The first and one past the last thumb-coloured pixel along the line through `across`. */
juce::Range<int> thumbSpan (const juce::Image& image, bool vertical, int across)
{
    const auto length = vertical ? image.getHeight() : image.getWidth();
    // Both stay at -1 when no pixel matches, which gives an empty range that callers can test for.
    // A thumb on pixels 45 to 54 gives 45 and 55, a length of 10. Only exact matches count, so a
    // half transparent ghost or a faded thumb is not taken for the thumb.
    int first = -1, end = -1;
    for (int i = 0; i < length; ++i)
        if ((vertical ? image.getPixelAt (across, i) : image.getPixelAt (i, across)) == thumbColour)
        {
            if (first < 0)
                first = i;
            end = i + 1;
        }
    return { first, end };
}

// Compares three things after a click: where the thumb is drawn, the slider's value and the
// control value. The expected value is computed from the drawn thumb and not from the click, so
// the picture and the value cannot drift apart unnoticed.
TEST_P (SliderClick, PutsTheThumbCentreUnderThePointerAndTakesTheValueItShows)
{
    const auto& c = GetParam();
    const auto skin = skinWithThumb (c.thumbWidth, c.thumbHeight);
    const auto element = sliderElement (c.vertical ? "slider-vertical" : "slider-horizontal", { { "invert", c.invert ? "1" : "0" } });
    auto slider = c.vertical ? std::unique_ptr<StylableImageLinearSliderComponent> (std::make_unique<StylableImageLinearSliderComponentVertical>())
                             : std::make_unique<StylableImageLinearSliderComponentHorizontal>();
    slider->setSize (c.width, c.height);
    slider->initialiseFromElement (sliderStyle (true, c.padding), {}, skin.get(), nullptr, element.get());
    slider->setValue (c.vertical ? 0.0 : 1.0, juce::dontSendNotification); // away from every click below

    const auto across = (float) (c.vertical ? c.width : c.height) * 0.5f;
    const auto event = pressAt (*slider, c.vertical ? juce::Point<float> (across, c.clickAlong) : juce::Point<float> (c.clickAlong, across));
    slider->mouseDown (event);
    slider->mouseUp (event);

    // The thumb's size along the travel is the image scaled to the widget's breadth.
    const auto length = c.vertical ? c.thumbHeight * c.width / c.thumbWidth : c.thumbWidth * c.height / c.thumbHeight;
    const auto extent = c.vertical ? c.height : c.width;
    // The centre can only travel between these two limits. For the 24 x 160 fader with padding 4
    // and a thumb 30 long they are 4 + 15 = 19 and 160 - 4 - 15 = 141, so a click at 2, inside the
    // top padding, puts the centre at 19 and the value at 1.
    const auto lowestCentre = (float) c.padding + (float) length * 0.5f;
    const auto highestCentre = (float) (extent - c.padding) - (float) length * 0.5f;

    // The thumb begins at the padding across the widget too, so one pixel further in the scan line
    // is sure to cross it.
    const auto span = thumbSpan (paintToImage (*slider), c.vertical, c.padding + 1);
    ASSERT_FALSE (span.isEmpty()) << "no thumb drawn";
    // A full length rules out a thumb that is cut off at the widget's edge or scaled wrongly,
    // either of which would falsify the centre computed below.
    ASSERT_EQ (span.getLength(), length);
    const auto drawnCentre = (float) (span.getStart() + span.getEnd()) * 0.5f;
    EXPECT_NEAR (drawnCentre, juce::jlimit (lowestCentre, highestCentre, c.clickAlong), 1.0f);

    // The proportion the drawn thumb shows: 0 at the bottom or the left end of the travel.
    const auto shown = c.vertical ? (highestCentre - drawnCentre) / (highestCentre - lowestCentre)
                                  : (drawnCentre - lowestCentre) / (highestCentre - lowestCentre);
    // The change in value that one pixel of travel makes, for example 1 / 122 or about 0.008. It
    // is the tolerance because the centre is read from whole pixels.
    const auto pixel = 1.0 / (highestCentre - lowestCentre);
    EXPECT_NEAR (slider->getValue(), shown, pixel);
    const auto control = slider->getControlValue (ControlAddress());
    ASSERT_TRUE (control.isNormal());
    // For VerticalInvertedNearTheTop a click at 40 shows (141 - 40) / 122, about 0.83, while the
    // control has to report about 0.17.
    EXPECT_NEAR (control.getNormal(), c.invert ? 1.0 - shown : shown, pixel);
}

// Faders shaped like the page's: a thumb image taller than JUCE's own thumb radius, and a
// track inset by the paddings.
INSTANTIATE_TEST_SUITE_P (
    Cases, SliderClick,
    ::testing::Values (ClickCase { "VerticalNearTheTop", true, false, 24, 160, 4, 24, 30, 30.0f },
                       ClickCase { "VerticalMiddle", true, false, 24, 160, 4, 24, 30, 80.0f },
                       ClickCase { "VerticalNearTheBottom", true, false, 24, 160, 4, 24, 30, 132.0f },
                       ClickCase { "VerticalInTheTopPaddingSitsAtTheEnd", true, false, 24, 160, 4, 24, 30, 2.0f },
                       ClickCase { "VerticalInvertedNearTheTop", true, true, 24, 160, 4, 24, 30, 40.0f },
                       ClickCase { "VerticalWideThumbWithoutPadding", true, false, 40, 200, 0, 20, 6, 170.0f },
                       ClickCase { "HorizontalNearTheLeft", false, false, 160, 24, 4, 30, 24, 30.0f },
                       ClickCase { "HorizontalNearTheRight", false, false, 160, 24, 4, 30, 24, 125.0f },
                       ClickCase { "HorizontalInvertedNearTheLeft", false, true, 160, 24, 6, 30, 24, 45.0f },
                       ClickCase { "HorizontalInTheRightPaddingSitsAtTheEnd", false, false, 160, 24, 4, 30, 24, 158.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (SliderParameters, PositionSetsTheValueAndTheDoubleClickReturn)
{
    // Only "position" is given, yet it sets both the starting value and the value a double click
    // returns to. The interval is absent and takes the slider's default of 0.001.
    const auto element = sliderElement ("slider-horizontal", { { "position", "0.3" }, { "tooltipText", "Gain" } });
    StylableImageLinearSliderComponentHorizontal slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    EXPECT_DOUBLE_EQ (slider.getValue(), 0.3);
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getDoubleClickReturnValue(), 0.3);
    EXPECT_EQ (slider.getTooltip(), "Gain");
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.001);
}

// Text that is no number, "nan" and a negative step are each passed over as if the parameter were
// absent. The value stays 0, no double click return is enabled and the step remains 0.001.
TEST (SliderParameters, UnreadablePositionsAndStepsLeaveTheDefaults)
{
    const auto element = sliderElement ("slider-horizontal", { { "position", "loud" }, { "defaultPosition", "nan" }, { "interval", "-1" } });
    StylableImageLinearSliderComponentHorizontal slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
    EXPECT_FALSE (slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.001);
}

struct BoolCase
{
    const char* text;
    bool expected;
};

std::ostream& operator<< (std::ostream& out, const BoolCase& c) { return out << '"' << c.text << '"'; }

class SliderBooleanParameters : public ::testing::TestWithParam<BoolCase>
{
};

// Only the first character after leading blanks decides, in either case, so " t" and "True" count
// as true. Numbers are not evaluated: "2" and "-1" are false although they are not zero.
TEST_P (SliderBooleanParameters, AreTrueWhenTheTextStartsWithOneTOrY)
{
    const auto& c = GetParam();
    auto element = sliderElement ("slider-horizontal", { { "invert", c.text }, { "velocityBased", c.text } });
    // The key swap setting belongs inside the velocityBased param, which is the second child, so
    // it is reached as the first param's next sibling.
    auto* swap = element->getChildByName ("param")->getNextElement()->createNewChildElement ("param");
    swap->setAttribute ("name", "userCanPressKeyToSwapMode");
    swap->setAttribute ("value", c.text);
    StylableImageLinearSliderComponentHorizontal slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    EXPECT_EQ (slider.isInverted(), c.expected);
    EXPECT_EQ (slider.getVelocityBasedMode(), c.expected);
    EXPECT_EQ (slider.getVelocityModeIsSwappable(), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Texts, SliderBooleanParameters,
                          ::testing::Values (BoolCase { "1", true }, BoolCase { "true", true }, BoolCase { "True", true },
                                             BoolCase { "yes", true }, BoolCase { "Y", true }, BoolCase { " t", true },
                                             BoolCase { "0", false }, BoolCase { "false", false }, BoolCase { "no", false },
                                             BoolCase { "2", false }, BoolCase { "-1", false }, BoolCase { "", false }));

// Each setting is first given properly and then named again in a param without a value. The later,
// incomplete entry must not reset the earlier one, so invert and the tooltip survive, while
// interval and position, which have only incomplete entries, keep their defaults.
TEST (SliderParameters, ParamWithoutANameAndAValueIsIgnored)
{
    auto element = sliderElement ("slider-horizontal", { { "invert", "1" }, { "tooltipText", "Gain" }, { "velocityBased", "1" } });
    for (const auto* name : { "invert", "tooltipText", "interval", "position" })
        element->createNewChildElement ("param")->setAttribute ("name", name);
    element->createNewChildElement ("param")->setAttribute ("value", "0.5");
    // New children are appended at the end, so the third param is still velocityBased after the
    // loop above.
    auto* velocity = element->getChildByName ("param")->getNextElement()->getNextElement();
    velocity->createNewChildElement ("param")->setAttribute ("name", "threshold");
    velocity->createNewChildElement ("param")->setAttribute ("name", "userCanPressKeyToSwapMode");

    StylableImageLinearSliderComponentHorizontal slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    EXPECT_TRUE (slider.isInverted());
    EXPECT_EQ (slider.getTooltip(), "Gain");
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.001);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
    EXPECT_FALSE (slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (slider.getVelocityThreshold(), 1) << "JUCE's own setting stays";
    EXPECT_TRUE (slider.getVelocityModeIsSwappable());
}

struct VelocityCase
{
    const char* name;
    juce::String mode;
    // Settings nested inside the velocityBased param; those left out have to keep the value JUCE
    // gives a new slider.
    Params children;
    bool velocityMode;
    double sensitivity;
    int threshold;
    double offset;
    bool swappable;
};

std::ostream& operator<< (std::ostream& out, const VelocityCase& c) { return out << c.name; }

class SliderVelocity : public ::testing::TestWithParam<VelocityCase>
{
};

// The settings are read one by one, so giving only a threshold of 7 leaves sensitivity and offset
// alone. They also apply when the mode itself is off: ModeOffStillTuned expects sensitivity 2 with
// velocity mode false, ready for a user who swaps modes by key.
TEST_P (SliderVelocity, ChildrenTuneTheModeAndMissingOnesKeepTheSlidersOwn)
{
    const auto& c = GetParam();
    auto element = sliderElement ("slider-horizontal", { { "velocityBased", c.mode } });
    auto* velocity = element->getChildByName ("param");
    for (const auto& [name, value] : c.children)
    {
        auto* child = velocity->createNewChildElement ("param");
        child->setAttribute ("name", name);
        child->setAttribute ("value", value);
    }
    StylableImageLinearSliderComponentHorizontal slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    EXPECT_EQ (slider.getVelocityBasedMode(), c.velocityMode);
    EXPECT_DOUBLE_EQ (slider.getVelocitySensitivity(), c.sensitivity);
    EXPECT_EQ (slider.getVelocityThreshold(), c.threshold);
    EXPECT_DOUBLE_EQ (slider.getVelocityOffset(), c.offset);
    EXPECT_EQ (slider.getVelocityModeIsSwappable(), c.swappable);
}

// JUCE's own settings: sensitivity 1, threshold 1, offset 0, swappable.
INSTANTIATE_TEST_SUITE_P (
    Cases, SliderVelocity,
    ::testing::Values (
        VelocityCase { "AllGiven", "true", { { "sensitivity", "0.5" }, { "threshold", "4" }, { "offset", "0.2" }, { "userCanPressKeyToSwapMode", "false" } },
                       true, 0.5, 4, 0.2, false },
        VelocityCase { "NoneGivenKeepsJucesOwn", "true", {}, true, 1.0, 1, 0.0, true },
        VelocityCase { "SomeGiven", "1", { { "threshold", "7" } }, true, 1.0, 7, 0.0, true },
        VelocityCase { "ModeOffStillTuned", "false", { { "sensitivity", "2" } }, false, 2.0, 1, 0.0, true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct CountingListener final : public StylableImageSliderComponent::ValueListener
{
    CountingListener (std::vector<int>& orderToFill, int ownId) : order (orderToFill), id (ownId) {}
    void imageSliderValueChanged (StylableImageSliderComponent&) override
    {
        // Recorded before onCall runs, because onCall may delete the slider and the call must be
        // logged in any case.
        order.push_back (id);
        if (onCall)
            onCall();
    }
    // Shared by the listeners of a test so that their calls land in one sequence; the vector has
    // to outlive them.
    std::vector<int>& order;
    int id;
    // Optional. It is checked before use because calling an empty std::function throws.
    std::function<void()> onCall;
};

// Listeners added as 1, 2, 3 are told as 3, 2, 1, and dontSendNotification does not silence them.
// In the second half listener 2 deletes the slider while it is still going through its listeners,
// so the loop must notice this and stop without touching the slider again.
TEST (SliderValueListeners, AreToldLastFirstAndStopWhenTheSliderIsDeleted)
{
    std::vector<int> order;
    // Declared before the slider so that they are still alive when it is destroyed, as they are
    // not removed from it.
    CountingListener first (order, 1), second (order, 2), third (order, 3);
    auto slider = std::make_unique<StylableImageLinearSliderComponent>();
    slider->initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);
    for (auto* listener : { &first, &second, &third })
        slider->addValueListener (listener);

    slider->setValue (0.2, juce::dontSendNotification);
    EXPECT_EQ (order, (std::vector<int> { 3, 2, 1 }));

    order.clear();
    second.onCall = [&slider] { slider.reset(); };
    static_cast<juce::Slider&> (*slider).setValue (0.7, juce::sendNotificationSync);
    EXPECT_EQ (order, (std::vector<int> { 3, 2 })) << "the first is not told once the second deleted the slider";
}

//==============================================================================
TEST (SliderThreads, ControlStateFromAnotherThreadIsStoredAndPosted)
{
    StylableImageLinearSliderComponent slider;
    slider.initialiseFromElement ({}, {}, nullptr, nullptr, nullptr);

    double seenFromWorker = -1.0;
    std::thread worker ([&] {
        slider.setControlState (ControlAddress(), ControlValue::normal (0.6));
        seenFromWorker = slider.getControlValue (ControlAddress()).getNormal();
    });
    // Joining makes seenFromWorker readable without a race. No messages have been run on this
    // thread yet, so the checks below see the state between storing the value and delivering it:
    // 0.6 for getControlValue, still 0 for getValue.
    worker.join();

    EXPECT_NEAR (seenFromWorker, 0.6, 1e-9) << "the stored value answers before the message arrives";
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0) << "the slider itself only moves on the message thread";
    EXPECT_TRUE (pumpUntil ([&slider] { return std::abs (slider.getValue() - 0.6) < 1e-9; }));
    EXPECT_NEAR (slider.getGhostValue(), 0.6, 1e-9);
}

// Both sliders get a value from the worker, then one is deleted while its message is still
// waiting. The message must neither keep the slider alive nor reach it after deletion.
TEST (SliderThreads, ValuePostedToADeletedSliderIsDropped)
{
    // Taken as a baseline so that sliders alive elsewhere do not matter; after the deletion only
    // the survivor may be left on top of it.
    const auto before = StylableImageLinearSliderComponent::getLiveCount();
    auto doomed = std::make_unique<StylableImageLinearSliderComponent>();
    StylableImageLinearSliderComponent survivor;

    std::thread worker ([&] {
        doomed->setValue (0.4, juce::sendNotificationSync);
        survivor.setValue (0.9, juce::sendNotificationSync);
    });
    worker.join();
    doomed.reset();
    EXPECT_EQ (StylableImageLinearSliderComponent::getLiveCount(), before + 1);

    // Messages arrive in order: once the survivor moved, the deleted slider's was skipped.
    EXPECT_TRUE (pumpUntil ([&survivor] { return std::abs (survivor.getValue() - 0.9) < 1e-9; }));
}

//==============================================================================
/** Pages with a slider whose default position has a look of its own. */
class SliderDefaultPositionLook : public ::testing::Test
{
protected:
    // Writes a one page skin with the given params inside the slider, loads it and picks out the
    // slider. The track is blue in its normal style and green in the class "atRest". The ASSERT
    // macros return without a value from the function they stand in, so this helper must be void
    // and hands its results over in members.
    void load (const juce::String& params)
    {
        fly = std::make_unique<stage_page_test::SkinOnTheFly> (std::map<juce::String, juce::String> {
            { "application.xml",
              R"(<application><head><style><box width="200" height="100"/>)"
              R"(<track width="100" height="20" background-color="ff0000ff"/><atRest background-color="ff00ff00"/></style></head>)"
              R"(<body class="box"><slider-horizontal id="fader" class="track">)"
                  + params + "</slider-horizontal></body></application>" } });
        source = stage_page_test::PageHarness::openSkin (fly->folder.folder);
        ASSERT_EQ (harness.load (*source), 0);
        auto* wrapper = harness.find ("fader");
        ASSERT_NE (wrapper, nullptr);
        // The page element found by id is a wrapper; the slider is its content.
        slider = dynamic_cast<StylableImageLinearSliderComponentHorizontal*> (wrapper->getContent());
        ASSERT_NE (slider, nullptr);
    }

    // Samples the middle of the 100 x 20 track. The page's styles name no thumb image, so the
    // pixel shows the background of the look in use.
    juce::Colour trackPixel() { return paintToImage (*slider).getPixelAt (50, 10); }

    stage_page_test::PageHarness harness;
    std::unique_ptr<stage_page_test::SkinOnTheFly> fly;
    std::unique_ptr<sorvane::SkinSourceFile> source;
    StylableImageLinearSliderComponentHorizontal* slider = nullptr;
};

// Reaching 0.5 switches the look on and leaving it switches it off again. The two steps use
// different routes, the slider's own setValue and the one of juce::Slider, because both have to
// update the look.
TEST_F (SliderDefaultPositionLook, SwapsOntoAndOffTheDoubleClickValue)
{
    load (R"(<param name="defaultPosition" value="0.5"/><param name="defaultPositionStyleClass" value="atRest"/>)");
    EXPECT_FALSE (slider->showsDefaultPositionLook());
    EXPECT_EQ (trackPixel(), juce::Colour (0xff0000ff));

    slider->setValue (0.5, juce::dontSendNotification);
    EXPECT_TRUE (slider->showsDefaultPositionLook());
    EXPECT_EQ (trackPixel(), juce::Colour (0xff00ff00));

    static_cast<juce::Slider&> (*slider).setValue (0.2, juce::sendNotificationSync);
    EXPECT_FALSE (slider->showsDefaultPositionLook());
    EXPECT_EQ (trackPixel(), juce::Colour (0xff0000ff));
}

// A style applied while the default look is showing must be kept but not shown: the track stays
// green at 0.5 and turns to the new red only at 0.2. Going back to the page's original blue would
// mean the new style was lost.
TEST_F (SliderDefaultPositionLook, RestyledByThePageTheNewLookShowsOffTheDefault)
{
    load (R"(<param name="defaultPosition" value="0.5"/><param name="defaultPositionStyleClass" value="atRest"/>)");
    slider->setValue (0.5, juce::dontSendNotification);
    LayoutComponentStyle restyled;
    restyled.backgroundColor.setValue (juce::Colour (0xffff0000));

    slider->applyStyle (restyled, nullptr, false);
    EXPECT_EQ (trackPixel(), juce::Colour (0xff00ff00)) << "at the default its look stays";

    slider->setValue (0.2, juce::dontSendNotification);
    EXPECT_EQ (trackPixel(), juce::Colour (0xffff0000));
}

// With no defaultPosition, "position" supplies the default as well, so the slider starts on it at
// 0.25. The class is named after the position, so the look can only be settled once both have been
// read, and it has to show without a later value change.
TEST_F (SliderDefaultPositionLook, StartingAtTheDefaultShowsItsLookWhateverTheParameterOrder)
{
    load (R"(<param name="position" value="0.25"/><param name="defaultPositionStyleClass" value="atRest"/>)");

    EXPECT_TRUE (slider->showsDefaultPositionLook());
    EXPECT_EQ (trackPixel(), juce::Colour (0xff00ff00));
}

// Going to 0.5 and back applies the normal style a second time, which means finding its thumb
// image again. That must use the skin passed with the last applyStyle, so thumbSkin has to stay
// alive across both value changes.
TEST_F (SliderDefaultPositionLook, LookSwitchLoadsItsImagesFromTheSkinOfTheLastStyle)
{
    load (R"(<param name="defaultPosition" value="0.5"/><param name="defaultPositionStyleClass" value="atRest"/>)");
    const auto thumbSkin = skinWithThumb (10, 20);
    slider->applyStyle (sliderStyle (true), thumbSkin.get(), false);
    EXPECT_EQ (paintToImage (*slider).getPixelAt (5, 10), thumbColour);

    slider->setValue (0.5, juce::dontSendNotification);
    slider->setValue (0.0, juce::dontSendNotification);

    EXPECT_FALSE (slider->showsDefaultPositionLook());
    EXPECT_EQ (paintToImage (*slider).getPixelAt (5, 10), thumbColour) << "the page's own skin has no such thumb";
    EXPECT_EQ (paintToImage (*slider).getPixelAt (50, 10), trackColour);
}

// Arrives at the default, leaves it and returns, so a switch in either direction would show.
// Without a style class the slider must not report the special look even when it stands on the
// default.
TEST_F (SliderDefaultPositionLook, WithoutTheClassTheLookNeverChanges)
{
    load (R"(<param name="defaultPosition" value="0.5"/>)");

    for (const auto value : { 0.5, 0.1, 0.5 })
    {
        slider->setValue (value, juce::dontSendNotification);
        EXPECT_FALSE (slider->showsDefaultPositionLook());
        EXPECT_EQ (trackPixel(), juce::Colour (0xff0000ff));
    }
}

//==============================================================================
TEST (SliderPlugins, FactoryMakesBothLinearSlidersWithTheirStyles)
{
    // The plug-ins have to be installed before the factory is built. The installer is a static
    // setting, so it is cleared right after; the factory can still make its widgets below, while
    // later tests do not inherit the setting.
    sorvane::installWidgetPlugins();
    sorvane::LayoutComponentFactory factory;
    sorvane::LayoutComponentFactory::setPluginInstaller ({});

    // The caller owns what createWidget returns, hence the unique_ptrs. For a tag without a
    // plug-in, such as "slider", the result is null.
    const std::unique_ptr<juce::Component> vertical (factory.createWidget ("slider-vertical"));
    const std::unique_ptr<juce::Component> horizontal (factory.createWidget ("slider-horizontal"));
    const std::unique_ptr<juce::Component> plain (factory.createWidget ("slider"));

    ASSERT_NE (dynamic_cast<StylableImageLinearSliderComponentVertical*> (vertical.get()), nullptr);
    ASSERT_NE (dynamic_cast<StylableImageLinearSliderComponentHorizontal*> (horizontal.get()), nullptr);
    EXPECT_EQ (plain, nullptr) << "the base slider has no plug-in";
    EXPECT_TRUE (dynamic_cast<juce::Slider*> (vertical.get())->isVertical());
    EXPECT_TRUE (dynamic_cast<juce::Slider*> (horizontal.get())->isHorizontal());
    EXPECT_TRUE (dynamic_cast<sorvane::ComponentAdditionalBehaviour*> (vertical.get())->interceptsMouseClicks());
}
} // namespace image_linear_slider_test
