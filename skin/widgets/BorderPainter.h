#pragma once

#include "skin/core/LayoutProperties.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace sorvane
{
class LayoutComponentStyle;

/** Paints a widget's border and gives the outline that the widget clips its content to:
    per-side widths, per-corner radii (cubic corners), a colour for each state, solid or
    dashed, or a custom outline given by the widget.

    Style changes merge: `applyStyle` copies only the properties the style sets. The
    outline and its stroke are built when the geometry or style changes, so `paint`
    allocates nothing.

        if (border.hasBorder())
            border.clipToOutline (g);
        ... background, content, text ...
        if (border.hasBorder())
            border.paint (g);

    Held by value by its widget; message thread only, no locks. */
class BorderPainter
{
public:
    enum Type { none = -1, solid = 0, dashed = 1 };

    BorderPainter();
    virtual ~BorderPainter();

    /** Answers whether any corner is rounded. */
    virtual bool applyStyle (const LayoutComponentStyle& style);

    void setPosition (int newX, int newY);
    void setSize (int newWidth, int newHeight);
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    void setActive (bool shouldBeActive) noexcept   { active = shouldBeActive; }
    void setOver (bool shouldBeOver) noexcept       { over = shouldBeOver; }

    bool hasBorder() const noexcept { return borderShown; }
    bool hasRadius() const noexcept { return radiusShown; }

    /** A clockwise outline of the area from its top-left corner: the sides with a width, or
        all four with `allSides`; a corner is rounded only where both its sides are drawn,
        its radius held to half the shorter side of the area. A missing side breaks the
        outline into separate pieces. */
    void getOutlinePath (juce::Path& path, bool allSides) const;
    /** The all-sides outline, kept for clipping. */
    const juce::Path& getClipOutline() const noexcept { return clipOutline; }
    /** Reduces the clip region to the all-sides outline: a plain rectangle when no corner is
        rounded, which the renderer clips far more cheaply than a path. A rounded outline is
        clipped within a rectangle a pixel around the area first, so its cost does not grow
        with a clip region larger than the area (an unclipped widget's paint gets the
        window's). */
    void clipToOutline (juce::Graphics& g) const;

    /** A custom outline replaces the sides and corners when stroked; empty clears it. */
    void setOutline (const juce::Path& newOutline);

    void setColourText (const juce::String& text);
    void setOverColourText (const juce::String& text);

    /** The colour for the current state. */
    juce::Colour chooseColour() const;

    void paint (juce::Graphics& g);

    int getType() const noexcept { return type; }
    static int getLiveCount() noexcept { return liveCount.load(); }

private:
    void rebuild();

    int x = 0, y = 0, width = 0, height = 0;
    bool enabled = true, active = false, over = false;
    LayoutColor colour, disabledColour, activeColour, overColour, activeOverColour;
    int type = none;
    int top = 0, bottom = 0, left = 0, right = 0;
    int radiusTopLeft = 0, radiusBottomLeft = 0, radiusTopRight = 0, radiusBottomRight = 0;
    juce::Path outline;
    bool borderShown = false, radiusShown = false;

    juce::Path clipOutline, stroke;

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE (BorderPainter)
};
} // namespace sorvane
