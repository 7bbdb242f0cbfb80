/*
 * Checks two looks by asking for their colours and by having them draw into small off-screen
 * pictures, whose pixels are then compared. The drawing methods are called directly with the
 * hover, press and progress state as arguments, so no window or mouse takes part. Table-driven
 * drawing tests use a new widget and picture for each row. Text is judged by where its ink lies
 * and how strong it is, and the moving stripes by a clock the test sets.
 */
#include "online/ui/AccentLookAndFeel.h"
#include "online/ui/tests/UiTestSupport.h"

namespace accent_look_and_feel_tests
{
using namespace online_ui_testing;
using remote_media::AccentLookAndFeel;
using remote_media::StrongAccentLookAndFeel;

const juce::Colour serviceColour { 0xffff5500 }, highlightColour { 0xff2080e0 };

/** The look with the stripes' clock held still. */
struct StillAccentLook : AccentLookAndFeel
{
    StillAccentLook() : AccentLookAndFeel (serviceColour, highlightColour) {}
    juce::uint32 getMillisecondCounter() const override { return now; }
    // Set by a test before it draws; the look reads it in place of the real clock, so the stripes
    // stand at a known place.
    juce::uint32 now = 0;
};

struct PaletteCase
{
    int colourId;
    juce::Colour expected;
};

TEST (AccentLookAndFeelTest, SetsThePaletteOfBothColours)
{
    // The first colour is expected just in the focused editor outline; the second marks selected
    // text, progress, the highlighted menu row and tooltip text. The remaining entries don't
    // depend on the constructor's arguments.
    const std::vector<PaletteCase> cases {
        { juce::TextButton::buttonColourId, juce::Colour (0xff555555) },
        { juce::TextButton::textColourOnId, juce::Colour (230, 230, 230) },
        { juce::TextButton::textColourOffId, juce::Colour (230, 230, 230) },
        { juce::TextEditor::backgroundColourId, juce::Colours::white },
        { juce::TextEditor::textColourId, juce::Colour (28, 28, 28) },
        { juce::TextEditor::highlightColourId, highlightColour },
        { juce::TextEditor::highlightedTextColourId, juce::Colours::black },
        { juce::TextEditor::outlineColourId, juce::Colour (0xffeaeaea) },
        { juce::TextEditor::focusedOutlineColourId, serviceColour },
        { juce::TextEditor::shadowColourId, juce::Colour (0x00000000) },
        { juce::CaretComponent::caretColourId, juce::Colours::black },
        { juce::Label::textColourId, juce::Colour (28, 28, 28) },
        { juce::ComboBox::buttonColourId, juce::Colour (0xffeaeaea) },
        { juce::ComboBox::outlineColourId, juce::Colour (0xffeaeaea) },
        { juce::ComboBox::textColourId, juce::Colour (28, 28, 28) },
        { juce::ComboBox::arrowColourId, juce::Colour (28, 28, 28) },
        { juce::ComboBox::backgroundColourId, juce::Colours::white },
        { juce::ResizableWindow::backgroundColourId, juce::Colour (0xfff7f7f7) },
        { juce::ProgressBar::backgroundColourId, juce::Colours::white },
        { juce::ProgressBar::foregroundColourId, highlightColour },
        { juce::PopupMenu::highlightedBackgroundColourId, highlightColour },
        { juce::TooltipWindow::backgroundColourId, juce::Colour (0xfff7f7f7) },
        { juce::TooltipWindow::textColourId, highlightColour },
        { juce::AlertWindow::textColourId, juce::Colour (0xffeaeaea) },
    };
    const AccentLookAndFeel look (serviceColour, highlightColour);
    for (const auto& c : cases)
        EXPECT_EQ (look.findColour (c.colourId), c.expected) << std::hex << c.colourId;

    // The focus ring's colour is left unset here, and a lookup still gives black; the strong look
    // below answers with its second colour instead.
    EXPECT_FALSE (look.isColourSpecified (AccentLookAndFeel::buttonFocusOutlineColourId));
    EXPECT_EQ (look.findColour (AccentLookAndFeel::buttonFocusOutlineColourId), juce::Colours::black);
}

TEST (AccentLookAndFeelTest, OneColourServesAsBoth)
{
    // With a single argument the same colour must turn up in both roles, the focused outline
    // (first) and the progress bar (second).
    const AccentLookAndFeel look (serviceColour);
    EXPECT_EQ (look.findColour (juce::TextEditor::focusedOutlineColourId), serviceColour);
    EXPECT_EQ (look.findColour (juce::ProgressBar::foregroundColourId), serviceColour);
}

TEST (AccentLookAndFeelTest, StrongLookFillsButtonsWithTheFirstColourAndRingsThemInTheSecond)
{
    const StrongAccentLookAndFeel look (serviceColour, highlightColour);
    // The button entries differ from the plain look: the fill goes from grey to the first colour,
    // the text from light grey to white. The last two rows keep their roles.
    const std::vector<PaletteCase> cases {
        { juce::TextButton::buttonColourId, serviceColour },
        { juce::TextButton::textColourOnId, juce::Colours::white },
        { juce::TextButton::textColourOffId, juce::Colours::white },
        { AccentLookAndFeel::buttonFocusOutlineColourId, highlightColour },
        { juce::TextEditor::focusedOutlineColourId, serviceColour },
        { juce::TooltipWindow::textColourId, highlightColour },
    };
    for (const auto& c : cases)
        EXPECT_EQ (look.findColour (c.colourId), c.expected) << std::hex << c.colourId;
}

struct BackgroundCase
{
    juce::Colour background;
    bool enabled, over, down;
    juce::Colour expected;
};

TEST (AccentLookAndFeelTest, ButtonBackgroundOverlaysPressAndHoverAndHalvesWhenDisabled)
{
    const juce::Colour dark (0xff555555), light (0xffeaeaea);
    // The overlay is white on a dark base and black on a light one, at 0.1 for hover and 0.2 for
    // press; with both, press alone counts. For dark, pressed: 85 + 0.2 x (255 - 85) = 119 per
    // channel. Disabling halves the alpha after the overlay is applied, so a disabled button still
    // shows hover.
    const std::vector<BackgroundCase> cases {
        { dark, true, false, false, dark },
        { dark, true, true, false, dark.overlaidWith (juce::Colours::white.withAlpha (0.1f)) },
        { dark, true, false, true, dark.overlaidWith (juce::Colours::white.withAlpha (0.2f)) },
        { dark, true, true, true, dark.overlaidWith (juce::Colours::white.withAlpha (0.2f)) },
        { light, true, false, true, light.overlaidWith (juce::Colours::black.withAlpha (0.2f)) },
        { light, true, true, false, light.overlaidWith (juce::Colours::black.withAlpha (0.1f)) },
        { dark, false, false, false, dark.withAlpha (0.5f) },
        { dark, false, true, false, dark.overlaidWith (juce::Colours::white.withAlpha (0.1f)).withAlpha (0.5f) },
    };
    AccentLookAndFeel look (serviceColour, highlightColour);
    for (const auto& c : cases)
    {
        juce::TextButton button ("b");
        button.setBounds (0, 0, 60, 24);
        button.setEnabled (c.enabled);
        auto picture = blank (60, 24);
        juce::Graphics g (picture);
        look.drawButtonBackground (g, button, c.background, c.over, c.down);

        EXPECT_TRUE (near (picture.getPixelAt (30, 12), c.expected)) << c.enabled << c.over << c.down;
        // The corners are rounded off, the edges' middles filled.
        EXPECT_EQ (picture.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (picture.getPixelAt (59, 23).getAlpha(), 0);
        EXPECT_TRUE (near (picture.getPixelAt (30, 0), c.expected, 24));
        // Without the keyboard focus there is no ring.
        EXPECT_TRUE (near (picture.getPixelAt (1, 12), c.expected));
    }
}

/** The columns in which anything of the text was drawn. */
juce::Range<int> inkColumns (const juce::Image& picture)
{
    // Starting from an inverted span makes a blank picture return an empty range at the right
    // edge, such as 120 to 120, which fails the callers' upper limits on the start.
    int left = picture.getWidth(), right = -1;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y).getAlpha() > 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    // The end is exclusive: ink in columns 9 to 110 gives 9 to 111.
    return { left, right + 1 };
}

juce::Range<int> inkRows (const juce::Image& picture)
{
    int top = picture.getHeight(), bottom = -1;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y).getAlpha() > 0)
            {
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    return { top, bottom + 1 };
}

struct IndentCase
{
    bool connectedLeft, connectedRight;
    int leftIndent, rightIndent;
};

TEST (AccentLookAndFeelTest, ButtonTextKeepsItsIndentsAndNarrowsThemOnConnectedSides)
{
    // 120 x 30: min (round (0.8 x 14) = 11, 2 + 15 / 2 = 9) = 9 alone, 2 + 15 / 4 = 5 connected.
    const std::vector<IndentCase> cases {
        { false, false, 9, 9 },
        { true, false, 5, 9 },
        { false, true, 9, 5 },
        { true, true, 5, 5 },
    };
    AccentLookAndFeel look (serviceColour, highlightColour);
    for (const auto& c : cases)
    {
        juce::TextButton button ("b");
        // The text must be too long for the button: it then fills the room between the indents,
        // and its outer ink shows where they are. A short centred text would touch neither.
        button.setButtonText ("MMMMMMMMMMMMMMMMMMMMMMMM");
        button.setBounds (0, 0, 120, 30);
        button.setConnectedEdges ((c.connectedLeft ? juce::Button::ConnectedOnLeft : 0)
                                  | (c.connectedRight ? juce::Button::ConnectedOnRight : 0));
        auto picture = blank (120, 30);
        juce::Graphics g (picture);
        look.drawButtonText (g, button, false, false);

        // Up to 2 pixels of slack allow for the blank margin inside the outer letters: with both
        // indents 9 the ink starts at 9 to 11 and ends at 109 to 111.
        const auto columns = inkColumns (picture);
        EXPECT_GE (columns.getStart(), c.leftIndent);
        EXPECT_LE (columns.getStart(), c.leftIndent + 2);
        EXPECT_LE (columns.getEnd(), 120 - c.rightIndent);
        EXPECT_GE (columns.getEnd(), 120 - c.rightIndent - 2);
        const auto rows = inkRows (picture);
        EXPECT_GE (rows.getStart(), 3);
        EXPECT_LE (rows.getEnd(), 27);
    }
}

/** The most covered pixel of a drawn text. */
juce::Colour strongestInk (const juce::Image& picture)
{
    // Starts fully transparent, so a blank picture returns alpha 0. Taking the highest alpha
    // passes over the partly covered pixels at the letters' edges.
    juce::Colour strongest;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = picture.getPixelAt (x, y);
    return strongest;
}

struct TextColourCase
{
    bool enabled, down;
    juce::Colour expected;
    // A share of the alpha measured for enabled text, not an absolute alpha.
    float opacity;
};

TEST (AccentLookAndFeelTest, ButtonTextTakesTheOnColourWhilePressedAndHalfOpacityWhenDisabled)
{
    const juce::Colour on (0xff00ff00), off (0xff0000ff);
    const std::vector<TextColourCase> cases {
        { true, false, off, 1.0f },
        { true, true, on, 1.0f },
        { false, false, off, 0.5f },
        { false, true, on, 0.5f },
    };
    AccentLookAndFeel look (serviceColour, highlightColour);
    // Draws one button in the given state and returns its text colour with its alpha. The colours
    // are set on the button because the look's palette gives both text states the same grey, which
    // would hide a mix-up.
    const auto draw = [&look, on, off] (bool enabled, bool down)
    {
        juce::TextButton button ("b");
        button.setButtonText ("MMMMMMMM");
        button.setBounds (0, 0, 100, 30);
        button.setEnabled (enabled);
        button.setColour (juce::TextButton::textColourOnId, on);
        button.setColour (juce::TextButton::textColourOffId, off);
        auto picture = blank (100, 30);
        juce::Graphics g (picture);
        look.drawButtonText (g, button, false, down);
        return strongestInk (picture);
    };
    // Letters may not cover a pixel fully, so the enabled text's own alpha is the yardstick. If it
    // is 255, disabled text must come to 127.5, give or take 4.
    const int fullInk = draw (true, false).getAlpha();
    ASSERT_GT (fullInk, 200);
    for (const auto& c : cases)
    {
        const auto ink = draw (c.enabled, c.down);
        EXPECT_TRUE (near (ink.withAlpha ((juce::uint8) 255), c.expected, 6)) << c.enabled << c.down;
        EXPECT_NEAR (ink.getAlpha(), fullInk * c.opacity, 4) << c.enabled << c.down;
    }
}

struct ToggleCase
{
    bool on, over, down;
    // The colour at the middle of the box, where the filled square covers the hover tint.
    juce::Colour inside;
};

TEST (AccentLookAndFeelTest, ToggleBoxShowsHoverAndTheStateInTheLabelColour)
{
    const juce::Colour text (28, 28, 28);
    const auto hover = text.withAlpha ((juce::uint8) 64);
    // The square is filled when the button is on or held down, and both together still fill it.
    // Hover alone shows the text colour at 64 of 255, about a quarter.
    const std::vector<ToggleCase> cases {
        { false, false, false, juce::Colours::transparentBlack },
        { false, true, false, hover },
        { true, false, false, text },
        { true, true, false, text },
        { false, false, true, text },
        { true, false, true, text },
    };
    AccentLookAndFeel look (serviceColour, highlightColour);
    for (const auto& c : cases)
    {
        juce::ToggleButton button ("t");
        button.setBounds (0, 0, 100, 20);
        button.setToggleState (c.on, juce::dontSendNotification);
        auto picture = blank (100, 20);
        juce::Graphics g (picture);
        look.drawToggleButton (g, button, c.over, c.down);

        // The box takes the first 20 columns here, so columns 0 and 19 are its left and right
        // outlines.
        EXPECT_TRUE (near (picture.getPixelAt (0, 10), text)) << c.on << c.over << c.down;
        EXPECT_TRUE (near (picture.getPixelAt (19, 10), text));
        EXPECT_TRUE (near (picture.getPixelAt (10, 10), c.inside)) << c.on << c.over << c.down;
        // Between the outline and the filled square: only the hover.
        EXPECT_TRUE (near (picture.getPixelAt (1, 10), c.over ? hover : juce::Colours::transparentBlack));
    }
}

TEST (AccentLookAndFeelTest, ToggleTextStandsRightOfTheBox)
{
    AccentLookAndFeel look (serviceColour, highlightColour);
    juce::ToggleButton button ("t");
    button.setButtonText ("Make it private");
    button.setBounds (0, 0, 200, 20);
    auto picture = blank (200, 20);
    {
        juce::Graphics g (picture);
        look.drawToggleButton (g, button, false, false);
    }
    // Clear the box, then the text is what is left.
    picture.clear ({ 0, 0, 20, 20 });
    // Columns 0 to 19 held the box, so the text starts 3 to 6 pixels after it. With the box left
    // in, its outline would set the start to 0.
    const auto columns = inkColumns (picture);
    EXPECT_GE (columns.getStart(), 23);
    EXPECT_LE (columns.getStart(), 26);
}

TEST (AccentLookAndFeelTest, PopupBackgroundHasAFaintOutline)
{
    AccentLookAndFeel look (serviceColour, highlightColour);
    look.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::white);
    look.setColour (juce::PopupMenu::textColourId, juce::Colours::black);
    auto picture = blank (80, 40);
    juce::Graphics g (picture);
    look.drawPopupMenuBackground (g, 80, 40);

    EXPECT_TRUE (near (picture.getPixelAt (40, 20), juce::Colours::white));
    // Black at 0.6 over white leaves 255 x 0.4 = 102 per channel. The four points are the middles
    // of the edges; the white pixel at x = 1 shows that the line is one pixel thick.
    const auto outline = over (juce::Colours::white, juce::Colours::black.withAlpha (0.6f));
    for (const auto& point : { juce::Point<int> (0, 20), juce::Point<int> (79, 20), juce::Point<int> (40, 0), juce::Point<int> (40, 39) })
        EXPECT_TRUE (near (picture.getPixelAt (point.x, point.y), outline)) << point.toString();
    EXPECT_TRUE (near (picture.getPixelAt (1, 20), juce::Colours::white));
}

struct BarCase
{
    // From 0 up to but not including 1 it is the share to fill: at 0.5 the edge lies between 48
    // and 52 of 100 pixels. The other values used here, -1 and 1, give moving stripes.
    double progress;
    juce::uint32 milliseconds;
    std::vector<std::pair<juce::Point<int>, bool>> filledAt; // true: foreground, false: background
};

TEST (AccentLookAndFeelTest, ProgressBarFillsItsShareOrDrawsStripesThatMoveWithTheClock)
{
    const auto stripe = over (juce::Colours::white, highlightColour.withAlpha (0.85f));
    // 100 x 10: stripes every 20 pixels, each 10 wide; at mid height a stripe at x covers x - 5 .. x + 5.
    const std::vector<BarCase> cases {
        { 0.5, 0, { { { 25, 5 }, true }, { { 48, 5 }, true }, { { 52, 5 }, false }, { { 75, 5 }, false }, { { 25, 0 }, false } } },
        { 0.0, 0, { { { 1, 5 }, false }, { { 50, 5 }, false } } },
        { -1.0, 0, { { { 20, 5 }, true }, { { 40, 5 }, true }, { { 30, 5 }, false }, { { 50, 5 }, false }, { { 20, 0 }, false } } },
        // 150 ms: 10 steps back, the stripes stand at 10, 30, 50 ...
        { -1.0, 150, { { { 30, 5 }, true }, { { 50, 5 }, true }, { { 20, 5 }, false }, { { 40, 5 }, false } } },
        // The step is 15 ms and wraps every 2h: 300 ms is 0 ms again.
        { 1.0, 314, { { { 20, 5 }, true }, { { 30, 5 }, false } } },
    };
    StillAccentLook look;
    for (const auto& c : cases)
    {
        // The clock is set before drawing, since the stripes' shift is taken from it. 314 ms is
        // 314 / 15 = 20 whole steps; 20 wraps to 0 at twice the height of 10, so the stripes stand
        // at 20 and 40 as at 0 ms.
        look.now = c.milliseconds;
        // The bar keeps a reference to the number it is given, so the variable must outlive the
        // bar; it is declared first and so destroyed last.
        double value = c.progress;
        juce::ProgressBar bar (value);
        bar.setLookAndFeel (&look);
        auto picture = blank (100, 10);
        juce::Graphics g (picture);
        look.drawProgressBar (g, bar, 100, 10, c.progress, {});
        for (const auto& [point, filled] : c.filledAt)
        {
            // A finished bar counts as striped: 1.0 fails the second condition, so its pixels are
            // compared with the paler stripe colour.
            const auto expected = filled ? (c.progress >= 0.0 && c.progress < 1.0 ? highlightColour : stripe) : juce::Colours::white;
            EXPECT_TRUE (near (picture.getPixelAt (point.x, point.y), expected))
                << c.progress << " at " << c.milliseconds << " ms, " << point.toString();
        }
        bar.setLookAndFeel (nullptr);
    }
}

TEST (AccentLookAndFeelTest, ProgressTextIsDrawnInTheLabelColour)
{
    StillAccentLook look;
    double progress = 0.0;
    juce::ProgressBar bar (progress);
    auto picture = blank (200, 60);
    juce::Graphics g (picture);
    bar.setLookAndFeel (&look);
    // Progress 0 leaves the bar white, so dark pixels can come from the text alone.
    look.drawProgressBar (g, bar, 200, 60, 0.0, "MMM");
    bar.setLookAndFeel (nullptr);

    // The darkest pixel stands for a fully covered one; pixels at the letters' edges blend with
    // the white behind and would be too light.
    juce::Colour darkest = juce::Colours::white;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (picture.getPixelAt (x, y).getBrightness() < darkest.getBrightness())
                darkest = picture.getPixelAt (x, y);
    EXPECT_TRUE (near (darkest, juce::Colour (28, 28, 28), 4));
    EXPECT_TRUE (near (picture.getPixelAt (5, 30), juce::Colours::white));
}
} // namespace accent_look_and_feel_tests
