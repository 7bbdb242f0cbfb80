/*
 * Puts the indent text in front of each line, repeated depth times the repeat count, and hands the
 * result to the target writer.
 */
#include "foundation/text/PrettyLinePrinter.h"

namespace trelm
{
PrettyLinePrinter::PrettyLinePrinter (LineWriter& targetWriter, const juce::String& indent, int repeatPerLevel, int initialDepth)
    : indentText (indent), repeat (repeatPerLevel), depth (initialDepth), target (targetWriter)
{
}

void PrettyLinePrinter::writeLine (const juce::String& text)
{
    const int count = depth * repeat;
    // More outdents than indents make the count negative; such lines pass through unindented.
    if (count <= 0 || indentText.isEmpty())
        target.writeLine (text);
    else
        target.writeLine (juce::String::repeatedString (indentText, count) + text);
}
} // namespace trelm
