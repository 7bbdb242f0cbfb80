/*
 * Tests two rotary slider widgets, one that cuts frames out of an image strip and one that turns a
 * knob image, largely by painting them offscreen and reading single pixels. The painting tests put
 * solid-colour images into a FakeSkin, fill in a LayoutComponentStyle, initialise the knob with
 * both and then set its value, in that order. Parameter tests pass a small XML element instead,
 * and typed or looped tests run the same checks on both classes. Popover contents and
 * default-position classes are tested on whole pages loaded through PageHarness. Values set from
 * another thread reach the slider only when the test thread pumps its messages.
 */
#include "PainterTestSupport.h"
#include "StagePageTestSupport.h"

#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/StylableRotarySliderComponents.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace rotary_slider_test
{
using control::ControlAddress;
using control::ControlValue;
using painter_test::FakeSkin;
using painter_test::solidImage;
using quelbrane_testing::pumpUntil;
using sorvane::LayoutComponentStyle;
using sorvane::StylableDrawableRotarySliderComponent;
using sorvane::StylableImageRotarySliderComponent;
using sorvane::StylableRotarySliderComponent;

constexpr float twoPi = 6.2831855f;

struct Param
{
    const char* name;
    juce::String value;
};

// Writes one child element per entry and keeps the order given, so a test that nests further
// elements can reach its first parameter with getChildElement (0).
std::unique_ptr<juce::XmlElement> knobElement (const juce::String& tag, const std::vector<Param>& params)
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
    // The image starts out fully transparent and takes its size from the widget. Tests that expect
    // alpha 0 rely on the first, and setSize() must have run before for the second.
    juce::Image image (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
    juce::Graphics g (image);
    widget.paintEntireComponent (g, false);
    return image;
}

/** Four solid frames, one colour each, laid side by side or top to bottom. */
juce::Image stripOf (const std::vector<juce::Colour>& colours, int frameSize, bool sideBySide)
{
    // Four colours at a frame size of 10 give a strip of 40 x 10 side by side or 10 x 40 top to
    // bottom. Colour i fills the pixels from i * 10 to i * 10 + 9, so colour 2 covers 20 to 29.
    const auto count = (int) colours.size();
    juce::Image strip (juce::Image::ARGB, sideBySide ? frameSize * count : frameSize,
                       sideBySide ? frameSize : frameSize * count, true);
    juce::Graphics g (strip);
    for (int i = 0; i < count; ++i)
    {
        g.setColour (colours[(size_t) i]);
        if (sideBySide)
            g.fillRect (i * frameSize, 0, frameSize, frameSize);
        else
            g.fillRect (0, i * frameSize, frameSize, frameSize);
    }
    return strip;
}

const std::vector<juce::Colour> frameColours { juce::Colour (0xffff0000), juce::Colour (0xff00ff00),
                                               juce::Colour (0xff0000ff), juce::Colour (0xffffff00) };
// The same hues as frameColours at about half the brightness, so a pixel tells both the frame
// index and the strip it came from.
const std::vector<juce::Colour> ghostColours { juce::Colour (0xff800000), juce::Colour (0xff008000),
                                               juce::Colour (0xff000080), juce::Colour (0xff808000) };

/** A style whose range is the whole turn from twelve o'clock: value v is at v * 2 pi. */
LayoutComponentStyle wholeTurnStyle()
{
    LayoutComponentStyle style;
    style.buttonAngleOrigin.setValue (0.0f);
    style.buttonAngleStart.setValue (0.0f);
    // Style angles are in units of pi, while the knob's getters return radians: 2.0 here reads
    // back as 2 * 3.1415927.
    style.buttonAngleEnd.setValue (2.0f);
    return style;
}

//==============================================================================
struct FrameCase
{
    // The name serves as the test's suffix, so it must be unique in its list and hold only
    // characters that GoogleTest accepts in test names.
    const char* name;
    float angle;
    int frameCount;
    int frame;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the message
// would show raw bytes.
std::ostream& operator<< (std::ostream& out, const FrameCase& c) { return out << c.name; }

class RotaryFrameIndex : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P (RotaryFrameIndex, PicksTheFrameShowingTheAngle)
{
    EXPECT_EQ (StylableImageRotarySliderComponent::getFrameIndex (GetParam().angle, GetParam().frameCount), GetParam().frame);
}

// The index is the part of a turn times the frame count, rounded down: 0.249 * 4 = 0.996 gives 0,
// and 1.6 turns wrap to 0.6 * 4 = 2.4, giving 2. A quarter turn before twelve is three quarters,
// so 3. The exact whole turn does not wrap to 0 but gives the last frame. A count of zero or less,
// or an angle that is not a number, gives 0.
INSTANTIATE_TEST_SUITE_P (
    Angles, RotaryFrameIndex,
    ::testing::Values (FrameCase { "ZeroIsTheFirstFrame", 0.0f, 64, 0 },
                       FrameCase { "WholeTurnIsTheLastFrame", twoPi, 64, 63 },
                       FrameCase { "HalfTurnOfFour", twoPi * 0.5f, 4, 2 },
                       FrameCase { "JustBeforeAQuarterOfFour", twoPi * 0.249f, 4, 0 },
                       FrameCase { "MoreThanATurnWrapsRound", twoPi * 1.6f, 4, 2 },
                       FrameCase { "BeforeTwelveCountsBackFromTheLast", -twoPi * 0.25f, 4, 3 },
                       FrameCase { "NoFramesAtZero", 0.0f, 0, 0 },
                       FrameCase { "NoFramesAtAWholeTurn", twoPi, 0, 0 },
                       FrameCase { "NoFramesElsewhere", 2.0f, 0, 0 },
                       FrameCase { "NegativeFrameCount", 2.0f, -3, 0 },
                       FrameCase { "NotANumber", std::nanf (""), 8, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

struct InitialAngleCase
{
    double value;
    int frame;
};

class RotaryInitialAngles : public ::testing::TestWithParam<InitialAngleCase>
{
};

TEST_P (RotaryInitialAngles, SixtyFourFramesShowTheStripAtTheValueAngle)
{
    // From 1.2 pi to 2.8 pi: 0 is at 0.6 of a turn (frame 38.4), 0.5 a whole turn (the
    // last frame), 1 at 1.4 turns (frame 25.6).
    StylableImageRotarySliderComponent knob;
    // No style has been applied, so the frame count and the angles are the ones a new knob starts
    // with. The expected frames hold for 64 frames only, hence the ASSERT.
    ASSERT_EQ (knob.getFrameCount(), 64);
    EXPECT_EQ (StylableImageRotarySliderComponent::getFrameIndex (knob.getAngleForValue (GetParam().value), 64),
               GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P (Values, RotaryInitialAngles,
                          ::testing::Values (InitialAngleCase { 0.0, 38 }, InitialAngleCase { 0.5, 63 },
                                             InitialAngleCase { 1.0, 25 }));

struct AreaCase
{
    const char* name;
    int width, height, index, frameCount;
    bool sideBySide;
    juce::Rectangle<int> area;
};

std::ostream& operator<< (std::ostream& out, const AreaCase& c) { return out << c.name; }

class RotaryFrameArea : public ::testing::TestWithParam<AreaCase>
{
};

TEST_P (RotaryFrameArea, CutsTheFrameOutOfTheStrip)
{
    const auto& c = GetParam();
    // The strip stays blank, because the expected area follows from its size, the index, the count
    // and the direction.
    const juce::Image strip (juce::Image::ARGB, c.width, c.height, true);
    EXPECT_EQ (StylableImageRotarySliderComponent::getFrameArea (strip, c.index, c.frameCount, c.sideBySide), c.area);
}

// 640 pixels over 64 frames are 10 each, so frame 5 starts at 50. 51 over 4 is 12.75, which rounds
// to 13, and frame 1 then starts at 13 rather than 12. A count of zero or less is treated as one
// frame that covers the whole strip.
INSTANTIATE_TEST_SUITE_P (
    Strips, RotaryFrameArea,
    ::testing::Values (AreaCase { "SideBySide", 640, 20, 5, 64, true, { 50, 0, 10, 20 } },
                       AreaCase { "TopToBottom", 20, 640, 5, 64, false, { 0, 50, 20, 10 } },
                       AreaCase { "RoundedWidth", 51, 10, 1, 4, true, { 13, 0, 13, 10 } },
                       AreaCase { "NoFramesIsOneFrame", 40, 10, 0, 0, true, { 0, 0, 40, 10 } },
                       AreaCase { "NegativeCountIsOneFrame", 10, 40, 0, -2, false, { 0, 0, 10, 40 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** An image knob of 10 x 10 over a four-frame strip "knob" and ghost strip "ghost". */
class ImageKnob : public ::testing::Test
{
protected:
    // Prepares the skin and the style but does not initialise the knob, so a test can still change
    // the style first.
    void SetUp() override
    {
        skin.addImage ("knob", stripOf (frameColours, 10, true));
        skin.addImage ("knob-tall", stripOf (frameColours, 10, false));
        skin.addImage ("ghost", stripOf (ghostColours, 10, true));
        style = wholeTurnStyle();
        style.buttonNormal.setValue ("knob");
        style.buttonSliceCount.setValue (4);
        knob.setSize (10, 10);
    }

    // Hands the style to the knob as it is at this moment; a later change to the style needs
    // applyStyle() to reach it.
    void initialise() { knob.initialiseFromElement (style, {}, &skin, nullptr, nullptr); }
    // Repaints on every call, so it can be used again after a change of value, ghost or style.
    // Frames are one solid colour, so one pixel identifies the frame.
    juce::Colour centre() { return paintToImage (knob).getPixelAt (5, 5); }

    FakeSkin skin;
    LayoutComponentStyle style;
    StylableImageRotarySliderComponent knob;
};

struct PaintedFrameCase
{
    double value;
    bool sideBySide;
    int frame;
};

// These cases have no name, so the text is put together from the value and the direction.
std::ostream& operator<< (std::ostream& out, const PaintedFrameCase& c)
{
    return out << c.value << (c.sideBySide ? " side by side" : " top to bottom");
}

// TestWithParam would bring in ::testing::Test a second time beside the one in ImageKnob, so only
// the parameter interface is added.
class ImageKnobFrames : public ImageKnob, public ::testing::WithParamInterface<PaintedFrameCase>
{
};

TEST_P (ImageKnobFrames, PaintsTheFrameOfTheValue)
{
    // Both settings have to change together: the tall strip is 10 x 40, and its frames can only be
    // found when it is cut from top to bottom.
    if (! GetParam().sideBySide)
    {
        style.buttonNormal.setValue ("knob-tall");
        style.buttonSliceHorizontal.setValue (false);
    }
    initialise();
    knob.setValue (GetParam().value, juce::dontSendNotification);
    EXPECT_EQ (centre(), frameColours[(size_t) GetParam().frame]);
}

// With four frames over a whole turn, 0.25 * 4 gives frame 1 and 0.75 * 4 gives frame 3. The value
// 1.0 is the exact whole turn and stays on frame 3 instead of going back to 0.
INSTANTIATE_TEST_SUITE_P (Values, ImageKnobFrames,
                          ::testing::Values (PaintedFrameCase { 0.0, true, 0 }, PaintedFrameCase { 0.25, true, 1 },
                                             PaintedFrameCase { 0.5, true, 2 }, PaintedFrameCase { 1.0, true, 3 },
                                             PaintedFrameCase { 0.25, false, 1 }, PaintedFrameCase { 0.75, false, 3 }));

TEST_F (ImageKnob, WithoutFramesPaintsTheWholeStripCentred)
{
    // A slice count of 0 turns the cutting off, so the value 0.7 has no influence on what is
    // painted.
    style.buttonSliceCount.setValue (0);
    initialise();
    knob.setValue (0.7, juce::dontSendNotification);
    // The 40-pixel strip centred on 10 pixels puts its third quarter under the middle.
    const auto image = paintToImage (knob);
    // Centring puts the strip's left edge at (10 - 40) / 2 = -15. Widget pixel 2 is then strip
    // pixel 17, in the second frame, and widget pixel 7 is strip pixel 22, in the third.
    EXPECT_EQ (image.getPixelAt (2, 5), frameColours[1]);
    EXPECT_EQ (image.getPixelAt (7, 5), frameColours[2]);
}

TEST_F (ImageKnob, OverImageShowsOnlyWhenValid)
{
    skin.addImage ("knob-over", stripOf (ghostColours, 10, true));
    // The skin holds no image under this name, so the normal strip must go on showing: 0.5 * 4 is
    // frame 2.
    style.buttonOver.setValue ("missing");
    initialise();
    knob.setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (centre(), frameColours[2]);
}

TEST_F (ImageKnob, GhostFrameShowsOnlyWithAGhostStripAndAnotherValue)
{
    initialise();
    knob.setValue (0.25, juce::dontSendNotification);
    knob.setGhostValue (0.5);
    EXPECT_EQ (centre(), frameColours[1]) << "no button-ghost, no ghost";

    // The ghost strip arrives through applyStyle() on a knob already in use. The ghost value of
    // 0.5 set before must survive that, as 0.5 * 4 picks ghost frame 2.
    style.buttonGhost.setValue ("ghost");
    knob.applyStyle (style, &skin, false);
    EXPECT_EQ (centre(), ghostColours[2]);

    knob.setGhostValue (0.25);
    EXPECT_EQ (centre(), frameColours[1]) << "a ghost at the value is not drawn";
}

TEST_F (ImageKnob, GhostValueIsSnappedAndLimited)
{
    initialise();
    // The interval is 0.001, so 0.12345 snaps to 0.123.
    knob.setGhostValue (0.12345);
    EXPECT_DOUBLE_EQ (knob.getGhostValue(), 0.123);
    knob.setGhostValue (7.0);
    EXPECT_DOUBLE_EQ (knob.getGhostValue(), 1.0);
    // A value that is not a number must not get into the ghost; the 1.0 from the step before is
    // still there afterwards.
    knob.setGhostValue (std::nan (""));
    EXPECT_DOUBLE_EQ (knob.getGhostValue(), 1.0);
}

TEST_F (ImageKnob, ValueMovesTheGhostToo)
{
    initialise();
    knob.setGhostValue (0.8);
    // The value snaps from 0.4004 to 0.4, and the ghost takes the snapped value in place of its
    // own 0.8.
    knob.setValue (0.4004, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.4);
    EXPECT_DOUBLE_EQ (knob.getGhostValue(), 0.4);
}

//==============================================================================
/** Arcs: a 20 x 20 transparent knob so that the arcs below show. */
class ImageKnobArcs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 80 x 20 cut into four slices gives 20 x 20 frames with nothing in them, so whatever a
        // test sees comes from the arcs or the background.
        skin.addImage ("clear", juce::Image (juce::Image::ARGB, 80, 20, true));
        skin.addImage ("open", juce::Image (juce::Image::ARGB, 20, 20, true));
        skin.addImage ("closed", solidImage (20, 20, juce::Colours::black));
        style = wholeTurnStyle();
        style.buttonNormal.setValue ("clear");
        style.buttonSliceCount.setValue (4);
        style.color.setValue (valueColour);
        style.backgroundColor.setValue (rangeColour);
        // Shortens the range to three quarters of a turn, which leaves nine to twelve o'clock
        // outside it as a place where no arc may appear.
        style.buttonAngleEnd.setValue (1.5f);
        knob.setSize (20, 20);
    }

    // An empty name leaves the style without a mask. The value goes in after initialising; 1/3
    // snaps to 0.333, so the value arc ends just before three o'clock, far from the pixels the
    // tests read.
    juce::Image paintWithMask (const juce::String& mask)
    {
        if (mask.isNotEmpty())
            style.buttonMask.setValue (mask);
        knob.initialiseFromElement (style, {}, &skin, nullptr, nullptr);
        knob.setValue (1.0 / 3.0, juce::dontSendNotification); // a quarter turn into three quarters
        return paintToImage (knob);
    }

    const juce::Colour valueColour { 0xffff0000 }, rangeColour { 0xff0000ff };
    FakeSkin skin;
    LayoutComponentStyle style;
    StylableImageRotarySliderComponent knob;
};

TEST_F (ImageKnobArcs, ValueArcFromOriginOverTheRangeArcWhereTheMaskIsClear)
{
    // The pixels read lie on the diagonals of the 20 x 20 knob, in the middle of each quarter
    // turn, so small differences at the ends of the arcs do not matter.
    const auto image = paintWithMask ("open");
    EXPECT_EQ (image.getPixelAt (15, 4), valueColour) << "twelve to three o'clock: the value";
    EXPECT_EQ (image.getPixelAt (15, 15), rangeColour) << "three to six: the range only";
    EXPECT_EQ (image.getPixelAt (4, 15), rangeColour) << "six to nine: the range only";
    EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0) << "nine to twelve: outside the range";
}

TEST_F (ImageKnobArcs, OpaqueMaskHidesTheArcs)
{
    // In the image knob an opaque mask pixel covers the arc. The drawable knob works the other way
    // round: there the arc shows where the mask is opaque.
    const auto image = paintWithMask ("closed");
    EXPECT_EQ (image.getPixelAt (15, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), 0);
}

TEST_F (ImageKnobArcs, NoMaskNoArcs)
{
    // Colours alone are not enough for this knob to draw arcs; without a mask even the pixels
    // inside the range stay transparent.
    const auto image = paintWithMask ({});
    EXPECT_EQ (image.getPixelAt (15, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), 0);
}

TEST_F (ImageKnobArcs, BackgroundIsStretchedBehindTheArcs)
{
    skin.addImage ("back", solidImage (4, 4, juce::Colours::white));
    style.backgroundImage.setValue ("back");
    const auto image = paintWithMask ("open");
    // This pixel is outside the range, so the background shows there. It also lies at the far edge
    // of a 4 x 4 image, so a second reading at (15, 4) shows the arc on top of the stretched
    // background.
    EXPECT_EQ (image.getPixelAt (4, 4), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (15, 4), valueColour);
}

//==============================================================================
struct StartCase
{
    const char* name;
    juce::String start;
    float originInPi;
};

std::ostream& operator<< (std::ostream& out, const StartCase& c) { return out << c.name; }

class RotaryKnobStart : public ::testing::TestWithParam<StartCase>
{
};

TEST_P (RotaryKnobStart, IsAProportionOfTheInitialRangeTakenAsGiven)
{
    // From 1.2 pi over 1.6 pi: a start beyond the range puts the origin beyond it too.
    StylableImageRotarySliderComponent knob;
    const auto element = knobElement ("slider-rotary", { { "start", GetParam().start } });
    // The style sets no angles, so the origin comes from the start parameter and the knob's
    // initial range alone.
    knob.initialiseFromElement (LayoutComponentStyle(), {}, nullptr, nullptr, element.get());
    EXPECT_NEAR (knob.getOriginAngle(), GetParam().originInPi * 3.1415927f, 1.0e-5f);
}

// The origin is 1.2 + 1.6 * start in units of pi: 0.25 gives 1.6, 1.5 gives 3.6 and -0.25 gives
// 0.8, with no limiting. Text that is not a number reads as 0 and gives 1.2, the start of the
// range.
INSTANTIATE_TEST_SUITE_P (Cases, RotaryKnobStart,
                          ::testing::Values (StartCase { "Quarter", "0.25", 1.6f }, StartCase { "BeyondTheEnd", "1.5", 3.6f },
                                             StartCase { "BeforeTheStart", "-0.25", 0.8f },
                                             StartCase { "Unreadable", "left", 1.2f }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Fixes the order in which initialiseFromElement() works: parameters first, then the style. With
// the order reversed the origin would come out at pi, half of the style's range.
TEST (RotaryKnobParameters, StartUsesTheAnglesInForceWhenTheParametersAreRead)
{
    auto element = knobElement ("slider-rotary", { { "start", "0.5" } });
    LayoutComponentStyle style;
    style.buttonAngleStart.setValue (0.0f);
    style.buttonAngleEnd.setValue (2.0f);

    StylableImageRotarySliderComponent knob;
    knob.initialiseFromElement (style, {}, nullptr, nullptr, element.get());
    // 1.2 pi + (2.8 pi - 1.2 pi) * 0.5 from the initial angles, not half of the style's turn.
    EXPECT_FLOAT_EQ (knob.getOriginAngle(), 2.0f * 3.1415927f);
    EXPECT_FLOAT_EQ (knob.getStartAngle(), 0.0f);
    EXPECT_FLOAT_EQ (knob.getEndAngle(), 2.0f * 3.1415927f);

    StylableImageRotarySliderComponent styled;
    // The same element still asks for 2 pi through its start parameter. The style is applied
    // afterwards and wins as soon as it sets an origin of its own.
    style.buttonAngleOrigin.setValue (0.25f);
    styled.initialiseFromElement (style, {}, nullptr, nullptr, element.get());
    EXPECT_FLOAT_EQ (styled.getOriginAngle(), 0.25f * 3.1415927f) << "the style's origin replaces it";
}

template <typename Knob>
class RotaryKnobs : public ::testing::Test
{
protected:
    // Uses the knob's own type name as the tag, so one helper serves both classes. The empty style
    // leaves the parameters as the one source of change.
    std::unique_ptr<Knob> initialised (const std::vector<Param>& params)
    {
        auto knob = std::make_unique<Knob>();
        const auto element = knobElement (knob->getTypeName(), params);
        knob->initialiseFromElement (LayoutComponentStyle(), {}, nullptr, nullptr, element.get());
        return knob;
    }
};

using KnobTypes = ::testing::Types<StylableImageRotarySliderComponent, StylableDrawableRotarySliderComponent>;
// Runs each TYPED_TEST below once per knob class. Members of the fixture are reached through
// this->, because its base depends on the type parameter.
TYPED_TEST_SUITE (RotaryKnobs, KnobTypes);

TYPED_TEST (RotaryKnobs, AreRotaryDragKnobsOverTheUnitRange)
{
    auto knob = this->initialised ({});
    EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob->getRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_DOUBLE_EQ (knob->getInterval(), 0.001);
    EXPECT_TRUE (knob->isPaintingUnclipped());
    EXPECT_TRUE (knob->interceptsMouseClicks());
}

TYPED_TEST (RotaryKnobs, PositionSetsTheValueAndTheReturnValue)
{
    auto knob = this->initialised ({ { "position", "0.3" } });
    // One parameter sets three things: the value, the double-click return value and, since the
    // ghost follows the value, the ghost.
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.3);
    EXPECT_TRUE (knob->isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob->getDoubleClickReturnValue(), 0.3);
    EXPECT_DOUBLE_EQ (knob->getGhostValue(), 0.3);
}

TYPED_TEST (RotaryKnobs, DefaultPositionSetsOnlyTheReturnValue)
{
    auto knob = this->initialised ({ { "defaultPosition", "0.4" } });
    // The value stays at the 0.0 a new knob has, which tells this parameter apart from position.
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.0);
    EXPECT_TRUE (knob->isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob->getDoubleClickReturnValue(), 0.4);
}

TYPED_TEST (RotaryKnobs, UnreadablePositionIsZeroAndOutOfRangeIsLimited)
{
    // Text that is not a number counts as 0, and 3 is cut to the top of the range. The return
    // value gets the same treatment as the value, so a double click cannot lead outside the range.
    auto unreadable = this->initialised ({ { "position", "loud" } });
    EXPECT_DOUBLE_EQ (unreadable->getValue(), 0.0);
    EXPECT_DOUBLE_EQ (unreadable->getDoubleClickReturnValue(), 0.0);
    auto beyond = this->initialised ({ { "position", "3" } });
    EXPECT_DOUBLE_EQ (beyond->getValue(), 1.0);
    EXPECT_DOUBLE_EQ (beyond->getDoubleClickReturnValue(), 1.0);
}

TYPED_TEST (RotaryKnobs, TooltipTextBecomesTheTooltip)
{
    auto knob = this->initialised ({ { "tooltipText", "Cutoff" } });
    EXPECT_EQ (knob->getTooltip(), "Cutoff");
}

TYPED_TEST (RotaryKnobs, VelocityParametersNeedBothNameAndValue)
{
    // An untouched knob of the same class supplies the expected defaults, so the test need not
    // repeat their numbers.
    TypeParam reference;
    auto knob = std::make_unique<TypeParam>();
    auto element = knobElement (knob->getTypeName(), { { "velocityBased", "true" } });
    auto* velocity = element->getChildElement (0);
    // Of the three nested entries the first has a name but no value, the second a value but no
    // name, and the third has both. Only the threshold may change; the stray 9 must not end up in
    // any setting.
    velocity->createNewChildElement ("param")->setAttribute ("name", "sensitivity");
    auto* valueOnly = velocity->createNewChildElement ("param");
    valueOnly->setAttribute ("value", "9");
    auto* threshold = velocity->createNewChildElement ("param");
    threshold->setAttribute ("name", "threshold");
    threshold->setAttribute ("value", "7");
    knob->initialiseFromElement (LayoutComponentStyle(), {}, nullptr, nullptr, element.get());

    EXPECT_TRUE (knob->getVelocityBasedMode());
    EXPECT_DOUBLE_EQ (knob->getVelocitySensitivity(), reference.getVelocitySensitivity());
    EXPECT_EQ (knob->getVelocityThreshold(), 7);
    EXPECT_DOUBLE_EQ (knob->getVelocityOffset(), reference.getVelocityOffset());
    EXPECT_EQ (knob->getVelocityModeIsSwappable(), reference.getVelocityModeIsSwappable());
}

struct BoolCase
{
    const char* name;
    juce::String text;
    bool expected;
};

std::ostream& operator<< (std::ostream& out, const BoolCase& c) { return out << c.name; }

class RotaryKnobVelocityFlags : public ::testing::TestWithParam<BoolCase>
{
};

TEST_P (RotaryKnobVelocityFlags, ReadTrueWhenTheTextStartsWithOneTOrY)
{
    // Elements of an initializer_list are const, so a unique_ptr could not be moved out of it. The
    // knobs are passed as raw pointers, and the loop body takes ownership again at once. Keep the
    // checks in the body as EXPECTs: leaving the loop early would leak the second knob.
    for (auto* knob : std::initializer_list<StylableRotarySliderComponent*> {
             std::make_unique<StylableImageRotarySliderComponent>().release(),
             std::make_unique<StylableDrawableRotarySliderComponent>().release() })
    {
        const std::unique_ptr<StylableRotarySliderComponent> owned (knob);
        // Each flag starts opposite to the expected reading, so that only reading it can pass.
        knob->setVelocityBasedMode (! GetParam().expected);
        knob->setVelocityModeParameters (1.0, 1, 0.0, ! GetParam().expected);
        auto element = knobElement (knob->getTypeName(), { { "velocityBased", GetParam().text } });
        // The swap flag is nested inside the velocityBased parameter, not beside it, and both get
        // the same text, so one case covers both readings.
        auto* swap = element->getChildElement (0)->createNewChildElement ("param");
        swap->setAttribute ("name", "userCanPressKeyToSwapMode");
        swap->setAttribute ("value", GetParam().text);
        knob->initialiseFromElement (LayoutComponentStyle(), {}, nullptr, nullptr, element.get());

        EXPECT_EQ (knob->getVelocityBasedMode(), GetParam().expected) << knob->getTypeName();
        EXPECT_EQ (knob->getVelocityModeIsSwappable(), GetParam().expected) << knob->getTypeName();
    }
}

// Only the first character after leading blanks counts, so " y" is true. "2" and "on" are false
// although they might pass for true elsewhere.
INSTANTIATE_TEST_SUITE_P (Texts, RotaryKnobVelocityFlags,
                          ::testing::Values (BoolCase { "True", "true", true }, BoolCase { "One", "1", true },
                                             BoolCase { "Yes", "yes", true }, BoolCase { "CapitalT", "T", true },
                                             BoolCase { "LeadingBlank", " y", true }, BoolCase { "False", "false", false },
                                             BoolCase { "Zero", "0", false }, BoolCase { "Two", "2", false },
                                             BoolCase { "On", "on", false }, BoolCase { "Empty", "", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct ControlCase
{
    const char* name;
    ControlValue value;
    bool taken;
    double knobValue;
};

std::ostream& operator<< (std::ostream& out, const ControlCase& c) { return out << c.name; }

class RotaryKnobControl : public ::testing::TestWithParam<ControlCase>
{
};

TEST_P (RotaryKnobControl, TakesOnlyNormalValues)
{
    for (auto* knob : std::initializer_list<StylableRotarySliderComponent*> {
             std::make_unique<StylableImageRotarySliderComponent>().release(),
             std::make_unique<StylableDrawableRotarySliderComponent>().release() })
    {
        const std::unique_ptr<StylableRotarySliderComponent> owned (knob);
        // Starts from a value that none of the cases sends, so a refused state shows as an
        // unchanged 0.25.
        knob->setValue (0.25, juce::dontSendNotification);
        EXPECT_EQ (knob->setControlState (ControlAddress(), GetParam().value), GetParam().taken) << knob->getTypeName();
        EXPECT_DOUBLE_EQ (knob->getValue(), GetParam().knobValue) << knob->getTypeName();
        EXPECT_DOUBLE_EQ (knob->getControlValue (ControlAddress()).getNormal(), GetParam().knobValue);
        EXPECT_TRUE (knob->getControlValue (ControlAddress()).isNormal());
    }
}

// Acceptance depends on the type and not on the number: the real 0.6 would fit the range and is
// still refused. A normal value of 1.5 counts as taken and is limited to 1.0.
INSTANTIATE_TEST_SUITE_P (Types, RotaryKnobControl,
                          ::testing::Values (ControlCase { "Normal", ControlValue::normal (0.75), true, 0.75 },
                                             ControlCase { "NormalAboveOne", ControlValue::normal (1.5), true, 1.0 },
                                             ControlCase { "Logic", ControlValue::logic (true), false, 0.25 },
                                             ControlCase { "Real", ControlValue::real (0.6), false, 0.25 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TYPED_TEST (RotaryKnobs, ValueFromAnotherThreadArrivesOnTheMessageThreadWithItsNotification)
{
    // Declared before the knob and therefore destroyed after it, so the listener outlives the knob
    // even if an ASSERT ends the test early.
    struct Counter final : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++calls; }
        int calls = 0;
    } counter;

    auto knob = this->initialised ({});
    knob->addListener (&counter);
    // join() waits until the call has returned, but no message has been handled yet. That makes
    // the next two checks certain: the control value is new while the slider still has the old
    // one.
    std::thread ([&knob] { knob->setValue (0.6, juce::sendNotificationSync); }).join();
    EXPECT_DOUBLE_EQ (knob->getControlValue (ControlAddress()).getNormal(), 0.6) << "stored at once";
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.0) << "set only on the message thread";

    // Pumping lets the posted change arrive. The count of 1 then shows that the notification asked
    // for on the other thread was sent exactly once.
    ASSERT_TRUE (pumpUntil ([&] { return knob->getValue() == 0.6; }));
    EXPECT_EQ (counter.calls, 1);
    EXPECT_DOUBLE_EQ (knob->getGhostValue(), 0.6);

    // Control states from another thread take the same delayed path but must leave the listener's
    // count at 1.
    std::thread ([&knob] { knob->setControlState (ControlAddress(), ControlValue::normal (0.2)); }).join();
    ASSERT_TRUE (pumpUntil ([&] { return knob->getValue() == 0.2; }));
    EXPECT_EQ (counter.calls, 1) << "control states do not notify";
    knob->removeListener (&counter);
}

TYPED_TEST (RotaryKnobs, ValuePostedToADeletedKnobIsDropped)
{
    auto knob = this->initialised ({});
    std::thread ([&knob] { knob->setValue (0.6, juce::sendNotificationSync); }).join();
    // The change is still waiting when the knob goes away. Handling it afterwards must not touch
    // the deleted knob, which a crash or a memory checker would reveal.
    knob.reset();
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
}

//==============================================================================
struct LookCase
{
    // withClasses and withDefault decide which parameters are written; defaultLook is the expected
    // answer once the value has been set.
    const char* name;
    bool withClasses;
    bool withDefault;
    double value;
    bool defaultLook;
};

std::ostream& operator<< (std::ostream& out, const LookCase& c) { return out << c.name; }

class DrawableKnobLook : public ::testing::TestWithParam<LookCase>
{
};

TEST_P (DrawableKnobLook, DefaultPositionLookOnlyWithClassesAndAtTheReturnValueExactly)
{
    std::vector<Param> params;
    if (GetParam().withClasses)
        params.push_back ({ "defaultPositionStyleClass", "home" });
    if (GetParam().withDefault)
        params.push_back ({ "defaultPosition", "0.5" });
    StylableDrawableRotarySliderComponent knob;
    const auto element = knobElement ("slider-rotary-drawable", params);
    knob.initialiseFromElement (LayoutComponentStyle(), {}, nullptr, nullptr, element.get());

    // The look is worked out again on each change of value, so it has to be left as well as
    // entered. The step to 0.9 holds for all cases, as none has its return value there.
    knob.setValue (GetParam().value, juce::dontSendNotification);
    EXPECT_EQ (knob.showsDefaultPositionLook(), GetParam().defaultLook);
    knob.setValue (0.9, juce::dontSendNotification);
    EXPECT_FALSE (knob.showsDefaultPositionLook()) << "leaving the return value leaves the look";
}

// 0.501 is one interval step of 0.001 away from the return value, the nearest other value the knob
// can take, and already loses the look.
INSTANTIATE_TEST_SUITE_P (Cases, DrawableKnobLook,
                          ::testing::Values (LookCase { "AtTheReturnValue", true, true, 0.5, true },
                                             LookCase { "NextToTheReturnValue", true, true, 0.501, false },
                                             LookCase { "WithoutClasses", false, true, 0.5, false },
                                             LookCase { "WithoutReturnValue", true, false, 0.5, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (DrawableKnobParameters, PopoverTimeoutIsReadAndNoPopoverWithoutItsElement)
{
    StylableDrawableRotarySliderComponent knob;
    // Read before initialising to fix the starting timeout; the parameter then replaces it.
    EXPECT_EQ (knob.getPopoverHideTimeout(), 500);
    const auto element = knobElement ("slider-rotary-drawable", { { "popoverHideTimeout", "1200" } });
    element->createNewChildElement ("popover"); // no children: no popover
    knob.initialiseFromElement (LayoutComponentStyle(), {}, nullptr, nullptr, element.get());
    EXPECT_EQ (knob.getPopoverHideTimeout(), 1200);
    EXPECT_EQ (knob.getPopover(), nullptr);
    // Setting a value must also work while getPopover() is null.
    knob.setValue (0.3, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3);
}

//==============================================================================
/** A 20 x 20 drawable knob whose knob image is red above its middle and blue below. */
class DrawableKnob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::Image halves (juce::Image::ARGB, 20, 20, true);
        {
            // The inner scope ends the Graphics before the image goes to the skin, so the drawing
            // is finished by then.
            juce::Graphics g (halves);
            g.setColour (top);
            g.fillRect (0, 0, 20, 10);
            g.setColour (bottom);
            g.fillRect (0, 10, 20, 10);
        }
        skin.addImage ("halves", halves);
        skin.addImage ("ring", solidImage (20, 20, juce::Colours::black));
        style = wholeTurnStyle();
        knob.setSize (20, 20);
    }

    void initialise() { knob.initialiseFromElement (style, {}, &skin, nullptr, nullptr); }

    const juce::Colour top { 0xffff0000 }, bottom { 0xff0000ff }, arc { 0xff00a000 };
    FakeSkin skin;
    LayoutComponentStyle style;
    StylableDrawableRotarySliderComponent knob;
};

TEST_F (DrawableKnob, KnobTurnsWithTheValue)
{
    style.buttonNormal.setValue ("halves");
    initialise();
    // At value 0 the angle is 0, so the image appears as drawn, red on top.
    EXPECT_EQ (paintToImage (knob).getPixelAt (10, 3), top);
    // 0.5 of the whole turn is an angle of pi. Reading one pixel near the top and one near the
    // bottom shows that the image was turned about its middle and not just replaced.
    knob.setValue (0.5, juce::dontSendNotification);
    const auto turned = paintToImage (knob);
    EXPECT_EQ (turned.getPixelAt (10, 3), bottom) << "half a turn puts the bottom on top";
    EXPECT_EQ (turned.getPixelAt (10, 16), top);
}

TEST_F (DrawableKnob, ArcShowsThroughTheMaskFromTheOriginToTheValue)
{
    style.color.setValue (arc);
    // "ring" is solid black, and the arc shows through all of it: an opaque mask lets this knob's
    // arc appear.
    style.buttonMask.setValue ("ring");
    initialise();
    knob.setValue (0.25, juce::dontSendNotification);
    const auto image = paintToImage (knob);
    EXPECT_EQ (image.getPixelAt (15, 4), arc);
    // The value 0.25 ends the arc at three o'clock. Unlike the image knob, nothing marks the rest
    // of the range, so these pixels stay transparent.
    EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (4, 15).getAlpha(), 0);
}

TEST_F (DrawableKnob, ArcNeedsAMask)
{
    style.color.setValue (arc);
    initialise();
    knob.setValue (0.25, juce::dontSendNotification);
    EXPECT_EQ (paintToImage (knob).getPixelAt (15, 4).getAlpha(), 0);
}

TEST_F (DrawableKnob, GhostDrawsABrighterArcAndTheKnobAtTheGhostValue)
{
    style.color.setValue (arc);
    style.buttonMask.setValue ("ring");
    initialise();
    knob.setValue (0.25, juce::dontSendNotification);
    // The ghost's arc runs from the origin to 0.75, or nine o'clock, and so covers the value's own
    // arc up to 0.25. Pixel (15, 4) lies in both and must show the brighter colour, while (4, 4)
    // lies past the ghost.
    knob.setGhostValue (0.75);
    const auto image = paintToImage (knob);
    EXPECT_EQ (image.getPixelAt (15, 4), arc.brighter (0.6f)) << "the ghost's arc, origin to three quarters";
    EXPECT_EQ (image.getPixelAt (4, 15), arc.brighter (0.6f));
    EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
}

TEST_F (DrawableKnob, RestyleReplacesColourAndAngles)
{
    initialise();
    // Sets a colour and an end angle and nothing else, so the start angle of 0 from the first
    // style has to remain. Falling back to the knob's initial angles would give 1.2 pi.
    auto restyled = LayoutComponentStyle();
    restyled.color.setValue (arc);
    restyled.buttonAngleEnd.setValue (1.0f);
    knob.applyStyle (restyled, &skin, true);
    EXPECT_EQ (knob.getArcColour(), arc);
    EXPECT_FLOAT_EQ (knob.getEndAngle(), 3.1415927f);
    EXPECT_FLOAT_EQ (knob.getStartAngle(), 0.0f) << "an angle the style does not set stays";
}
//==============================================================================
using stage_page_test::PageHarness;
using stage_page_test::SkinOnTheFly;

// Builds a page with one drawable knob and puts the given markup inside it. The class inner sets
// the size that popover contents are checked for, while home and lit each set a different
// property, so a test can tell which of them took effect.
juce::String knobPage (const juce::String& knobContent)
{
    return R"(<application><head><style><box width="200" height="100"/><knob width="40" height="40"/>)"
           R"(<inner width="80" height="30"/><home color="FF00FF00"/><lit button-angle-end="1"/></style></head>)"
           R"(<body class="box"><slider-rotary-drawable id="knob" class="knob">)"
           + knobContent + "</slider-rotary-drawable></body></application>";
}

// Gives null when the component was not found as well as when its content is some other widget, so
// callers need a single ASSERT_NE.
StylableDrawableRotarySliderComponent* knobOf (sorvane::LayoutComponent* component)
{
    return component != nullptr ? dynamic_cast<StylableDrawableRotarySliderComponent*> (component->getContent()) : nullptr;
}

struct PopoverCase
{
    // shownId is the element that must end up in the popover; goneId, when set, is one that must
    // not exist after loading.
    const char* name;
    juce::String content;
    juce::String shownId, goneId;
};

std::ostream& operator<< (std::ostream& out, const PopoverCase& c) { return out << c.name; }

class DrawableKnobPopoverContent : public ::testing::TestWithParam<PopoverCase>
{
};

TEST_P (DrawableKnobPopoverContent, IsTheFirstChildLaidOutWhileThePageLoadsAndNoOtherIsKept)
{
    // Loads the page for real, as popover contents are created and laid out from the knob's child
    // elements. The size of 80 x 30 comes from the class inner, which shows that the content went
    // through the styles.
    const auto& c = GetParam();
    PageHarness harness;
    SkinOnTheFly skin ({ { "application.xml", knobPage (c.content) } });
    auto source = PageHarness::openSkin (skin.folder.folder);
    ASSERT_EQ (harness.load (*source), 0);

    auto* knob = knobOf (harness.find ("knob"));
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (knob->getPopover(), nullptr);
    auto* content = harness.find (c.shownId);
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (knob->getPopover()->getContent(), content);
    EXPECT_EQ (content->getWidth(), 80);
    EXPECT_EQ (content->getHeight(), 30);
    if (c.goneId.isNotEmpty())
    {
        EXPECT_EQ (harness.find (c.goneId), nullptr);
    }

    // Taken just before the removal, so the comparison sees this one knob go.
    const auto liveKnobs = StylableDrawableRotarySliderComponent::getLiveCount();
    // Removing the knob leaves both knob and content dangling. The SafePointer becomes null when
    // its component is deleted and is the one that may still be asked.
    const juce::Component::SafePointer<juce::Component> shown (content);
    harness.manager().removeComponent ("knob", 0);
    EXPECT_EQ (StylableDrawableRotarySliderComponent::getLiveCount(), liveKnobs - 1);
    EXPECT_EQ (shown.getComponent(), nullptr) << "the knob deletes its content";
}

// With two children the first is used and the second is not kept. An empty popover element does
// not count, so the next one that has a child supplies the content.
INSTANTIATE_TEST_SUITE_P (
    Cases, DrawableKnobPopoverContent,
    ::testing::Values (PopoverCase { "OneChild", R"(<popover><block id="inner" class="inner"/></popover>)", "inner", {} },
                       PopoverCase { "TwoChildren",
                                     R"(<popover><block id="first" class="inner"/><block id="second"/></popover>)",
                                     "first", "second" },
                       PopoverCase { "EmptyPopoverFirst",
                                     R"(<popover/><popover><block id="late" class="inner"/></popover>)", "late", {} }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DrawableKnobParameters, DefaultPositionClassesAddUpOverSeveralParams)
{
    // The classes have to be looked up among the page's styles, so a bare knob would not do here.
    PageHarness harness;
    SkinOnTheFly skin ({ { "application.xml",
                           knobPage (R"(<param name="defaultPosition" value="0.5"/>)"
                                     R"(<param name="defaultPositionStyleClass" value="home"/>)"
                                     R"(<param name="defaultPositionStyleClass" value="lit"/>)") } });
    auto source = PageHarness::openSkin (skin.folder.folder);
    ASSERT_EQ (harness.load (*source), 0);
    auto* knob = knobOf (harness.find ("knob"));
    ASSERT_NE (knob, nullptr);

    // 0.5 matches the defaultPosition parameter, which switches the look on. The green must come
    // from home and the end angle of 1 * pi from lit, so a second parameter that replaced the
    // first would lose the colour.
    knob->setValue (0.5, juce::dontSendNotification);
    ASSERT_TRUE (knob->showsDefaultPositionLook());
    EXPECT_EQ (knob->getArcColour(), juce::Colour (0xff00ff00)) << "from the first list";
    EXPECT_FLOAT_EQ (knob->getEndAngle(), 3.1415927f) << "from the second list";
}

TEST (RotaryKnobLifetime, EachKnobClassCountsItsLiveInstances)
{
    // Counts are compared with a starting figure, so knobs alive elsewhere do not upset the test.
    const auto images = StylableImageRotarySliderComponent::getLiveCount();
    const auto drawables = StylableDrawableRotarySliderComponent::getLiveCount();
    {
        StylableImageRotarySliderComponent image;
        StylableDrawableRotarySliderComponent first, second;
        // One image knob and two drawable knobs make the increases differ, so a counter shared by
        // both classes would be noticed.
        EXPECT_EQ (StylableImageRotarySliderComponent::getLiveCount(), images + 1);
        EXPECT_EQ (StylableDrawableRotarySliderComponent::getLiveCount(), drawables + 2);
    }
    EXPECT_EQ (StylableImageRotarySliderComponent::getLiveCount(), images);
    EXPECT_EQ (StylableDrawableRotarySliderComponent::getLiveCount(), drawables);
}
} // namespace rotary_slider_test
