/*
 * Checks how a progress widget reads its settings, turns values and time into pixels, and asks for
 * repaints. Typically a test builds an XML element of params, passes it with a style to the
 * widget, sets a size, sends control values, then paints into a transparent image and probes
 * pixels. A fixture puts the widget and the shared timer on a manual clock, so phases, spinner
 * steps and peak fades come out at exact times. Repaints are counted through a cached image set on
 * the widget, and the batched ones arrive once the message loop is pumped.
 */
#include "foundation/core/TimerSource.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/MutualisedTimer.h"
#include "skin/widgets/StylableProgressComponent.h"
#include "skin/widgets/TimedRepainter.h"
#include "testing/MessagePump.h"
#include "RepaintCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace stylable_progress_component_test
{
using control::ControlAddress;
using control::ControlValue;
using quelbrane_testing::pumpUntil;
using skin_widgets_test::RepaintCount;
using sorvane::LayoutComponentStyle;
using sorvane::MutualisedTimer;
using sorvane::StylableProgressComponent;
using Phasor = StylableProgressComponent::Phasor;

// The channels of these opaque colours are all 0 or 255, so the tolerance of looksLike cannot take
// one for another.
const auto red = juce::Colours::red;
const auto lime = juce::Colours::lime;
const auto blue = juce::Colours::blue;
const auto yellow = juce::Colours::yellow;
const auto magenta = juce::Colours::magenta;
const auto cyan = juce::Colours::cyan;
const auto clear = juce::Colours::transparentBlack;

/** A "progress" element with the given parameters (name, value pairs). */
std::unique_ptr<juce::XmlElement> progressElement (std::initializer_list<std::pair<const char*, juce::String>> params)
{
    auto element = std::make_unique<juce::XmlElement> ("progress");
    for (const auto& [name, value] : params)
    {
        // Children are appended and owned by the element, so the params stand in the order of the
        // list. That order matters where a name is given twice.
        auto* param = element->createNewChildElement ("param");
        param->setAttribute ("name", name);
        param->setAttribute ("value", value);
    }
    return element;
}

/** One colour for each of the widget's looks. */
LayoutComponentStyle colouredStyle()
{
    // The pie, the meters, the wave and the spinner draw in color. A line's track takes colorOver
    // while active and colorDisabled while inactive, and its done part takes colorActiveOver or
    // colorActiveDisabled in the same way. The clock uses these four for its segments and
    // colorActive for its hand.
    LayoutComponentStyle style;
    style.color.setValue (red);
    style.colorOver.setValue (lime);
    style.colorDisabled.setValue (blue);
    style.colorActive.setValue (yellow);
    style.colorActiveOver.setValue (magenta);
    style.colorActiveDisabled.setValue (cyan);
    return style;
}

// Paints without a window: the widget needs a size but need not be on screen. The image starts
// fully transparent, so an alpha of 0 in a probe means that nothing was drawn there.
juce::Image paintToImage (StylableProgressComponent& progress)
{
    juce::Image image (juce::Image::ARGB, progress.getWidth(), progress.getHeight(), true);
    juce::Graphics g (image);
    progress.paintEntireComponent (g, false);
    return image;
}

/** Equal within the rounding of anti-aliased edges and premultiplied pixels. */
::testing::AssertionResult looksLike (juce::Colour actual, juce::Colour expected)
{
    // The limit is 3 of 255 steps in each channel, alpha included: an alpha of 252 passes for an
    // opaque colour, 251 does not.
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 3; };
    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString() << " is not " << expected.toString();
}

/** Runs of lit pixels along one row: the bars a row crosses. */
int countRuns (const juce::Image& image, int y)
{
    // Alphas of 0, 9, 9, 0, 5 give two runs. Bars that touch count as one, so the count is right
    // only when a gap parts them.
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto lit = image.getPixelAt (x, y).getAlpha() > 0;
        // A run is counted at its first lit pixel. inRun still tells of the pixel to the left
        // here, so it must be updated after this line.
        runs += lit && ! inRun ? 1 : 0;
        inRun = lit;
    }
    return runs;
}

/** Lit rows of one column. */
int litHeight (const juce::Image& image, int x)
{
    // Counts lit rows wherever they are: a gap inside the column lowers the result but is not
    // reported, and the position of the bar is left to separate probes.
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        rows += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return rows;
}

/** Widgets and the shared timer run on a manual clock, made afresh for each test. */
class ManualTime : public ::testing::Test
{
protected:
    // Base and member objects are built before this body runs, so the manual source is in place
    // when a new shared timer is next made. Dropping the timer here keeps a test from inheriting
    // one that ran on an earlier source.
    ManualTime() { MutualisedTimer::deleteInstance(); }
    // The body runs ahead of the members' destructors: the shared timer goes first, then the
    // scope, then the source they both rely on.
    ~ManualTime() override { MutualisedTimer::deleteInstance(); }

    // Time stands still until a test advances it, so two paints in a row show the same phase.
    core::ManualTimerSource source { 12000.0 };
    // Declared after the source, so that it is destroyed before the source it refers to.
    core::ScopedTimerSource scope { source };
};

//==============================================================================
struct StyleTextCase
{
    const char* text;
    // Names that are not known expect 0, the same number as the empty text.
    int style;
};

// GoogleTest prints the parameter through this when a case fails. The quotes make the trailing
// blank of "Pie " visible.
std::ostream& operator<< (std::ostream& out, const StyleTextCase& c) { return out << '"' << c.text << '"'; }

class ProgressStyleText : public ::testing::TestWithParam<StyleTextCase>
{
};

// The text goes through the static lookup and then through setParameter, so both ways must agree.
// A new widget already has style 0, which means the second check tells most for the names with
// another number.
TEST_P (ProgressStyleText, SelectsTheStyleByExactName)
{
    EXPECT_EQ (StylableProgressComponent::styleFromText (GetParam().text), GetParam().style);

    StylableProgressComponent progress;
    progress.setParameter ("style", GetParam().text);
    EXPECT_EQ (progress.getStyle(), GetParam().style);
}

// The last three cases fix the matching as exact: a different case, a trailing blank and an
// unknown word all fall back to 0 instead of a near match.
INSTANTIATE_TEST_SUITE_P (
    Names, ProgressStyleText,
    ::testing::Values (StyleTextCase { "", 0 }, StyleTextCase { "WaveBar", 1 }, StyleTextCase { "Sinusoid", 2 },
                       StyleTextCase { "Circle", 3 }, StyleTextCase { "Pie", 4 }, StyleTextCase { "SquarePie", 5 },
                       StyleTextCase { "VumeterH", 6 }, StyleTextCase { "VumeterV", 7 }, StyleTextCase { "Clock", 8 },
                       StyleTextCase { "ClockWithActiveFirstBeat", 9 }, StyleTextCase { "ClockWithInactiveHandStyle", 10 },
                       StyleTextCase { "ClockWithoutHand", 11 }, StyleTextCase { "Line", 12 },
                       StyleTextCase { "TerminatedLine", 13 }, StyleTextCase { "TerminatedArrow", 14 },
                       StyleTextCase { "wavebar", 0 }, StyleTextCase { "Pie ", 0 }, StyleTextCase { "Spinner", 0 }));

//==============================================================================
struct Probe
{
    // Pixel coordinates from the widget's top left corner.
    int x, y;
    // Compared with a small tolerance; clear means that the style left the pixel untouched.
    juce::Colour expected;
};

struct DrawCase
{
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    const char* style;
    int width, height;
    double value;
    // Sent as a logic value. It changes the colours, and in two of the clock styles the hand as
    // well, while the value sets the progress.
    bool active;
    // The number of segments for the clocks. A new widget has -1, which, like 0, gives a clock
    // without segments.
    int barCount;
    std::vector<Probe> probes;
};

std::ostream& operator<< (std::ostream& out, const DrawCase& c) { return out << c.name; }

// The fixture is already a GoogleTest class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class ProgressDrawing : public ManualTime, public ::testing::WithParamInterface<DrawCase>
{
};

TEST_P (ProgressDrawing, PaintsTheStyleInItsColours)
{
    const auto& c = GetParam();
    const auto element = progressElement ({ { "style", c.style } });
    StylableProgressComponent progress;
    progress.initialiseFromElement (colouredStyle(), {}, nullptr, nullptr, element.get());
    progress.setSize (c.width, c.height);
    // Set after the size: a new count rebuilds the clock paths on its own.
    progress.setBarCount (c.barCount);
    // The two values are kept apart by their type: the logic one sets the active state and the
    // normal one the progress, so neither undoes the other.
    progress.setControlState ({}, ControlValue::logic (c.active));
    progress.setControlState ({}, ControlValue::normal (c.value));

    const auto image = paintToImage (progress);

    for (const auto& probe : c.probes)
        EXPECT_TRUE (looksLike (image.getPixelAt (probe.x, probe.y), probe.expected)) << "at " << probe.x << ", " << probe.y;
}

// Angles run clockwise from twelve. A value of 0.25 therefore fills the upper right quarter, and
// the pie in 60 x 40 uses the middle 40 pixels, x 10 to 49. On a clock of four segments 0.3 x 4 =
// 1.2 picks the second segment, the lower right one around 32, 32, and the hand stands at 0.3 x
// 360 = 108 degrees, just below three o'clock, where 27, 22 lies. With 0.1 the first segment, the
// upper right one, is picked instead.
INSTANTIATE_TEST_SUITE_P (
    Styles, ProgressDrawing,
    ::testing::Values (
        // A 40 x 40 square: centre 20, 20, radius 20.
        DrawCase { "CircleArcRunsClockwiseFromTwelve", "Circle", 40, 40, 0.25, false, -1,
                   { { 33, 6, red }, { 33, 33, clear }, { 6, 6, clear }, { 20, 20, clear } } },
        DrawCase { "PieFillsItsShareOfTheCentredSquare", "Pie", 60, 40, 0.25, false, -1,
                   { { 38, 12, red }, { 22, 28, clear }, { 59, 0, clear }, { 5, 20, clear } } },
        DrawCase { "SquarePieReachesTheCorners", "SquarePie", 40, 40, 0.25, false, -1,
                   { { 39, 0, red }, { 28, 12, red }, { 12, 28, clear }, { 0, 0, clear }, { 39, 39, clear } } },
        DrawCase { "VerticalMeterFillsFromTheBottom", "VumeterV", 40, 40, 0.5, false, -1,
                   { { 20, 35, red }, { 20, 21, red }, { 20, 19, clear }, { 20, 5, clear } } },
        DrawCase { "HorizontalMeterFillsFromTheLeft", "VumeterH", 40, 40, 0.5, false, -1,
                   { { 5, 20, red }, { 18, 20, red }, { 20, 20, clear }, { 35, 20, clear } } },
        DrawCase { "ClockHighlightsTheSegmentOfTheValueAndTurnsTheHand", "Clock", 40, 40, 0.3, false, 4,
                   { { 32, 32, cyan }, { 7, 7, blue }, { 7, 32, blue }, { 27, 22, yellow }, { 20, 20, yellow }, { 12, 18, clear } } },
        DrawCase { "ActiveClockUsesTheOverColours", "Clock", 40, 40, 0.3, true, 4,
                   { { 32, 32, magenta }, { 7, 7, lime }, { 20, 20, yellow } } },
        DrawCase { "ClockWithoutHandDrawsTheSegmentsOnly", "ClockWithoutHand", 40, 40, 0.3, false, 4,
                   { { 32, 32, blue }, { 7, 7, blue }, { 27, 22, clear }, { 20, 20, clear } } },
        DrawCase { "InactiveHandStyleHandTakesTheColourWhileInactive", "ClockWithInactiveHandStyle", 40, 40, 0.3, false, 4,
                   { { 20, 20, red }, { 32, 32, cyan } } },
        DrawCase { "InactiveHandStyleHandIsActiveWhileActive", "ClockWithInactiveHandStyle", 40, 40, 0.3, true, 4,
                   { { 20, 20, yellow } } },
        DrawCase { "ActiveFirstBeatHandIsActiveInTheFirstSegment", "ClockWithActiveFirstBeat", 40, 40, 0.1, false, 4,
                   { { 20, 20, yellow }, { 32, 7, cyan } } },
        DrawCase { "ActiveFirstBeatHandTakesTheColourPastIt", "ClockWithActiveFirstBeat", 40, 40, 0.3, false, 4,
                   { { 20, 20, red } } },
        DrawCase { "ClockWithoutSegmentsStillTurnsItsHand", "Clock", 40, 40, 0.3, false, 0,
                   { { 20, 20, yellow }, { 27, 22, yellow }, { 32, 32, clear }, { 7, 7, clear } } },
        DrawCase { "ActiveFirstBeatHandWithoutSegmentsNeverPassesTheFirst", "ClockWithActiveFirstBeat", 40, 40, 0.6, false, -1,
                   { { 20, 20, yellow }, { 32, 32, clear } } },
        DrawCase { "ClockWithoutHandOrSegmentsDrawsNothing", "ClockWithoutHand", 40, 40, 0.3, false, 0,
                   { { 20, 20, clear }, { 27, 22, clear } } },
        // 100 x 50: thickness 4, track from x 5 over 90 pixels, rows 23 to 26; half done is 45 pixels.
        DrawCase { "LineShowsTheProgressOverTheTrack", "Line", 100, 50, 0.5, false, -1,
                   { { 20, 24, cyan }, { 49, 24, cyan }, { 50, 24, blue }, { 70, 24, blue }, { 2, 24, clear },
                     { 97, 24, clear }, { 85, 21, clear }, { 20, 22, clear } } },
        DrawCase { "ActiveLineUsesTheOverColours", "Line", 100, 50, 0.5, true, -1,
                   { { 20, 24, magenta }, { 70, 24, lime } } },
        DrawCase { "TerminatedLineAddsEndBars", "TerminatedLine", 100, 50, 0.5, false, -1,
                   { { 20, 24, cyan }, { 70, 24, blue }, { 1, 20, blue }, { 98, 29, blue }, { 1, 33, clear }, { 85, 21, clear } } },
        DrawCase { "TerminatedArrowHasAHeadAndEndBars", "TerminatedArrow", 100, 50, 0.5, false, -1,
                   { { 20, 24, cyan }, { 70, 24, blue }, { 85, 21, blue }, { 1, 20, blue }, { 60, 21, clear } } },
        DrawCase { "LineAtZeroShowsTheTrackOnly", "Line", 100, 50, 0.0, false, -1,
                   { { 6, 24, blue }, { 70, 24, blue } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ManualTime, HiddenProgressPaintsItsBackgroundButNotItsStyle)
{
    auto style = colouredStyle();
    style.backgroundColor.setValue (juce::Colours::white);
    // Giving stringControlValue is what makes String values decide whether the style is drawn.
    const auto element = progressElement ({ { "style", "Pie" }, { "stringControlValue", "on" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement (style, {}, nullptr, nullptr, element.get());
    progress.setSize (40, 40);
    progress.setControlState ({}, ControlValue::normal (1.0));
    // Makes sure that the full pie covers the probed pixel first; otherwise the white found below
    // would prove nothing.
    ASSERT_EQ (paintToImage (progress).getPixelAt (20, 10), red);

    // The text differs from "on", so the style is hidden. The value of 1.0 is kept, and the
    // background is still painted.
    progress.setControlState ({}, ControlValue::string ("off"));

    EXPECT_EQ (paintToImage (progress).getPixelAt (20, 10), juce::Colours::white);
}

TEST_F (ManualTime, StyleIsDrawnOverTheBackgroundAndUnderTheBorder)
{
    auto style = colouredStyle();
    style.backgroundColor.setValue (juce::Colours::white);
    style.borderColor.setValue (lime);
    style.borderType.setValue (0);
    // Two pixels on each side, so rows and columns 0, 1, 38 and 39 belong to the border.
    for (auto* side : { &style.borderTop, &style.borderBottom, &style.borderLeft, &style.borderRight })
        side->setValue (2);
    const auto element = progressElement ({ { "style", "Pie" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement (style, {}, nullptr, nullptr, element.get());
    progress.setSize (40, 40);
    // A full pie of radius 20 touches the widget's edges at mid height, which puts it under the
    // border at 0, 20. The corner pixel 4, 4 is about 22 pixels from the centre, outside the pie
    // but inside the border.
    progress.setControlState ({}, ControlValue::normal (1.0));

    const auto image = paintToImage (progress);

    EXPECT_EQ (image.getPixelAt (20, 20), red);
    EXPECT_EQ (image.getPixelAt (4, 4), juce::Colours::white) << "outside the pie";
    EXPECT_TRUE (looksLike (image.getPixelAt (0, 20), lime)) << "the border covers the pie's edge";
    EXPECT_TRUE (looksLike (image.getPixelAt (39, 39), lime));
}

//==============================================================================
struct SpinnerCase
{
    // Time between the widget's creation and the paint.
    double elapsedMs;
    float share, share11;  // of the spokes at three o'clock and one turn-twelfth before it
};

std::ostream& operator<< (std::ostream& out, const SpinnerCase& c) { return out << c.elapsedMs << " ms"; }

class ProgressSpinner : public ManualTime, public ::testing::WithParamInterface<SpinnerCase>
{
};

// Style 0 without a value draws the spinner. It follows the clock at the moment it is painted and
// does not mark itself for the shared timer, so something else has to cause its repaints.
TEST_P (ProgressSpinner, NewWidgetSpinsWithTheTimeOfItsPaintAndNeverAsksForRepaints)
{
    // The clock starts at 12000 ms: the spinner's step (tenths of a second, modulo 12) is 0 there.
    StylableProgressComponent progress;
    // Without an element no param is read, and the widget keeps its default style.
    progress.initialiseFromElement (colouredStyle(), {}, nullptr, nullptr, nullptr);
    progress.setSize (100, 100);
    // JUCE drops repaints of a component whose visible flag is off, so without this the count
    // would stay at 0 for the wrong reason.
    progress.setVisible (true);
    int repaints = 0;
    progress.setCachedComponentImage (new RepaintCount (repaints));
    repaints = 0;
    // A negative value stands for no value, the condition for showing activity instead of
    // progress.
    ASSERT_LT (progress.getValue(), 0.0);

    source.advance (GetParam().elapsedMs);

    EXPECT_EQ (repaints, 0);
    EXPECT_FALSE (progress.isAnimating());
    EXPECT_FALSE (progress.isTickedBySharedTimer());
    // The spoke at three o'clock: 0.7 d right of the centre, d = 40.
    const auto spoke = paintToImage (progress).getPixelAt (78, 50);
    // The share is carried by the alpha, so it is set aside to compare the hue. At 1/12 few levels
    // are left in a premultiplied pixel, hence the tolerance.
    EXPECT_TRUE (looksLike (spoke.withAlpha (1.0f), red));
    EXPECT_NEAR (spoke.getFloatAlpha(), GetParam().share, 0.01f);
    // Spoke 11 is turned 330 degrees clockwise: 30 degrees above three o'clock.
    EXPECT_NEAR (paintToImage (progress).getPixelAt (74, 36).getFloatAlpha(), GetParam().share11, 0.01f);
    EXPECT_EQ (paintToImage (progress).getPixelAt (50, 50).getAlpha(), 0) << "the spinner's hub is empty";
}

// At 650 ms the clock reads 12650, or 126 whole tenths, and 126 modulo 12 is step 6. The spoke at
// three o'clock is full at step 1 and loses a twelfth per step: 7/12 at step 6 and 1/12 at step 0,
// where it is about to be lit again. Spoke 11 runs one step ahead, with 6/12 at step 6. 99 ms is
// still step 0, and 1200 ms is a whole turn.
INSTANTIATE_TEST_SUITE_P (Steps, ProgressSpinner,
                          ::testing::Values (SpinnerCase { 0.0, 1.0f / 12.0f, 1.0f }, SpinnerCase { 99.0, 1.0f / 12.0f, 1.0f },
                                             SpinnerCase { 100.0, 1.0f, 11.0f / 12.0f },
                                             SpinnerCase { 650.0, 7.0f / 12.0f, 6.0f / 12.0f },
                                             SpinnerCase { 1200.0, 1.0f / 12.0f, 1.0f }));

//==============================================================================
struct BarCountCase
{
    const char* name;
    // expectedBars is the number of lit runs in the middle row, which may differ from the count
    // asked for.
    int barCount, width, expectedBars;
};

std::ostream& operator<< (std::ostream& out, const BarCountCase& c) { return out << c.name; }

class ProgressWaveBars : public ManualTime, public ::testing::WithParamInterface<BarCountCase>
{
};

// The row is crossed at mid height, and the bars are told apart by the gaps between them.
TEST_P (ProgressWaveBars, DrawsItsCountOfBars)
{
    const auto& c = GetParam();
    // Bars at least the full height, whatever their phase, so that every bar shows.
    const auto element = progressElement ({ { "style", "WaveBar" }, { "barCount", juce::String (c.barCount) },
                                            { "minBarHeight", "20" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement (colouredStyle(), {}, nullptr, nullptr, element.get());
    // The height equals the minBarHeight of 20 given above, so even a bar at level 0 reaches row
    // 10.
    progress.setSize (c.width, 20);

    EXPECT_EQ (countRuns (paintToImage (progress), 10), c.expectedBars);
}

// Without a count 60 pixels give 60 / 6 = 10 bars. The limit is 128: one more is not cut back to
// 128 but becomes a single bar.
INSTANTIATE_TEST_SUITE_P (
    Counts, ProgressWaveBars,
    ::testing::Values (BarCountCase { "NoCountIsOneBarPerSixPixels", -1, 60, 10 },
                       BarCountCase { "CountAboveTheLimitIsOne", 129, 60, 1 },
                       BarCountCase { "CountAtTheLimitIsKept", 128, 300, 128 },
                       BarCountCase { "GivenCount", 4, 60, 4 },
                       BarCountCase { "TooNarrowForABarDrawsNothing", 0, 2, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ProgressBarCount, LargerThanTheLimitIsStoredAsOne)
{
    StylableProgressComponent progress;
    // The limit works upwards only. Zero and negative counts are stored as they are, so code that
    // reads the count must cope with them.
    for (const auto& [given, stored] : { std::pair { 128, 128 }, { 129, 1 }, { 100000, 1 }, { 0, 0 }, { -5, -5 } })
    {
        progress.setBarCount (given);
        EXPECT_EQ (progress.getBarCount(), stored) << given;
    }
}

// The level rises from 0 at phase 0 to 1 at phase 0.5 and falls back again, and a bar is lit over
// that share of the 40 pixels.
TEST_F (ManualTime, WaveBarHeightsFollowTheFirstPhasorShiftedPerBar)
{
    // Two bars 19 pixels wide, the second read 125 ms (a quarter period at 2 Hz) later.
    const auto element = progressElement ({ { "style", "WaveBar" }, { "barCount", "2" }, { "barTimeOffset", "125" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement (colouredStyle(), {}, nullptr, nullptr, element.get());
    progress.setSize (40, 40);

    auto image = paintToImage (progress);
    // The clock has not moved since the widget was made, so the first bar is read at phase 0;
    // minBarHeight is not given, and the bar vanishes.
    EXPECT_EQ (litHeight (image, 10), 0) << "phase 0: level 0";
    EXPECT_EQ (litHeight (image, 30), 20) << "phase 0.25: level 0.5";
    // The bar starts at row 10 and not at 9. With 20 lit rows it ends at row 29, so it is centred
    // in the height and does not stand on the bottom.
    EXPECT_EQ (image.getPixelAt (30, 10), red);
    EXPECT_EQ (image.getPixelAt (30, 9).getAlpha(), 0);

    // A quarter period on, the first bar has the phase that the second had before, and the second
    // moves to 0.5.
    source.advance (125.0);
    image = paintToImage (progress);
    EXPECT_EQ (litHeight (image, 10), 20);
    EXPECT_EQ (litHeight (image, 30), 40) << "phase 0.5: the peak of the wave";

    // Together 250 ms have passed: 0.5 from the time and 0.25 from the offset put the second bar
    // at 0.75, back at half height.
    source.advance (125.0);
    EXPECT_EQ (litHeight (paintToImage (progress), 30), 20) << "phase 0.75: falling again";
}

TEST_F (ManualTime, SinusoidMovesWithTimeOverTheBarPeriodInsideItsBand)
{
    // 100 x 50: wave top 8, span 35, length 92. With no cycles along the width the wave is
    // flat at 8 + 17.5 + 17.5 sin (t / period), t on a clock that starts at 0.
    core::ManualTimerSource atZero;
    // Takes the place of the fixture's source until the test ends. Both are declared before the
    // widget, so the widget is destroyed first.
    const core::ScopedTimerSource zeroScope (atZero);
    const auto element = progressElement ({ { "style", "Sinusoid" }, { "barPeriod", "100" }, { "barCount", "0" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement (colouredStyle(), {}, nullptr, nullptr, element.get());
    progress.setSize (100, 50);

    auto image = paintToImage (progress);
    // With sin 0 = 0 the wave sits at 8 + 17.5 = 25.5, which lands on row 25.
    EXPECT_EQ (image.getPixelAt (40, 25), red);
    EXPECT_EQ (image.getPixelAt (40, 38).getAlpha(), 0);

    // sin = 0.8: the wave sits at int (25.5 + 14) = 39, stroked two pixels thick.
    atZero.advance (100.0 * std::asin (0.8));
    image = paintToImage (progress);
    EXPECT_EQ (image.getPixelAt (40, 25).getAlpha(), 0);
    // A stroke two pixels thick around y = 39 covers rows 38 and 39.
    EXPECT_EQ (image.getPixelAt (40, 38), red);
    EXPECT_EQ (image.getPixelAt (40, 39), red);
    // The band runs from y 8 to 43, so these rows stay empty over the whole width even with the
    // thickness of the stroke.
    for (int x = 0; x < 100; ++x)
        for (int y : { 0, 5, 46, 49 })
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

//==============================================================================
struct PhasorCase
{
    const char* name;
    // An aggregate filled in place, so the formula is checked without a widget or a clock.
    Phasor phasor;
    double nowMs;
    // A phase is a share of a period, at least 0 and below 1.
    double expected;
};

std::ostream& operator<< (std::ostream& out, const PhasorCase& c) { return out << c.name; }

class ProgressPhasor : public ::testing::TestWithParam<PhasorCase>
{
};

// The time is passed in rather than read, so no fixture with a manual clock is needed.
TEST_P (ProgressPhasor, PhaseAtATime)
{
    EXPECT_NEAR (GetParam().phasor.getPhase (GetParam().nowMs), GetParam().expected, 1e-12);
}

// The phase is start phase + offset + elapsed time x frequency, wrapped to below 1. In
// WrapsAfterAPeriod 600 ms are 1.2 periods, and 0.5 + 1.2 = 1.7 gives 0.7. Before its start or at
// frequency 0 the phasor returns the bare phase, without the offset: 0.4 and not 0.65. A negative
// sum is not wrapped but held at 0: -0.5 + 0.2 = -0.3 gives 0.
INSTANTIATE_TEST_SUITE_P (
    Formula, ProgressPhasor,
    ::testing::Values (
        // Phasor { start, phase, offset, frequency }; at 2 Hz the period is 500 ms.
        PhasorCase { "AtStartIsThePhase", { 1000.0, 0.3, 0.0, 2.0 }, 1000.0, 0.3 },
        PhasorCase { "HalfAPeriodLater", { 1000.0, 0.0, 0.0, 2.0 }, 1250.0, 0.5 },
        PhasorCase { "WrapsAfterAPeriod", { 1000.0, 0.5, 0.0, 2.0 }, 1600.0, 0.7 },
        PhasorCase { "OffsetAddsToThePhase", { 1000.0, 0.5, 0.25, 2.0 }, 1000.0, 0.75 },
        PhasorCase { "BeforeItsStartIsThePhase", { 1000.0, 0.4, 0.25, 2.0 }, 999.0, 0.4 },
        PhasorCase { "StoppedIsThePhase", { 1000.0, 0.4, 0.25, 0.0 }, 5000.0, 0.4 },
        PhasorCase { "NegativeIsLimitedToZero", { 1000.0, -0.5, 0.0, 2.0 }, 1100.0, 0.0 },
        PhasorCase { "FasterFrequency", { 0.0, 0.0, 0.0, 10.0 }, 1025.0, 0.25 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ManualTime, BarPeriodRestartsBothPhasorsFromThePhaseReached)
{
    StylableProgressComponent progress;
    EXPECT_EQ (progress.getPhasor (0).frequency, StylableProgressComponent::initialFrequency);
    // The start is the clock's time when the widget was made, and the frozen clock allows an exact
    // comparison.
    EXPECT_EQ (progress.getPhasor (1).start, source.getMillisecondCounterHiRes());

    source.advance (100.0);  // a fifth of the 500 ms period
    // A period of 250 ms is 1000 / 250 = 4 cycles a second.
    progress.setBarPeriod (250.0);

    for (int i : { 0, 1 })
    {
        const auto& phasor = progress.getPhasor (i);
        EXPECT_EQ (phasor.frequency, 4.0);
        EXPECT_EQ (phasor.start, source.getMillisecondCounterHiRes());
        // 100 of 500 ms is 0.2. Keeping it as the new start phase lets the animation go on from
        // where it was; a restart from 0 would make it jump.
        EXPECT_NEAR (phasor.phase, 0.2, 1e-12);
        // 125 ms is half of the new period, so 0.2 + 0.5 = 0.7.
        EXPECT_NEAR (phasor.getPhase (source.getMillisecondCounterHiRes() + 125.0), 0.7, 1e-12);
    }
}

TEST_F (ManualTime, BarPeriodThatIsNotAPositiveNumberChangesNothing)
{
    StylableProgressComponent progress;
    progress.setParameter ("barPeriod", "0");
    // This default does not match the phasors' rate: 1000 / 0.1 would be 10000 a second, while
    // they run at initialFrequency until a usable period is set.
    EXPECT_EQ (progress.getBarPeriod(), 0.1);
    // Zero would divide by zero and infinity would give a frequency of 0, which stops the phasors.
    // Not-a-number fails every ordered comparison, so a plain test for zero or less would let it
    // through.
    for (const auto period : { 0.0, -20.0, std::numeric_limits<double>::infinity(), std::nan ("") })
    {
        progress.setBarPeriod (period);
        EXPECT_EQ (progress.getBarPeriod(), 0.1) << period;
        EXPECT_EQ (progress.getPhasor (1).frequency, StylableProgressComponent::initialFrequency) << period;
    }
}

TEST_F (ManualTime, ActivityFormsUseTheSecondPhasor)
{
    // No value: the pie shows the phase; at 2 Hz a quarter of a period is 125 ms.
    const auto element = progressElement ({ { "style", "Pie" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement (colouredStyle(), {}, nullptr, nullptr, element.get());
    progress.setSize (40, 40);
    // At phase 0 the pie is still empty.
    EXPECT_EQ (paintToImage (progress).getPixelAt (28, 12).getAlpha(), 0);

    // 187.5 ms of a 500 ms period is phase 0.375, a pie of 135 degrees. The probes below lie at
    // about 45, 100 and 170 degrees clockwise from twelve, so the first two are lit and the last
    // is not.
    source.advance (125.0 + 62.5);

    const auto image = paintToImage (progress);
    EXPECT_EQ (image.getPixelAt (28, 12), red);
    EXPECT_EQ (image.getPixelAt (32, 22), red);
    EXPECT_EQ (image.getPixelAt (22, 32).getAlpha(), 0);
}

//==============================================================================
/** A vertical level meter 40 pixels tall: a level of 0.75 fills rows 10 to 39. */
class ProgressMeter : public ManualTime
{
protected:
    // Initialises the widget, so it is meant to be called once per test. The ranges are added in
    // the order given; an empty list leaves the meter in the style's plain color.
    void make (std::initializer_list<StylableProgressComponent::ColourRange> ranges)
    {
        const auto element = progressElement ({ { "style", "VumeterV" } });
        progress.initialiseFromElement (colouredStyle(), {}, nullptr, nullptr, element.get());
        for (const auto& range : ranges)
            progress.addColourRange (range);
        progress.setSize (10, 40);
    }

    // Paints afresh on each call, at the current time. To compare several pixels of one moment, a
    // test may keep one image instead.
    juce::Colour pixelAt (int y) { return paintToImage (progress).getPixelAt (5, y); }

    StylableProgressComponent progress;
};

TEST_F (ProgressMeter, PeakHoldsFadingForASecond)
{
    make ({});
    progress.setControlState ({}, ControlValue::normal (0.75));
    // The level fills 0.75 x 40 = 30 rows, 10 to 39, and the topmost of them shows the peak line
    // in a brighter shade.
    EXPECT_EQ (pixelAt (10), red.brighter (0.7f));
    EXPECT_EQ (progress.getPeakValue(), 0.75);

    source.advance (500.0);
    // The lower level leaves the peak of 0.75 standing, now 500 ms old.
    progress.setControlState ({}, ControlValue::normal (0.5));
    auto image = paintToImage (progress);
    const auto fading = image.getPixelAt (5, 10);
    const auto peak = red.brighter (0.7f);
    // The line fades evenly over a second: 1 - 500 / 1000 = 0.5.
    EXPECT_NEAR (fading.getFloatAlpha(), 0.5f, 0.01f);
    EXPECT_TRUE (looksLike (fading.withAlpha (1.0f), peak));
    EXPECT_EQ (image.getPixelAt (5, 20), red) << "the level's top is no peak";

    // 500 + 501 ms puts the age of the peak just past a second.
    source.advance (501.0);
    EXPECT_EQ (pixelAt (10).getAlpha(), 0) << "a peak older than a second is gone";
    // The standing level does not begin a peak of its own when the old one runs out, so its top
    // row keeps the plain color.
    EXPECT_EQ (pixelAt (20), red);
}

TEST_F (ProgressMeter, PeakLineTakesTheFadeAsItsAlphaWhateverTheMetersOwn)
{
    // The style needs a translucent color here, so the widget is set up by hand and make is not
    // used.
    const auto element = progressElement ({ { "style", "VumeterV" } });
    auto style = colouredStyle();
    const auto translucent = red.withAlpha (0.5f);
    style.color.setValue (translucent);
    progress.initialiseFromElement (style, {}, nullptr, nullptr, element.get());
    progress.setSize (10, 40);
    progress.setControlState ({}, ControlValue::normal (0.75));

    auto image = paintToImage (progress);
    EXPECT_TRUE (looksLike (image.getPixelAt (5, 20), translucent));
    // brighter keeps the alpha of 0.5, so the fade has to replace it; multiplying the two would
    // show a new peak at half strength.
    EXPECT_TRUE (looksLike (image.getPixelAt (5, 10), translucent.brighter (0.7f).withAlpha (1.0f))) << "a new peak is opaque";

    source.advance (250.0);
    progress.setControlState ({}, ControlValue::normal (0.5));
    image = paintToImage (progress);
    // 1 - 250 / 1000 = 0.75, again without the meter's own 0.5.
    EXPECT_NEAR (image.getPixelAt (5, 10).getFloatAlpha(), 0.75f, 0.01f);
}

TEST_F (ProgressMeter, ALevelRisingAgainRestartsThePeak)
{
    make ({});
    for (const auto level : { 0.75, 0.5, 0.6 })
    {
        progress.setControlState ({}, ControlValue::normal (level));
        // Each level is painted before the next one comes, as it would be on screen, and the image
        // is thrown away.
        paintToImage (progress);
    }
    // 0.6 is below the old peak of 0.75 but above the level before it, 0.5. A rise is what
    // restarts the peak, not a new maximum.
    EXPECT_EQ (progress.getPeakValue(), 0.6);
    // 0.6 x 40 = 24 rows, so the top one is row 16.
    EXPECT_EQ (pixelAt (16), red.brighter (0.7f));
    EXPECT_EQ (pixelAt (10).getAlpha(), 0);
}

TEST_F (ProgressMeter, RangesStackTheirSharesFromTheBottom)
{
    // At 0.75 the first range fills its 20 rows, 39 to 20, and the second the part up to the
    // level, rows 19 to 10. The third begins at 0.9, above the level, and draws nothing.
    make ({ { 0.0f, 0.5f, lime }, { 0.5f, 1.0f, blue }, { 0.9f, 1.0f, yellow } });
    progress.setControlState ({}, ControlValue::normal (0.75));

    EXPECT_EQ (pixelAt (39), lime);
    EXPECT_EQ (pixelAt (20), lime);
    EXPECT_EQ (pixelAt (19), blue);
    EXPECT_EQ (pixelAt (11), blue);
    EXPECT_EQ (pixelAt (10), blue.brighter (0.7f)) << "the peak takes the colour of its range";
    EXPECT_EQ (pixelAt (9).getAlpha(), 0);
}

TEST_F (ProgressMeter, PeakOutsideEveryRangeDrawsNoLine)
{
    make ({ { 0.0f, 0.5f, lime } });
    progress.setControlState ({}, ControlValue::normal (0.75));

    // The range ends at 0.5, so lime stops at row 20. Once a range is given, the plain color no
    // longer fills what the ranges leave out.
    EXPECT_EQ (pixelAt (20), lime);
    EXPECT_EQ (pixelAt (19).getAlpha(), 0) << "no range holds the rest of the level";
    EXPECT_EQ (pixelAt (10).getAlpha(), 0);
}

TEST_F (ProgressMeter, LevelOfZeroDrawsNothing)
{
    make ({ { 0.0f, 1.0f, lime } });
    progress.setControlState ({}, ControlValue::normal (0.0));

    const auto image = paintToImage (progress);
    for (int y = 0; y < image.getHeight(); ++y)
        EXPECT_EQ (image.getPixelAt (5, y).getAlpha(), 0) << y;
    // -1 means that there is no peak; a level of zero does not start one.
    EXPECT_EQ (progress.getPeakValue(), -1.0);
}

//==============================================================================
TEST_F (ManualTime, LogicValueSwitchesTheLookRepaintsAndAnimatesForOneTick)
{
    const auto element = progressElement ({ { "style", "Line" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement (colouredStyle(), {}, nullptr, nullptr, element.get());
    progress.setSize (100, 50);
    progress.setVisible (true);
    int repaints = 0;
    progress.setCachedComponentImage (new RepaintCount (repaints));
    repaints = 0;

    // True says that the widget handles values of this type, not that something changed.
    EXPECT_TRUE (progress.setControlState ({}, ControlValue::logic (true)));

    EXPECT_TRUE (progress.isActive());
    // In contrast to a normal value, a logic one repaints at once. It also marks the widget for
    // the next tick, here without any window, as the next two checks show.
    EXPECT_EQ (repaints, 1);
    EXPECT_TRUE (progress.isAnimating());
    EXPECT_TRUE (progress.isTickedBySharedTimer());
    EXPECT_EQ (paintToImage (progress).getPixelAt (70, 24), lime);

    source.advance (MutualisedTimer::interval);
    EXPECT_EQ (repaints, 1) << "the tick's repaint joins the next batch";
    // The second repaint is the one asked for by the tick, and it needs the message loop to
    // arrive.
    EXPECT_TRUE (pumpUntil ([&repaints] { return repaints == 2; }));
    EXPECT_FALSE (progress.isAnimating());
    EXPECT_FALSE (progress.isTickedBySharedTimer());

    source.advance (10 * MutualisedTimer::interval);
    // Gives the batches time to run, so that a repaint wrongly asked for would show up in the
    // count.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (4 * sorvane::TimedRepainter::batchPeriodMs);
    EXPECT_EQ (repaints, 2) << "idle, it is not ticked again";
}

TEST (ProgressValue, NormalTakesTheValueAndOtherTypesAreLeft)
{
    StylableProgressComponent progress;
    // The value of a widget that has not been given one; being negative, it selects the activity
    // forms.
    EXPECT_EQ (progress.getValue(), -2.0);

    EXPECT_TRUE (progress.setControlState ({}, ControlValue::normal (0.4)));
    EXPECT_EQ (progress.getValue(), 0.4);
    // The sum is about 1.7e-16 above 0.4, three steps of a double at this size. The assertion
    // below makes sure that the two really differ.
    const auto withinTolerance = 0.4 + 1.5e-16;
    ASSERT_NE (withinTolerance, 0.4);
    EXPECT_TRUE (progress.setControlState ({}, ControlValue::normal (withinTolerance)));
    EXPECT_EQ (progress.getValue(), 0.4);
    // The return value is still true: the type is accepted although the number is dropped.
    EXPECT_TRUE (progress.setControlState ({}, ControlValue::normal (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (progress.getValue(), 0.4) << "a value that is not a number is left";

    // The type decides, not the content: a real of 0.9 lies in the range and "0.9" could be read
    // as a number, yet both are refused. The String is refused here because no stringControlValue
    // is set.
    for (const auto& other : { ControlValue::integer (3), ControlValue::real (0.9), ControlValue::trigger(),
                               ControlValue::string ("0.9") })
        EXPECT_FALSE (progress.setControlState ({}, other));
    EXPECT_EQ (progress.getValue(), 0.4);
    EXPECT_TRUE (progress.isShown()) << "without a string to compare a String value is left";
}

TEST_F (ManualTime, StringShowsTheStyleOnlyWhileItEqualsTheConfiguredText)
{
    const auto element = progressElement ({ { "stringControlValue", "kick" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());
    // The style is shown until a first string arrives and fails to match.
    EXPECT_TRUE (progress.isShown());
    // The text holds no placeholder in double braces, so there is nothing for template arguments
    // to replace, and applying them reports no change.
    EXPECT_FALSE (progress.hasTemplateArguments());
    EXPECT_FALSE (progress.applyTemplateArguments ({}));

    // The match is exact. A different case and the empty string hide the style just like another
    // word, and a later match brings it back.
    for (const auto& [string, shown] : { std::pair { "snare", false }, { "kick", true }, { "Kick", false }, { "", false },
                                         { "kick", true } })
    {
        EXPECT_TRUE (progress.setControlState ({}, ControlValue::string (string)));
        EXPECT_EQ (progress.isShown(), shown) << string;
    }
}

TEST_F (ManualTime, TemplateArgumentChangeReevaluatesTheLastString)
{
    // The name between the double braces is what the widget reports and what an argument must be
    // called to replace it.
    const auto element = progressElement ({ { "stringControlValue", "{{pad}}" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());
    EXPECT_TRUE (progress.hasTemplateArguments());
    juce::StringArray names;
    progress.addTemplateArgumentNames (names);
    EXPECT_EQ (names, juce::StringArray ("pad"));

    progress.setControlState ({}, ControlValue::string ("Kick"));
    // The placeholder has no argument yet, so "Kick" does not match. The widget still remembers
    // the string for the step below.
    EXPECT_FALSE (progress.isShown());

    juce::StringPairArray arguments;
    arguments.set ("pad", "Kick");
    // No new string is sent: the remembered "Kick" is compared again with the text, which has now
    // become "Kick" too.
    EXPECT_TRUE (progress.applyTemplateArguments (arguments));
    EXPECT_TRUE (progress.isShown());
    EXPECT_TRUE (progress.isAnimating());
    EXPECT_FALSE (progress.applyTemplateArguments (arguments)) << "the same arguments change nothing";

    // The form for a single argument compares again in the same way, this time with "Snare", and
    // hides the style.
    EXPECT_TRUE (progress.applyTemplateArgument ("pad", "Snare"));
    EXPECT_FALSE (progress.isShown());
}

TEST_F (ManualTime, TemplateArgumentsBeforeAnyStringKeepTheStyleShown)
{
    const auto element = progressElement ({ { "stringControlValue", "{{pad}}" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    juce::StringPairArray arguments;
    arguments.set ("pad", "Kick");
    // The text changes, hence the true result, but there is no last string to compare with.
    // Treating that as an empty string would hide the style before any value came.
    EXPECT_TRUE (progress.applyTemplateArguments (arguments));

    EXPECT_TRUE (progress.isShown());
}

//==============================================================================
TEST_F (ManualTime, ElementParametersAreReadInDocumentOrder)
{
    // A later param replaces an earlier one of the same name, so VumeterH wins over Pie. The
    // second barPeriod cannot be read as a number and must leave the 125 before it.
    auto element = progressElement ({ { "style", "Pie" }, { "style", "VumeterH" }, { "isActive", "true" },
                                      { "barCount", "7" }, { "minBarHeight", "3" }, { "barTimeOffset", "20" },
                                      { "barPeriod", "125" }, { "barPeriod", "soon" } });
    auto* range = element->createNewChildElement ("param");
    range->setAttribute ("name", "color");
    range->setAttribute ("min", "0.25");
    range->setAttribute ("max", "0.5");
    range->setAttribute ("value", "ff00ff00");
    // A color param without bounds still adds a range, with both bounds at 0.
    auto* unbounded = element->createNewChildElement ("param");
    unbounded->setAttribute ("name", "color");
    // Six digits after a hash are read as an opaque colour, while the eight digits above carry
    // their alpha in front.
    unbounded->setAttribute ("value", "#0000ff");

    StylableProgressComponent progress;
    progress.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    EXPECT_EQ (progress.getStyle(), StylableProgressComponent::vumeterH);
    EXPECT_TRUE (progress.isActive());
    EXPECT_EQ (progress.getBarCount(), 7);
    EXPECT_EQ (progress.getMinBarHeight(), 3);
    EXPECT_EQ (progress.getBarTimeOffset(), 20);
    EXPECT_EQ (progress.getBarPeriod(), 125.0) << "an unreadable period is left";
    // 1000 / 125 = 8 cycles a second: the period from the element reaches the phasors as well.
    EXPECT_EQ (progress.getPhasor (0).frequency, 8.0);
    // Unlike the other params, color adds to a list and replaces nothing. The assertion guards the
    // indexing below.
    ASSERT_EQ (progress.getColourRanges().size(), 2u);
    EXPECT_EQ (progress.getColourRanges()[0].min, 0.25f);
    EXPECT_EQ (progress.getColourRanges()[0].max, 0.5f);
    EXPECT_EQ (progress.getColourRanges()[0].colour, lime);
    EXPECT_EQ (progress.getColourRanges()[1].min, 0.0f);
    EXPECT_EQ (progress.getColourRanges()[1].max, 0.0f);
    EXPECT_EQ (progress.getColourRanges()[1].colour, blue);
}

TEST_F (ManualTime, ParamWithoutANameAndAValueIsIgnored)
{
    // These are set to something other than the defaults first, so a param without a value that
    // reset them would be noticed.
    auto element = progressElement ({ { "style", "Pie" }, { "barCount", "7" }, { "isActive", "1" } });
    for (const auto* name : { "style", "barCount", "isActive", "stringControlValue" })
        element->createNewChildElement ("param")->setAttribute ("name", name);
    // Bounds alone do not make a range; without a value it is left out.
    auto* range = element->createNewChildElement ("param");
    range->setAttribute ("name", "color");
    range->setAttribute ("min", "0");
    range->setAttribute ("max", "1");
    element->createNewChildElement ("param")->setAttribute ("value", "VumeterH");

    StylableProgressComponent progress;
    progress.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    EXPECT_EQ (progress.getStyle(), StylableProgressComponent::pie);
    EXPECT_EQ (progress.getBarCount(), 7);
    EXPECT_TRUE (progress.isActive());
    EXPECT_TRUE (progress.getColourRanges().empty());
    // Had the missing value been taken as an empty text, String values would be accepted and
    // "kick" would hide the style.
    EXPECT_FALSE (progress.setControlState ({}, ControlValue::string ("kick"))) << "no text to compare was given";
    EXPECT_TRUE (progress.isShown());
}

struct MethodCase
{
    const char* name;
    // The name given to setParameter, matched with its case.
    const char* method;
    juce::String argument;
    // Run after the call with the changed widget. It is a function because each setting is read
    // through a getter of its own.
    std::function<void (const StylableProgressComponent&)> check;
};

std::ostream& operator<< (std::ostream& out, const MethodCase& c) { return out << c.name; }

class ProgressMethods : public ManualTime, public ::testing::WithParamInterface<MethodCase>
{
};

TEST_P (ProgressMethods, ChangeTheirSettingAndAskForARepaint)
{
    StylableProgressComponent progress;
    // One range is there beforehand, so that clearColors has something to remove and color can be
    // seen to add a second one.
    progress.addColourRange ({ 0.0f, 1.0f, red });
    progress.setSize (10, 10);
    // Repaints are dropped while the visible flag is off, so the count below depends on this.
    progress.setVisible (true);
    int repaints = 0;
    progress.setCachedComponentImage (new RepaintCount (repaints));
    repaints = 0;

    progress.setParameter (GetParam().method, GetParam().argument);

    GetParam().check (progress);
    // Exactly one repaint is expected in every case, even for the unknown name that changes no
    // setting.
    EXPECT_EQ (repaints, 1);
}

// An argument comes as one text. For color it is a list of name:value pairs parted by semicolons,
// in which min and max may be missing.
INSTANTIATE_TEST_SUITE_P (
    Methods, ProgressMethods,
    ::testing::Values (
        MethodCase { "Style", "style", "TerminatedArrow", [] (auto& p) { EXPECT_EQ (p.getStyle(), 14); } },
        MethodCase { "BarCount", "barCount", "12", [] (auto& p) { EXPECT_EQ (p.getBarCount(), 12); } },
        MethodCase { "BarCountAboveTheLimit", "barCount", "129", [] (auto& p) { EXPECT_EQ (p.getBarCount(), 1); } },
        MethodCase { "MinBarHeight", "minBarHeight", "7", [] (auto& p) { EXPECT_EQ (p.getMinBarHeight(), 7); } },
        MethodCase { "BarTimeOffset", "barTimeOffset", "20", [] (auto& p) { EXPECT_EQ (p.getBarTimeOffset(), 20); } },
        MethodCase { "BarPeriod", "barPeriod", "250", [] (auto& p) {
                        EXPECT_EQ (p.getBarPeriod(), 250.0);
                        // The new period reaches the second phasor too: 1000 / 250 = 4.
                        EXPECT_EQ (p.getPhasor (1).frequency, 4.0);
                    } },
        MethodCase { "ClearColors", "clearColors", "", [] (auto& p) { EXPECT_TRUE (p.getColourRanges().empty()); } },
        MethodCase { "Color", "color", "min:0.2;max:0.6;value:ff00ff00", [] (auto& p) {
                        // On a failure the assertion leaves this lambda only, which keeps the
                        // index 1 below from being read; the repaint check still runs.
                        ASSERT_EQ (p.getColourRanges().size(), 2u);
                        EXPECT_EQ (p.getColourRanges()[1].min, 0.2f);
                        EXPECT_EQ (p.getColourRanges()[1].max, 0.6f);
                        EXPECT_EQ (p.getColourRanges()[1].colour, lime);
                    } },
        MethodCase { "ColorBoundsDefaultToZero", "color", "value:ff0000ff", [] (auto& p) {
                        ASSERT_EQ (p.getColourRanges().size(), 2u);
                        EXPECT_EQ (p.getColourRanges()[1].min, 0.0f);
                        EXPECT_EQ (p.getColourRanges()[1].max, 0.0f);
                        EXPECT_EQ (p.getColourRanges()[1].colour, blue);
                    } },
        MethodCase { "UnknownNameChangesNothing", "barcount", "5", [] (auto& p) {
                        // The name differs from barCount in case alone. The count, the style and
                        // the one range present beforehand must stay as they were.
                        EXPECT_EQ (p.getBarCount(), -1);
                        EXPECT_EQ (p.getColourRanges().size(), 1u);
                        EXPECT_EQ (p.getStyle(), 0);
                    } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct ColourCase
{
    const char* name;
    // Fills in an empty style, so what it does not set is unset when the style is applied.
    std::function<void (LayoutComponentStyle&)> change;
    // The expected colours of an inactive line, right of the progress and left of it.
    juce::Colour track, done;
};

std::ostream& operator<< (std::ostream& out, const ColourCase& c) { return out << c.name; }

class ProgressColours : public ManualTime, public ::testing::WithParamInterface<ColourCase>
{
};

TEST_P (ProgressColours, DisabledLooksFallBackOnTheOverLooksThenKeepTheirs)
{
    const auto element = progressElement ({ { "style", "Line" } });
    StylableProgressComponent progress;
    // The widget starts with all six looks set, so a look that is kept can be told from one that
    // is lost.
    progress.initialiseFromElement (colouredStyle(), {}, nullptr, nullptr, element.get());
    progress.setSize (100, 50);
    progress.setControlState ({}, ControlValue::normal (0.5));

    LayoutComponentStyle restyled;
    GetParam().change (restyled);
    // With true as the last argument an unset disabled colour is replaced by the over colour, or
    // left as it was if that is unset too. With false, as in the test after this one, unset
    // colours are copied.
    progress.applyStyle (restyled, nullptr, true);

    const auto image = paintToImage (progress);
    // At 0.5 the done part ends at x = 50, so 70 lies on the track and 20 on the progress.
    EXPECT_EQ (image.getPixelAt (70, 24), GetParam().track);
    EXPECT_EQ (image.getPixelAt (20, 24), GetParam().done);
}

// The first case sets both kinds, and the disabled ones win. The second leaves them out, so the
// over colours appear. The last sets nothing and still shows the blue and cyan of colouredStyle.
INSTANTIATE_TEST_SUITE_P (
    Styles, ProgressColours,
    ::testing::Values (
        ColourCase { "DisabledColoursWin", [] (auto& s) {
                        s.colorDisabled.setValue (yellow);
                        s.colorOver.setValue (lime);
                        s.colorActiveDisabled.setValue (red);
                        s.colorActiveOver.setValue (magenta);
                    }, yellow, red },
        ColourCase { "OverColoursStandIn", [] (auto& s) {
                        s.colorOver.setValue (yellow);
                        s.colorActiveOver.setValue (red);
                    }, yellow, red },
        ColourCase { "NeitherKeepsTheFormerColours", [] (auto&) {}, blue, cyan }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ManualTime, UnsetStyleColoursAreCopiedUnset)
{
    const auto element = progressElement ({ { "style", "Pie" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement (colouredStyle(), {}, nullptr, nullptr, element.get());
    progress.setSize (40, 40);
    progress.setControlState ({}, ControlValue::normal (1.0));

    // The empty style takes the color away. The pie is still full at 1.0 but has nothing to draw
    // with.
    progress.applyStyle ({}, nullptr, false);

    EXPECT_EQ (paintToImage (progress).getPixelAt (20, 10).getAlpha(), 0);
}

//==============================================================================
TEST_F (ManualTime, ValuesFromAnotherThreadAreAppliedOnTheMessageThread)
{
    // The text is needed so that the string sent last has a visible effect, which the test can
    // wait for.
    const auto element = progressElement ({ { "stringControlValue", "on" } });
    StylableProgressComponent progress;
    progress.initialiseFromElement ({}, {}, nullptr, nullptr, element.get());

    std::thread worker ([&progress] {
        // On another thread the result can tell only that the type is accepted, since the value
        // has not been applied yet.
        EXPECT_TRUE (progress.setControlState ({}, ControlValue::normal (0.5)));
        EXPECT_TRUE (progress.setControlState ({}, ControlValue::logic (true)));
        EXPECT_TRUE (progress.setControlState ({}, ControlValue::string ("off")));
    });
    // Joined before the checks, so all three values are in the queue and the worker no longer
    // touches the widget.
    worker.join();
    // The worker only posted the values: nothing changes until the message thread runs.
    EXPECT_EQ (progress.getValue(), -2.0);
    EXPECT_FALSE (progress.isActive());

    // The string was posted last and messages keep their order, so once the style is hidden the
    // other two values have been applied as well.
    EXPECT_TRUE (pumpUntil ([&progress] { return ! progress.isShown(); }));
    EXPECT_EQ (progress.getValue(), 0.5);
    EXPECT_TRUE (progress.isActive());
}

TEST (ProgressThreads, ValuePostedToADeletedWidgetIsSkipped)
{
    // Held by a pointer so that it can be deleted in the middle of the test, while its message
    // still waits.
    auto doomed = std::make_unique<StylableProgressComponent>();
    StylableProgressComponent survivor;

    std::thread worker ([&] {
        doomed->setControlState ({}, ControlValue::normal (0.1));
        survivor.setControlState ({}, ControlValue::normal (0.2));
    });
    // The worker uses both widgets by reference, so it has to end before one of them is deleted.
    worker.join();
    // The message loop has not run since the posts, so the value for this widget is still in the
    // queue when it goes.
    doomed.reset();

    // Messages are delivered in order: once the survivor has its value, the one for the
    // deleted widget has been handled (and skipped).
    EXPECT_TRUE (pumpUntil ([&survivor] { return survivor.getValue() == 0.2; }));
}
} // namespace stylable_progress_component_test
