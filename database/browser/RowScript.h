#pragma once

#include <juce_core/juce_core.h>

namespace samples
{
/** Builds the script a list row runs from the template's handler text and the row's values
    (column values and "APP_" function values, name to value).

    Each outermost "{{...}}" placeholder is expanded on its own as a templated text is, with
    the row's values; what it gives is data (a pack's, a track's or a file's name) and enters
    the script only through `sorvane::escapeScriptText`, as a string literal:
    - inside a '...' or "..." string of the handler, as the escaped text (the handler's own
      quotes make the literal);
    - inside a `...` template string, as an embedded "${'...'}" literal, so that "${" in a
      value stays text;
    - in code, as a single-quoted literal of its own;
    - inside a comment or a regular expression, as nothing, since no literal can be placed
      there.
    Whatever the values hold, the script reads back exactly those texts and runs only the
    code the handler text itself holds. A "{{" without its closing "}}" is kept as written.

        buildRowScript ("loadPack('{{name}}')", row);  // loadPack('It\'s') for the name It's

    Pure: any thread. */
juce::String buildRowScript (const juce::String& handlerText, const juce::StringPairArray& values);
} // namespace samples
