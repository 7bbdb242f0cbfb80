/*
 * Examines a style object that bundles a font, a scale range, a colour, a justification, two flags
 * and a look-and-feel, and that can measure and draw text. The second flag stands apart: copying
 * does not carry it over and differs ignores it. One table of single-field changes drives both the
 * comparison and the assignment tests. Drawing is judged by painting into a transparent image and
 * finding which pixels received ink. The last test handles a process-wide default style, which has
 * to be put back afterwards.
 */
#include "foundation/trelm/SurfaceStyle.h"

#include "foundation/trelm/SizeLimits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using trelm::SizeLimits;
using trelm::SurfaceStyle;

TEST (SurfaceStyle, StartsWithTheDocumentedValues)
{
    const SurfaceStyle style;

    EXPECT_EQ (style.getFont(), juce::Font());
    EXPECT_FLOAT_EQ (style.getSmallestScale(), 0.666f);
    EXPECT_FLOAT_EQ (style.getLargestScale(), 1.333f);
    EXPECT_EQ (style.getColour().getAlpha(), 255);
    EXPECT_EQ (style.getColour().getRed(), 34);
    EXPECT_EQ (style.getColour().getGreen(), 37);
    EXPECT_EQ (style.getColour().getBlue(), 41);
    EXPECT_EQ (style.getJustification(), 1);
    EXPECT_FALSE (style.getFirstFlag());
    EXPECT_FALSE (style.getSecondFlag());
    EXPECT_EQ (style.getLookAndFeel(), nullptr);
}

// makesItDiffer is the answer expected from differs after the change is applied to a copy of a
// default style.
struct Change
{
    const char* what;
    std::function<void (SurfaceStyle&)> apply;
    bool makesItDiffer;
};

// The look-and-feel entry captures its argument by reference, so the returned list must not
// outlive that object. Each scale entry repeats the default for the other end, so that only one
// end changes.
std::vector<Change> changes (juce::LookAndFeel& lookAndFeel)
{
    return {
        { "font", [] (auto& s) { s.setFont (juce::Font (30.0f)); }, true },
        { "smallest scale", [] (auto& s) { s.setScaleRange (0.5f, 1.333f); }, true },
        { "largest scale", [] (auto& s) { s.setScaleRange (0.666f, 2.0f); }, true },
        { "colour", [] (auto& s) { s.setColour (juce::Colours::red); }, true },
        { "justification", [] (auto& s) { s.setJustification (juce::Justification::centred); }, true },
        { "first flag", [] (auto& s) { s.setFirstFlag (true); }, true },
        { "look-and-feel", [&] (auto& s) { s.setLookAndFeel (&lookAndFeel); }, true },
        { "second flag", [] (auto& s) { s.setSecondFlag (true); }, false },
        { "same values again", [] (auto& s) { s.setColour (s.getColour()); }, false },
    };
}

TEST (SurfaceStyle, DiffersOnEveryCopiedFieldButNotOnTheSecondFlag)
{
    juce::LookAndFeel_V4 lookAndFeel;
    const SurfaceStyle original;

    for (const auto& change : changes (lookAndFeel))
    {
        SurfaceStyle changed (original);
        // A fresh copy must equal its source first, or the difference found after the change would
        // prove nothing.
        EXPECT_FALSE (changed.differs (original)) << change.what;

        change.apply (changed);
        EXPECT_EQ (changed.differs (original), change.makesItDiffer) << change.what;
        // differs is asked from both sides, so a field compared in one direction only would show
        // up.
        EXPECT_EQ (original.differs (changed), change.makesItDiffer) << change.what;
        EXPECT_EQ (changed == original, ! change.makesItDiffer) << change.what;
    }
}

TEST (SurfaceStyle, AssignmentCopiesEveryFieldButLeavesTheSecondFlag)
{
    juce::LookAndFeel_V4 lookAndFeel;
    SurfaceStyle source;
    // Applying the whole list in order leaves the scale range at 0.666 to 2.0, because the later
    // scale entry overwrites the earlier one. The last entry sets the current colour again, so red
    // stays.
    for (const auto& change : changes (lookAndFeel))
        change.apply (source);

    // The source has its second flag on. A target that starts with it off shows that the flag is
    // not copied, and one that starts with it on shows that it is not reset either.
    for (const bool targetSecondFlag : { false, true })
    {
        SurfaceStyle target;
        target.setSecondFlag (targetSecondFlag);
        target = source;

        EXPECT_FALSE (target.differs (source));
        EXPECT_EQ (target.getFont(), juce::Font (30.0f));
        EXPECT_EQ (target.getColour(), juce::Colour (juce::Colours::red));
        EXPECT_EQ (target.getLookAndFeel(), &lookAndFeel);
        EXPECT_TRUE (target.getFirstFlag());
        EXPECT_EQ (target.getSecondFlag(), targetSecondFlag);
    }
}

TEST (SurfaceStyle, CopyConstructionCopiesLikeAssignment)
{
    SurfaceStyle source;
    source.setJustification (juce::Justification::right);
    source.setFirstFlag (true);
    source.setSecondFlag (true);

    const SurfaceStyle copy (source);

    EXPECT_FALSE (copy.differs (source));
    EXPECT_EQ (copy.getJustification(), juce::Justification::right);
    EXPECT_TRUE (copy.getFirstFlag());
    // The copy has no earlier flag of its own to keep, so it starts with the default, false,
    // although the source has true.
    EXPECT_FALSE (copy.getSecondFlag());
}

TEST (SurfaceStyle, EffectiveLookAndFeelFallsBackToJucesDefault)
{
    SurfaceStyle style;
    EXPECT_EQ (&style.effectiveLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    // The look-and-feel lives on the stack, so the style may only borrow it and must not delete
    // it.
    juce::LookAndFeel_V4 own;
    style.setLookAndFeel (&own);
    EXPECT_EQ (&style.effectiveLookAndFeel(), &own);
}

int ceilWidth (const juce::String& text, const juce::Font& font, float scale)
{
    // The scale applies to the font height, not to the measured width: a height of 20 at 0.666
    // becomes 13.32, and the text is measured at that height. Rounding up keeps the limit from
    // being narrower than the text.
    return (int) std::ceil (font.withHeight (font.getHeight() * scale).getStringWidthFloat (text));
}

TEST (SurfaceStyle, MeasureSetsLimitsFromTheTextWidthAtEachScale)
{
    struct Case { const char* text; float smallest, largest; };
    // A single space is not an empty text: it has a width and must set the limits like the other
    // rows.
    const Case cases[] = {
        { "Hello", 0.666f, 1.333f },
        { "Loop 12", 0.5f, 2.0f },
        { " ", 0.666f, 1.333f },
    };
    for (const auto& c : cases)
    {
        SurfaceStyle style;
        style.setFont (juce::Font (20.0f));
        style.setScaleRange (c.smallest, c.largest);
        SizeLimits limits (1, 2, 3);

        style.measure (c.text, limits);

        EXPECT_EQ (limits.getMinimum(), ceilWidth (c.text, style.getFont(), c.smallest)) << c.text;
        EXPECT_EQ (limits.getPreferred(), ceilWidth (c.text, style.getFont(), 1.0f)) << c.text;
        EXPECT_EQ (limits.getMaximum(), ceilWidth (c.text, style.getFont(), c.largest)) << c.text;
        // Guards against a font that measures nothing, where the equalities above would hold with
        // zeros on both sides.
        EXPECT_LT (limits.getMinimum(), limits.getMaximum()) << c.text;
    }
}

TEST (SurfaceStyle, MeasureOfAnEmptyTextLeavesTheLimitsAlone)
{
    const SurfaceStyle style;
    SizeLimits limits (4, 5, 6);

    style.measure ({}, limits);

    EXPECT_EQ (limits, SizeLimits (4, 5, 6));
}

// Paints the text with the style on a transparent image and answers the
// columns and rows that received ink.
struct Ink
{
    juce::Image image;
    // The starting values are reversed so that the first inked pixel replaces all four. A right
    // edge still at -1 means that nothing was drawn.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
};

Ink drawWith (const SurfaceStyle& style, juce::Rectangle<int> area, const juce::String& text)
{
    Ink ink { juce::Image (juce::Image::ARGB, 300, 60, true) };
    {
        // The inner scope destroys the Graphics object before the pixels are read, so that pending
        // drawing has reached the image.
        juce::Graphics g (ink.image);
        style.drawText (g, area, text);
    }
    for (int y = 0; y < ink.image.getHeight(); ++y)
        for (int x = 0; x < ink.image.getWidth(); ++x)
            if (ink.image.getPixelAt (x, y).getAlpha() != 0)
            {
                ink.left = std::min (ink.left, x);
                ink.right = std::max (ink.right, x);
                ink.top = std::min (ink.top, y);
                ink.bottom = std::max (ink.bottom, y);
            }
    return ink;
}

TEST (SurfaceStyle, DrawTextUsesTheStylesColourAndJustificationInsideTheArea)
{
    // The area spans x 20 to 220 and y 10 to 40 and leaves a margin in the 300 by 60 image, so ink
    // that strays outside it is recorded and not clipped by the image.
    const juce::Rectangle<int> area (20, 10, 200, 30);
    SurfaceStyle style;
    style.setColour (juce::Colours::red);

    style.setJustification (juce::Justification::centredLeft);
    const auto left = drawWith (style, area, "Pads");
    style.setJustification (juce::Justification::centredRight);
    const auto right = drawWith (style, area, "Pads");

    for (const auto* ink : { &left, &right })
    {
        // Stops here when there is no ink, because the rectangle below would be built from the
        // starting values.
        ASSERT_GE (ink->right, 0);
        EXPECT_TRUE (area.contains (juce::Rectangle<int> (ink->left, ink->top, ink->right - ink->left + 1,
                                                          ink->bottom - ink->top + 1)));
    }
    // A few pixels of slack allow for the blank space that glyphs carry at their sides.
    EXPECT_LT (left.left, area.getX() + 5);
    EXPECT_GT (right.right, area.getRight() - 5);

    // Only nearly opaque pixels are checked for colour, since faint edge pixels hold their colour
    // imprecisely. The count makes sure that the loop tested at least one.
    int solid = 0;
    for (int y = 0; y < left.image.getHeight(); ++y)
        for (int x = 0; x < left.image.getWidth(); ++x)
            if (const auto pixel = left.image.getPixelAt (x, y); pixel.getAlpha() > 200)
            {
                ++solid;
                EXPECT_GT (pixel.getRed(), 200);
                EXPECT_LT (pixel.getGreen(), 60);
                EXPECT_LT (pixel.getBlue(), 60);
            }
    EXPECT_GT (solid, 0);
}

TEST (SurfaceStyle, DrawTextEndsALongTextInAnEllipsisOnOneLine)
{
    const juce::String text ("The quick brown fox jumps over the lazy dog");
    const juce::Rectangle<int> narrow (10, 10, 80, 20);
    SurfaceStyle style;

    const auto shortened = drawWith (style, narrow, text);
    // The same text in a wide area reaches past x = 90, the right edge of the narrow one, which
    // proves that the narrow drawing really had to shorten it.
    const auto full = drawWith (style, { 10, 10, 290, 20 }, text);

    ASSERT_GE (shortened.right, 0);
    // One pixel of anti-aliasing may fall just outside the area on the left.
    EXPECT_GE (shortened.left, narrow.getX() - 1);
    EXPECT_LT (shortened.right, narrow.getRight());
    EXPECT_GE (shortened.top, narrow.getY());
    EXPECT_LT (shortened.bottom, narrow.getBottom());
    EXPECT_GT (full.right, narrow.getRight());

    // The line ends in dots, not in a cut-off letter: the last few inked
    // columns hold only a thin band of ink at the baseline.
    int bandTop = INT_MAX, bandBottom = -1;
    // Looks at the last six columns, the rightmost inked one included. Dots give a band at most 4
    // rows high that starts well below the top of the text, while a cut-off letter would usually
    // be taller.
    for (int x = shortened.right - 5; x <= shortened.right; ++x)
        for (int y = 0; y < shortened.image.getHeight(); ++y)
            if (shortened.image.getPixelAt (x, y).getAlpha() != 0)
            {
                bandTop = std::min (bandTop, y);
                bandBottom = std::max (bandBottom, y);
            }
    ASSERT_GE (bandBottom, 0);
    EXPECT_LE (bandBottom - bandTop, 3);
    EXPECT_GT (bandTop, shortened.top + 4);
}

// Restores the process-wide default style whatever a test does with it.
struct DefaultStyleGuard
{
    // The pointer is saved when the guard is created, so the guard must come before the first call
    // that sets a default. The destructor also runs when a failed assertion leaves the test early.
    SurfaceStyle* saved = SurfaceStyle::getDefaultStyle();
    ~DefaultStyleGuard() { SurfaceStyle::setDefaultStyle (saved); }
};

TEST (SurfaceStyleDefault, IsAbsentUntilSetAndThenTheSameObject)
{
    DefaultStyleGuard guard;
    EXPECT_EQ (SurfaceStyle::getDefaultStyle(), nullptr);

    // Declared after the guard, so it is destroyed first; the guard then puts back the earlier
    // default, and no pointer to this local style stays behind.
    SurfaceStyle style;
    SurfaceStyle::setDefaultStyle (&style);
    EXPECT_EQ (SurfaceStyle::getDefaultStyle(), &style);

    SurfaceStyle::setDefaultStyle (nullptr);
    EXPECT_EQ (SurfaceStyle::getDefaultStyle(), nullptr);
}
} // namespace
