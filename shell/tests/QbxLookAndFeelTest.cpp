/*
 * Draws buttons and tick boxes with the look-and-feel into in-memory images and reads single
 * pixels back, so fills, outlines and insets are checked without opening a window. The
 * parameterised tests call the drawing methods directly with each state as arguments, and two
 * further tests go through a real component's snapshot to show that JUCE reaches the same code.
 * The pixel checks share one comparison, which reads partial coverage as alpha on an image that
 * starts transparent. The remaining tests cover the alert sound, by capturing standard output, and
 * the look-and-feel's lifetime and default colours.
 */
#include "shell/QbxLookAndFeel.h"

#include "skin/core/LookAndFeelCache.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace qbx_look_and_feel_test
{
using quelbrane_program::QbxLookAndFeel;

const juce::Colour background (0xff3060a0);
const juce::Colour transparent (0x00000000);

/** Checks a pixel against a colour, allowing for anti-aliasing's rounding. */
::testing::AssertionResult near (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);
    // The tolerance is inclusive: with the default of 3, a channel of 100 matches 97 to 103, and
    // 104 fails.
    const auto close = [&] (int a, int b) { return std::abs (a - b) <= tolerance; };
    // Premultiplied storage leaves a faint pixel's colour inexact: compare it by alpha alone.
    const auto colourCounts = expected.getAlpha() > 64;
    // Alpha is compared in both cases. A pixel expected at alpha 204 must also match in red, green
    // and blue, while the hover ring at alpha 51 is below the limit of 64 and passes on alpha
    // alone.
    if (close (actual.getAlpha(), expected.getAlpha())
        && (! colourCounts
            || (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
                && close (actual.getBlue(), expected.getBlue()))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

// Gives the colour a pixel holds when an opaque shape covers part of it on a transparent image: a
// coverage of 0.8 becomes alpha 204. It replaces the alpha instead of multiplying it, so it suits
// opaque colours.
juce::Colour withCoverage (juce::Colour colour, float coverage) { return colour.withAlpha (coverage); }

//==============================================================================
// Button backgrounds, drawn straight into a 40 x 20 image: the fill, the outline, and how
// far the edges are inset (seen as the coverage of the outermost pixels).
struct ButtonCase
{
    const char* name;
    bool enabled, over, down;
    // A combination of juce::Button's ConnectedOn flags; 0 means that no side touches a neighbour.
    int connectedEdges;
    // Expected colours at the middle of the button and of its sides. The bottom has no field of
    // its own, because the test expects it to equal topEdge.
    juce::Colour centre, topEdge, leftEdge, rightEdge;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of the struct's raw bytes.
std::ostream& operator<< (std::ostream& out, const ButtonCase& c) { return out << c.name; }

std::vector<ButtonCase> buttonCases()
{
    const auto darker = background.darker (0.4f);
    const auto brighter = background.brighter (0.4f);
    const auto left = juce::Button::ConnectedOnLeft;
    const auto all = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight | juce::Button::ConnectedOnTop
                     | juce::Button::ConnectedOnBottom;
    // The edge colours encode the inset in pixels: an inset of 0.2 leaves 0.8 of the outermost
    // pixel covered, alpha 204, and 0.1 leaves 0.9, alpha about 230. The two lie far enough apart
    // for the tolerance of 3 to tell them. In the row with one connected side only the left edge
    // expects 0.9, which shows that each side is inset by itself.
    return {
        { "IdleIsFilledToTheEdgeWithoutOutline", true, false, false, 0, background, background, background, background },
        // The 1.2 outline, centred 0.6 inside, covers the outermost pixels completely.
        { "HoveredIsOutlinedBrighter", true, true, false, 0, background, brighter, brighter, brighter },
        { "PressedIsDarkerAndOutlinedBrighter", true, false, true, 0, darker, brighter, brighter, brighter },
        { "PressedAndHoveredIsPressed", true, true, true, 0, darker, brighter, brighter, brighter },
        { "DisabledIsInsetByAFifthWithoutOutline", false, false, false, 0, background, withCoverage (background, 0.8f),
          withCoverage (background, 0.8f), withCoverage (background, 0.8f) },
        { "DisabledHoveredStaysWithoutOutline", false, true, false, 0, background, withCoverage (background, 0.8f),
          withCoverage (background, 0.8f), withCoverage (background, 0.8f) },
        { "DisabledPressedIsStillDarker", false, false, true, 0, darker, withCoverage (darker, 0.8f), withCoverage (darker, 0.8f),
          withCoverage (darker, 0.8f) },
        { "ConnectedEdgeIsInsetByATenth", false, false, false, left, background, withCoverage (background, 0.8f),
          withCoverage (background, 0.9f), withCoverage (background, 0.8f) },
        { "ConnectedEdgesIgnoreTheIdleThickness", true, false, false, all, background, withCoverage (background, 0.9f),
          withCoverage (background, 0.9f), withCoverage (background, 0.9f) },
    };
}

class QbxButtonBackground : public ::testing::TestWithParam<ButtonCase>
{
protected:
    QbxLookAndFeel lookAndFeel;
};

TEST_P (QbxButtonBackground, FillsOutlinesAndInsetsAsItsState)
{
    const auto& c = GetParam();
    juce::TextButton button;
    // The same size as the image, so the button's outermost pixels are row 0 and row 19, column 0
    // and column 39.
    button.setSize (40, 20);
    button.setEnabled (c.enabled);
    button.setConnectedEdges (c.connectedEdges);

    // The last argument clears the image. Without it, the alpha of the edges and corners would not
    // measure coverage.
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        // The graphics context lives in its own block, so drawing has ended before the pixels are
        // read.
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, background, c.over, c.down);
    }

    EXPECT_TRUE (near (image, 20, 10, c.centre));
    EXPECT_TRUE (near (image, 20, 0, c.topEdge));
    EXPECT_TRUE (near (image, 20, 19, c.topEdge)) << "bottom as top";
    EXPECT_TRUE (near (image, 0, 10, c.leftEdge));
    EXPECT_TRUE (near (image, 39, 10, c.rightEdge));
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 64) << "corners are rounded";
}

// The case name becomes part of the test's name, so it must be unique and hold letters and digits
// only.
INSTANTIATE_TEST_SUITE_P (States, QbxButtonBackground, ::testing::ValuesIn (buttonCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (QbxButtonPainting, ATextButtonIsPaintedFlatInItsOwnColourAndDarkerWhilePressed)
{
    QbxLookAndFeel lookAndFeel;
    juce::TextButton button ("Go");
    button.setLookAndFeel (&lookAndFeel);
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setSize (60, 24);

    // The snapshot paints the button as the screen would, with the colour set on the button
    // itself. The samples at the top edge and at mid-height must both equal that colour, which
    // rules out an outline and a vertical gradient. The sample at x 4 keeps clear of the centred
    // text.
    const auto idle = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_TRUE (near (idle, 30, 0, background)) << "no outline, no gradient";
    EXPECT_TRUE (near (idle, 4, 12, background));

    button.setState (juce::Button::buttonDown);
    const auto pressed = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_TRUE (near (pressed, 4, 12, background.darker (0.4f)));
    EXPECT_TRUE (near (pressed, 30, 0, background.brighter (0.4f)));

    // The button only refers to the look-and-feel and does not own it, so the link is cut before
    // either is destroyed.
    button.setLookAndFeel (nullptr);
}

//==============================================================================
// Tick boxes, drawn into a 32 x 32 area offset by half a pixel, so the box's 1-pixel edges
// and the 3-pixel strokes cover whole pixels: the unit square is 4 pixels, the box runs
// from x 0.5 to 24.5 and from y 8.5 to 32.5.
struct TickCase
{
    const char* name;
    bool ticked, enabled, over;
    // The colour expected where the tick would be, which is the white of the box when it is not
    // ticked, and the colour just above the box's top edge, where the hover ring shows.
    juce::Colour tick, aboveTheBox;
};

std::ostream& operator<< (std::ostream& out, const TickCase& c) { return out << c.name; }

const juce::Colour white (0xffffffff);
const juce::Colour black (0xff000000);
const juce::Colour grey (0xff808080);
const juce::Colour textColour (0xff10a040);
// Black at alpha 51 over the transparent image, so the comparison judges the ring by its alpha.
const juce::Colour hoverRing = black.withAlpha (0.2f);

std::vector<TickCase> tickCases()
{
    return {
        { "EmptyBox", false, true, false, white, transparent },
        { "TickedInTheTextColour", true, true, false, textColour, transparent },
        { "DisabledTickIsGrey", true, false, false, grey, transparent },
        { "HoverRingsTheBox", false, true, true, white, hoverRing },
        { "HoveredDisabledTickIsGrey", true, false, true, grey, hoverRing },
    };
}

class QbxTickBox : public ::testing::TestWithParam<TickCase>
{
};

TEST_P (QbxTickBox, DrawsTheBoxTheTickAndTheHoverRing)
{
    const auto& c = GetParam();
    QbxLookAndFeel lookAndFeel;
    juce::ToggleButton toggle;
    toggle.setColour (juce::ToggleButton::textColourId, textColour);

    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        // The states go in as arguments; the toggle stays enabled throughout and supplies the text
        // colour. The final false means that the mouse button is not down.
        lookAndFeel.drawTickBox (g, toggle, 0.5f, 0.5f, 32.0f, 32.0f, c.ticked, c.enabled, c.over, false);
    }

    EXPECT_TRUE (near (image, 9, 21, c.tick)) << "the middle of the tick's first stroke";
    EXPECT_TRUE (near (image, 9, 20, c.tick)) << "a 3-pixel stroke covers the pixels either side";
    EXPECT_TRUE (near (image, 10, 21, c.tick)) << "a 3-pixel stroke covers the pixels either side";
    EXPECT_TRUE (near (image, 4, 28, white)) << "inside the box, away from the tick";
    // A 1-pixel line centred on y 8.5 covers y 8 to 9, exactly pixel row 8. In the same way the
    // right edge, centred on x 24.5, fills column 24.
    EXPECT_TRUE (near (image, 12, 8, black)) << "the box's top edge";
    EXPECT_TRUE (near (image, 24, 20, black)) << "the box's right edge";
    // Row 7 touches the box's top edge and carries the ring when hovered, while row 5 must stay
    // empty, so these two checks also bound the ring's width.
    EXPECT_TRUE (near (image, 12, 7, c.aboveTheBox));
    EXPECT_TRUE (near (image, 12, 5, transparent)) << "the top quarter stays empty";
    EXPECT_TRUE (near (image, 28, 20, transparent)) << "the right quarter stays empty";
}

INSTANTIATE_TEST_SUITE_P (States, QbxTickBox, ::testing::ValuesIn (tickCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (QbxTickBox, ADisabledTickedToggleIsPaintedWithAGreyTick)
{
    QbxLookAndFeel lookAndFeel;
    juce::ToggleButton toggle ("Loop");
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setColour (juce::ToggleButton::textColourId, textColour);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setSize (80, 20);

    // A 20-pixel toggle gets a 16.5-pixel tick area at (4, 1.75); (8, 12) lies on the tick.
    const auto enabled = toggle.createComponentSnapshot (toggle.getLocalBounds());
    // At this size the strokes no longer fall on whole pixels, so the tolerance is 12. That still
    // separates the two colours: red is 16 in the text colour and 128 in grey.
    EXPECT_TRUE (near (enabled, 8, 12, textColour, 12));

    toggle.setEnabled (false);
    const auto disabled = toggle.createComponentSnapshot (toggle.getLocalBounds());
    EXPECT_TRUE (near (disabled, 8, 12, grey, 12));

    toggle.setLookAndFeel (nullptr);
}

//==============================================================================
/** Catches what is written to standard output, where JUCE's Linux alert sound goes. */
class StandardOutputCapture
{
public:
    // The captured stream is declared before the saved pointer and so is constructed first;
    // swapping the two members would hand std::cout the buffer of a stream that does not exist
    // yet.
    StandardOutputCapture() : previous (std::cout.rdbuf (captured.rdbuf())) {}
    // Puts the old buffer back even when a failed assertion leaves the test early; otherwise
    // std::cout would keep writing to a destroyed buffer.
    ~StandardOutputCapture() { std::cout.rdbuf (previous); }
    std::string text() const { return captured.str(); }

private:
    std::ostringstream captured;
    std::streambuf* previous;
};

TEST (QbxAlertSound, IsSilentWhereJucesOwnLookAndFeelBeeps)
{
    QbxLookAndFeel lookAndFeel;
    juce::LookAndFeel_V3 plain;
    {
        StandardOutputCapture output;
        plain.playAlertSound();
        // An assertion that ends the test, because silence from the other look-and-feel proves
        // nothing if the plain one cannot be heard either.
        ASSERT_EQ (output.text(), "\a") << "the check itself hears JUCE's beep";
    }

    StandardOutputCapture output;
    lookAndFeel.playAlertSound();
    EXPECT_EQ (output.text(), "");
}

TEST (QbxAlertSound, AClickOutsideAModalWindowMakesNoSound)
{
    QbxLookAndFeel lookAndFeel;
    juce::Component modalWindow;
    modalWindow.setLookAndFeel (&lookAndFeel);

    StandardOutputCapture output;
    // Called directly in place of a real click: JUCE's default handling plays the alert sound
    // through the component's look-and-feel, so no window has to be shown.
    modalWindow.inputAttemptWhenModal();
    EXPECT_EQ (output.text(), "");

    modalWindow.setLookAndFeel (nullptr);
}

TEST (QbxLookAndFeelLifetime, LeavingTheCacheDoesNotCreateOne)
{
    // Removes a cache that an earlier test may have made, so an instance found at the end can only
    // come from the look-and-feel's construction or destruction.
    sorvane::LookAndFeelCache::deleteInstance();
    {
        QbxLookAndFeel lookAndFeel;
    }
    EXPECT_EQ (sorvane::LookAndFeelCache::getInstanceWithoutCreating(), nullptr);
}

TEST (QbxLookAndFeelLifetime, IsJucesV3WithNoColourOfItsOwn)
{
    QbxLookAndFeel lookAndFeel;
    juce::LookAndFeel_V3 plain;
    // Samples four colour ids from different widgets and compares them with a plain V3 object, so
    // the expected values follow JUCE instead of being written down here.
    for (const auto id : { (int) juce::TextButton::buttonColourId, (int) juce::ToggleButton::textColourId,
                           (int) juce::PopupMenu::backgroundColourId, (int) juce::Slider::thumbColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), plain.findColour (id)) << juce::String::toHexString (id);
}
} // namespace qbx_look_and_feel_test
