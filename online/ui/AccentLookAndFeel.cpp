/*
 * Gives JUCE widgets flat, rounded shapes in one or two accent colours. The constructor writes a
 * palette into the look and feel, and the drawing methods look colours up again by id when they
 * paint. Lookups through the widget let a single button or progress bar override the palette. The
 * stronger variant changes a few palette entries and inherits all the drawing.
 */
#include "online/ui/AccentLookAndFeel.h"

namespace remote_media
{
namespace
{
const juce::Colour darkText { 28, 28, 28 };
const juce::Colour lightLine { 0xffeaeaea };
const juce::Colour paleBackground { 0xfff7f7f7 };

// Shared by the button's fill and its focus ring, so that their corners match.
constexpr float cornerRadius = 5.0f;
} // namespace

// The two members are initialised before the body runs, which is why the palette can already use
// them. Ids it does not list keep the values of the base look and feel.
AccentLookAndFeel::AccentLookAndFeel (juce::Colour firstColour, juce::Colour secondColour)
    : first (firstColour), second (secondColour)
{
    namespace Colours = juce::Colours;
    const std::initializer_list<std::pair<int, juce::Colour>> palette {
        { juce::TextButton::buttonColourId, juce::Colour (0xff555555) },
        { juce::TextButton::textColourOnId, juce::Colour (230, 230, 230) },
        { juce::TextButton::textColourOffId, juce::Colour (230, 230, 230) },
        { juce::TextEditor::backgroundColourId, Colours::white },
        { juce::TextEditor::textColourId, darkText },
        { juce::TextEditor::highlightColourId, second },
        { juce::TextEditor::highlightedTextColourId, Colours::black },
        { juce::TextEditor::outlineColourId, lightLine },
        { juce::TextEditor::focusedOutlineColourId, first },
        { juce::TextEditor::shadowColourId, juce::Colour (0x00000000) },
        { juce::CaretComponent::caretColourId, Colours::black },
        { juce::Label::textColourId, darkText },
        { juce::ComboBox::buttonColourId, lightLine },
        { juce::ComboBox::outlineColourId, lightLine },
        { juce::ComboBox::textColourId, darkText },
        { juce::ComboBox::arrowColourId, darkText },
        { juce::ComboBox::backgroundColourId, Colours::white },
        { juce::ResizableWindow::backgroundColourId, paleBackground },
        { juce::ProgressBar::backgroundColourId, Colours::white },
        { juce::ProgressBar::foregroundColourId, second },
        { juce::PopupMenu::highlightedBackgroundColourId, second },
        { juce::TooltipWindow::backgroundColourId, paleBackground },
        { juce::TooltipWindow::textColourId, second },
        { juce::AlertWindow::textColourId, lightLine },
    };
    for (const auto& [id, colour] : palette)
        setColour (id, colour);
}

// With a single colour, outlines, highlights and progress all share it.
AccentLookAndFeel::AccentLookAndFeel (juce::Colour colour) : AccentLookAndFeel (colour, colour) {}

// Virtual so that a subclass can freeze the progress stripes at a known position.
juce::uint32 AccentLookAndFeel::getMillisecondCounter() const
{
    return juce::Time::getMillisecondCounter();
}

void AccentLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Pressed wins over highlighted when both are set. contrasting() lightens dark colours and
    // darkens light ones, so the feedback shows on either: the default grey of 85 rises to about
    // 119 when pressed.
    auto colour = backgroundColour;
    if (shouldDrawButtonAsDown)
        colour = colour.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (0.1f);
    colour = colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    const auto width = (float) button.getWidth(), height = (float) button.getHeight();
    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, cornerRadius);

    // True also when a child of the button has the focus.
    if (button.hasKeyboardFocus (true))
    {
        g.setColour (button.findColour (buttonFocusOutlineColourId));
        // The 2 px stroke is centred on its path, so insetting the path by 1 px keeps the ring
        // inside the button instead of clipping its outer half.
        g.drawRoundedRectangle (1.0f, 1.0f, width - 2.0f, height - 2.0f, cornerRadius, 2.0f);
    }
}

void AccentLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    const juce::Font font (14.0f);
    g.setFont (font);
    // The pressed state selects the "on" colour here, not the toggle state.
    g.setColour (button.findColour (shouldDrawButtonAsDown ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The indents grow with the button's shorter side and are halved, apart from the fixed 2 px,
    // where a neighbour is attached. For 100 x 24, halfSide is 12, so a free edge gets 2 + 12 / 2
    // = 8 and a connected one 2 + 12 / 4 = 5. The 14 px font caps both at 11, which is reached
    // from a shorter side of 36.
    const int width = button.getWidth(), height = button.getHeight();
    const int halfSide = juce::jmin (width, height) / 2;
    const int byFont = juce::roundToInt (0.8f * font.getHeight());
    const int leftIndent = juce::jmin (byFont, 2 + halfSide / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (byFont, 2 + halfSide / (button.isConnectedOnRight() ? 4 : 2));

    g.drawFittedText (button.getButtonText(), leftIndent, 3, width - leftIndent - rightIndent, height - 6,
                      juce::Justification::centred, 2);
}

void AccentLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                          bool shouldDrawButtonAsDown)
{
    // The box is a square as high as the button, at its left edge, and the label takes the
    // remaining width. At a height of 20 the mark is 16 px wide and the label starts at x = 23.
    const int side = button.getHeight();
    const int width = button.getWidth();
    const auto boxColour = findColour (juce::Label::textColourId);

    if (shouldDrawButtonAsHighlighted)
    {
        // The cast selects the 0 to 255 overload; a plain int would be ambiguous between that and
        // the float one. 64 is about a quarter opaque.
        g.setColour (boxColour.withAlpha ((juce::uint8) 64));
        g.fillRect (0, 0, side, side);
    }
    g.setColour (boxColour);
    g.drawRect (0, 0, side, side, 1);

    const bool on = button.getToggleState();
    // Pressing an unticked box fills it at once, before the toggle state changes. The fill reuses
    // the colour set for the outline.
    if (on || shouldDrawButtonAsDown)
        g.fillRect (2, 2, side - 4, side - 4);

    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (12.0f);
    g.drawFittedText (button.getButtonText(), side + 3, 0, width - side - 4, button.getHeight(),
                      juce::Justification::centredLeft, 1, 1.0f);
}

void AccentLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The palette sets neither of these two menu colours, so they come from the base look and feel
    // unless someone sets them.
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.6f));
    g.drawRect (0, 0, width, height, 1);
}

void AccentLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                         const juce::String& textToShow)
{
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);
    g.fillAll (bar.findColour (juce::ProgressBar::backgroundColourId));

    // Only amounts from 0 up to but not including 1 draw a plain bar, inset by 1 px: 0.25 in a bar
    // 202 wide fills 50 px. Negative values and 1 or more fall through to the stripes.
    if (progress >= 0.0 && progress < 1.0)
    {
        g.setColour (foreground);
        g.fillRect (1.0f, 1.0f, (float) (width - 2) * (float) progress, (float) (height - 2));
    }
    else if (width > 0 && height > 0)
    {
        // An unknown or finished amount: stripes that move with the clock.
        const int stripeWidth = 2 * height;
        // Moves the pattern left by 1 px every 15 ms and wraps after one period, so the jump is
        // invisible: at a height of 20 the period is 40 px, or 600 ms. The remainder is converted
        // to int before negating, since negating an unsigned value would wrap to a huge number.
        const int offset = -(int) ((getMillisecondCounter() / 15) % (juce::uint32) stripeWidth);

        juce::Path stripes;
        // Each stripe slants to the left by the bar's height on its way down, so the loop runs
        // past the right edge by that much to cover the lower right corner. Stripes are half a
        // period wide, leaving equal gaps.
        for (int x = offset; x < width + height; x += stripeWidth)
            stripes.addQuadrilateral ((float) x, 0.0f, (float) (x + height), 0.0f,
                                      (float) x, (float) height, (float) (x - height), (float) height);

        // Used as the paint for the stripes. Its transparent 1 px border keeps them off the bar's
        // edge, although the path itself runs beyond the bounds.
        juce::Image fill (juce::Image::ARGB, width, height, true);
        {
            // The inner scope ends this drawing context before the image is used as a fill.
            juce::Graphics fillGraphics (fill);
            fillGraphics.setColour (foreground);
            fillGraphics.fillRect (1, 1, width - 2, height - 2);
        }
        g.setTiledImageFill (fill, 0, 0, 0.85f);
        g.fillPath (stripes);
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour (findColour (juce::Label::textColourId));
        g.setFont ((float) height * 0.6f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

// The base constructor has already filled the palette, so these calls replace its neutral button
// colours and add the focus ring colour that the base leaves unset.
StrongAccentLookAndFeel::StrongAccentLookAndFeel (juce::Colour firstColour, juce::Colour secondColour)
    : AccentLookAndFeel (firstColour, secondColour)
{
    setColour (juce::TextButton::buttonColourId, first);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (buttonFocusOutlineColourId, second);
}
} // namespace remote_media
