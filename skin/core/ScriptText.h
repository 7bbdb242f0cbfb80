#pragma once

#include <juce_core/juce_core.h>

namespace sorvane
{
/** The one rule for putting a text into script source: the text's characters as a
    single-quoted JavaScript string literal would hold them, without the quotes. Backslashes
    and both quotes get a backslash; line ends, the two Unicode line separators, NUL and
    the other control characters become escapes; "</" becomes "<\/". Whatever the text holds,
    the literal reads back as exactly that text and ends where the caller's quote ends it:
    texts from packs, files and controllers never become code. Pure: any thread. */
juce::String escapeScriptText (const juce::String& text);

/** A number as a script number literal: six significant digits, with a point whatever the
    locale, and NaN, Infinity and -Infinity by their script names. Pure: any thread. */
juce::String scriptNumber (double value);

/** "('" + escaped argument + "');": the caller puts the function name in front. */
juce::String buildScriptCall (const juce::String& argument);
} // namespace sorvane
