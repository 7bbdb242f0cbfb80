/*
 * Checks kelt::measureTextWidths(), which reports a text's width at two scales and at the font's
 * own size, against widths that JUCE gives for fonts of the scaled height.
 */
#include "ui_kit/helpers/FontHelpers.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Widths
{
    // No text measures -1, so a width the call leaves unwritten shows up as a failure.
    int atA = -1, own = -1, atB = -1;
};

Widths measure (const juce::String& text, const juce::Font& font, float a, float b)
{
    Widths w;
    kelt::measureTextWidths (text, font, a, b, w.atA, w.own, w.atB);
    return w;
}

// The expected width before rounding. It scales the font's height and measures again, because the
// tests must not assume that width grows exactly in step with height.
float exactWidth (const juce::String& text, const juce::Font& font, float scale)
{
    return font.withHeight (font.getHeight() * scale).getStringWidthFloat (text);
}

TEST (MeasureTextWidths, EachWidthIsTheScaledFontsWidthRoundedUp)
{
    const juce::Font fonts[] = { juce::Font(), juce::Font (20.0f), juce::Font (9.5f, juce::Font::bold) };
    const char* texts[] = { "Hello", "iiii", "Wide WWW text", "x" };

    for (const auto& font : fonts)
    {
        for (const auto* text : texts)
        {
            const auto w = measure (text, font, 0.666f, 1.333f);

            EXPECT_EQ (w.own, (int) std::ceil (font.getStringWidthFloat (text))) << text;
            EXPECT_EQ (w.atA, (int) std::ceil (exactWidth (text, font, 0.666f))) << text;
            EXPECT_EQ (w.atB, (int) std::ceil (exactWidth (text, font, 1.333f))) << text;
            EXPECT_GT (w.own, 0) << text;
        }
    }
}

TEST (MeasureTextWidths, WidthsFollowTheScalesInTheirOwnOrder)
{
    const juce::Font font (16.0f);

    const auto growing = measure ("Quelbrane", font, 0.5f, 2.0f);
    EXPECT_LT (growing.atA, growing.own);
    EXPECT_LT (growing.own, growing.atB);

    // Swapping the scales must swap the two outer results and leave the middle one alone: results
    // follow argument order, not size.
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
