#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{
class LookAndFeel;
} // namespace juce

namespace trelm
{
class SizeLimits;

/** How a surface writes its text: font, the range of scales its text may be
    shown at, colour, justification, two flags and an optional look-and-feel
    (not owned; it must outlive the style).

    A value: surfaces hold their own copy or inherit one up the component
    tree, ending at the process-wide default style. Copying takes the font,
    scale range, colour, justification, first flag and look-and-feel; the
    second flag belongs to the object and is neither copied nor compared.

    Message thread (it measures with fonts and hands out look-and-feels). */
class SurfaceStyle
{
public:
    SurfaceStyle() = default;
    SurfaceStyle (const SurfaceStyle& other);
    SurfaceStyle& operator= (const SurfaceStyle& other);

    const juce::Font& getFont() const noexcept { return font; }
    void setFont (const juce::Font& newFont) { font = newFont; }

    /** The smallest and largest factors applied to the font's height when text is measured. */
    float getSmallestScale() const noexcept { return smallestScale; }
    float getLargestScale() const noexcept { return largestScale; }
    void setScaleRange (float smallest, float largest) noexcept;

    juce::Colour getColour() const noexcept { return colour; }
    void setColour (juce::Colour newColour) noexcept { colour = newColour; }

    /** JUCE justification flags. */
    int32_t getJustification() const noexcept { return justification; }
    void setJustification (int32_t flags) noexcept { justification = flags; }

    bool getFirstFlag() const noexcept { return firstFlag; }
    void setFirstFlag (bool on) noexcept { firstFlag = on; }
    bool getSecondFlag() const noexcept { return secondFlag; }
    void setSecondFlag (bool on) noexcept { secondFlag = on; }

    /** The style's own look-and-feel, or null. */
    juce::LookAndFeel* getLookAndFeel() const noexcept { return lookAndFeel; }
    void setLookAndFeel (juce::LookAndFeel* newLookAndFeel) noexcept { lookAndFeel = newLookAndFeel; }
    /** The style's own look-and-feel, else JUCE's default one. */
    juce::LookAndFeel& effectiveLookAndFeel() const;

    /** True when any copied field differs (the second flag is ignored). */
    bool differs (const SurfaceStyle& other) const;
    friend bool operator== (const SurfaceStyle& a, const SurfaceStyle& b) { return ! a.differs (b); }

    /** Sets the limits to the text's width at the smallest scale (minimum), at
        the font's own height (preferred) and at the largest scale (maximum).
        A text that measures 0 at the font's own height leaves them as they were. */
    void measure (const juce::String& text, SizeLimits& limits) const;

    /** Writes the text on one line into the area with the style's font, colour
        and justification, ending in an ellipsis when it does not fit. */
    void drawText (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text) const;

    /** The style used where no surface has one of its own: null until set. Not
        owned; whoever sets it keeps it alive until it is reset to null. */
    static SurfaceStyle* getDefaultStyle() noexcept;
    static void setDefaultStyle (SurfaceStyle* style) noexcept;

private:
    juce::Font font;
    float smallestScale = 0.666f;
    float largestScale = 1.333f;
    juce::Colour colour { 0xff222529u };  // opaque dark grey: 34, 37, 41
    int32_t justification = juce::Justification::left;
    bool firstFlag = false;
    bool secondFlag = false;
    juce::LookAndFeel* lookAndFeel = nullptr;
};
} // namespace trelm
