#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** The one writer of pack description text: JUCE's multi-line JSON layout (each property
    on its own line, two more spaces per level, CR LF line ends, JUCE's string escaping),
    with the description's own number form.

    - A double is printed with up to 20 significant digits and no trailing ".0"
      (0.5 -> 0.5, 120 -> 120); a value that is not finite as null, as JUCE does.
    - An int or a 64-bit int is printed plainly, a bool as true or false.
    - An array without elements is written as null, so a grid without pads reads
      "pads": null.

        auto text = toDescriptionText (object);
        writeDescriptionFile (folder.getChildFile ("4x4.json"), object);

    Any thread; no state. */
juce::String toDescriptionText (const juce::var& value);

/** A double as the description prints it: C's "%.20g" whatever the locale. */
juce::String descriptionNumberText (double value);

/** The short form of a number that stands inside a text (a version, a grid size in a
    file name): at most six significant digits, 4 -> "4", 1.5 -> "1.5"
    (samples::shortNumberText). */
juce::String shortNumberText (double value);

/** Writes the description text of `value` to `file` as UTF-8 without byte-order mark,
    creating the file's folder if needed. The text goes to a temporary file in the same
    folder, which then replaces the target, so a failed write leaves the old file whole;
    false then. */
bool writeDescriptionFile (const juce::File& file, const juce::var& value);
} // namespace quelbrane_engine
