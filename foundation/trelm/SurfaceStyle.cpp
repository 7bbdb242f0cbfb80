/*
 * Holds one set of text settings and uses it to copy, compare, measure and draw. Measuring works
 * across the scale range, while drawing takes the font at its own height. The default style is a
 * single pointer shared by the whole process and has no lock, so it relies on the message-thread
 * rule.
 */
#include "foundation/trelm/SurfaceStyle.h"

#include "foundation/trelm/SizeLimits.h"
#include "foundation/text/FontHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace trelm
{
namespace
{
SurfaceStyle* defaultStyle = nullptr;
} // namespace

// The in-class initialisers run before the assignment, so a copy starts with its second flag false
// whatever the source holds.
SurfaceStyle::SurfaceStyle (const SurfaceStyle& other)
{
    *this = other;
}

SurfaceStyle& SurfaceStyle::operator= (const SurfaceStyle& other)
{
    font = other.font;
    smallestScale = other.smallestScale;
    largestScale = other.largestScale;
    colour = other.colour;
    justification = other.justification;
    firstFlag = other.firstFlag;
    lookAndFeel = other.lookAndFeel;
    return *this;
}

void SurfaceStyle::setScaleRange (float smallest, float largest) noexcept
{
    smallestScale = smallest;
    largestScale = largest;
}

juce::LookAndFeel& SurfaceStyle::effectiveLookAndFeel() const
{
    return lookAndFeel != nullptr ? *lookAndFeel : juce::LookAndFeel::getDefaultLookAndFeel();
}

bool SurfaceStyle::differs (const SurfaceStyle& other) const
{
    // Names the same fields as operator=, so a field added to one belongs in the other too. The
    // scales compare exactly, without a tolerance.
    return font != other.font
        || smallestScale != other.smallestScale
        || largestScale != other.largestScale
        || colour != other.colour
        || justification != other.justification
        || firstFlag != other.firstFlag
        || lookAndFeel != other.lookAndFeel;
}

void SurfaceStyle::measure (const juce::String& text, SizeLimits& limits) const
{
    int smallest = 0, own = 0, largest = 0;
    kelt::measureTextWidths (text, font, smallestScale, largestScale, smallest, own, largest);
    // The width at the font's own height decides whether any of the three is stored.
    if (own != 0)
        limits.set (smallest, own, largest);
}

void SurfaceStyle::drawText (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text) const
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, juce::Justification (justification), true);
}

SurfaceStyle* SurfaceStyle::getDefaultStyle() noexcept
{
    return defaultStyle;
}

void SurfaceStyle::setDefaultStyle (SurfaceStyle* style) noexcept
{
    defaultStyle = style;
}
} // namespace trelm
