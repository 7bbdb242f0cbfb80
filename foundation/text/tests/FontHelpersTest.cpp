/*
 * Checks the pixel widths measured for a text at a font's own size and at two scales of it. The
 * reference is the same text laid out by JUCE with the font height multiplied by the scale, so the
 * tests hold for whatever default font the machine provides.
 */
#include "foundation/text/FontHelpers.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Widths
{
    // No real width is negative, so -1 shows an output that was never written, even for empty
    // text, where 0 is expected.
    int atA = -1, own = -1, atB = -1;
};

Widths measure (const juce::String& text, const juce::Font& font, float a, float b)
{
    Widths w;
    kelt::measureTextWidths (text, font, a, b, w.atA, w.own, w.atB);
    return w;
}

// The advance of the text as JUCE lays it out in a line, glyph by glyph.
float laidOutWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement line;
    line.addLineOfText (font, text, 0.0f, 0.0f);
    // The -1 takes in all glyphs and `true` counts white space too; as the line starts at x = 0,
    // its right edge is its width.
    return line.getBoundingBox (0, -1, true).getRight();
}

TEST (MeasureTextWidths, EachWidthHoldsTheTextLaidOutAtThatScaleToTheNextWholePixel)
{
    const juce::Font fonts[] = { juce::Font(), juce::Font (20.0f), juce::Font (9.5f, juce::Font::bold) };
    const char* texts[] = { "Hello", "iiii", "Wide WWW text", "x" };
    constexpr float scaleA = 0.666f, scaleB = 1.333f;

    for (const auto& font : fonts)
    {
        for (const auto* text : texts)
        {
            SCOPED_TRACE (juce::String (text) + " at " + juce::String (font.getHeight()));
            const auto w = measure (text, font, scaleA, scaleB);
            const std::pair<int, float> measuredAndLaidOut[] = {
                { w.atA, laidOutWidth (text, font.withHeight (font.getHeight() * scaleA)) },
                { w.own, laidOutWidth (text, font) },
                { w.atB, laidOutWidth (text, font.withHeight (font.getHeight() * scaleB)) },
            };
            for (const auto& [measured, laidOut] : measuredAndLaidOut)
            {
                EXPECT_GT (laidOut, 0.0f);
                // Together the two bounds demand rounding up: a laid-out width of 41.2 allows only
                // 42. The 0.001 forgives float noise, so 42.0005 may still measure as 42.
                EXPECT_GE ((float) measured, laidOut - 0.001f);
                EXPECT_LT ((float) measured, laidOut + 1.0f);
            }
        }
    }
}

TEST (MeasureTextWidths, WidthsFollowTheScalesInTheirOwnOrder)
{
    const juce::Font font (16.0f);

    const auto growing = measure ("Quelbrane", font, 0.5f, 2.0f);
    EXPECT_LT (growing.atA, growing.own);
    EXPECT_LT (growing.own, growing.atB);

    // With the scales swapped the outputs swap too: they follow the argument positions and are not
    // sorted by size.
    const auto shrinking = measure ("Quelbrane", font, 2.0f, 0.5f);
    EXPECT_EQ (shrinking.atA, growing.atB);
    EXPECT_EQ (shrinking.own, growing.own);
    EXPECT_EQ (shrinking.atB, growing.atA);
}

TEST (MeasureTextWidths, EmptyTextMeasuresZeroAtEveryScale)
{
    const auto w = measure ({}, juce::Font (14.0f), 0.666f, 1.333f);
    EXPECT_EQ (w.atA, 0);
    EXPECT_EQ (w.own, 0);
    EXPECT_EQ (w.atB, 0);
}
} // namespace
