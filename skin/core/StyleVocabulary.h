#pragma once

#include "skin/core/LayoutComponentStyle.h"

namespace sorvane
{
/** The names a style-sheet rule may give a property, and how each reads its text.

    Every property of `LayoutComponentStyle` goes by its style-sheet name and is parsed with
    its own value type ("margin-top" as an Int, so "12%" reads 12; "color" as a colour
    expression; "width" as a position...). Four shorthands give the same whole text to four
    properties: "border" (the four border widths), "border-radius" (the four corner radii),
    "margin" and "padding"; there is no one-to-four-value form. "background-drawable",
    "background-drawable-active" and every name that starts or ends with "_" are accepted and
    ignored. Names compare exactly.

        LayoutComponentStyle style;
        StyleVocabulary::read (style, "margin", "8px", {});   // four margins of 8

    Looking a name up costs the same whatever the number of names; reading costs what the
    value type's reader costs, which is linear in the text's length.

    Pure functions over the style given; callable on any thread for styles that thread owns. */
struct StyleVocabulary
{
    enum class Kind
    {
        property,  // one property of the style
        shorthand, // four properties of the style
        ignored,   // accepted, no effect
        unknown    // not a style property name
    };

    static Kind classify (const juce::String& name);

    /** Sets the named property (or the four of a shorthand) from the text, marking it set.
        Booleans that name keys ask `keyIsDown`; without one, the real keyboard. Answers
        false, changing nothing, for an unknown name. */
    static bool read (LayoutComponentStyle& style, const juce::String& name, const juce::String& text,
                      const LayoutBool::KeyIsDown& keyIsDown);
};
} // namespace sorvane
