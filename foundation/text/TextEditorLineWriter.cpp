/*
 * Adds each line, followed by a line feed, at the end of the editor's text.
 */
#include "foundation/text/TextEditorLineWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace trelm
{
void TextEditorLineWriter::writeLine (const juce::String& text)
{
    // This also drops any selection, which the insertion would otherwise replace.
    editor.moveCaretToEnd();
    editor.insertTextAtCaret (text);
    editor.insertTextAtCaret ("\n");
}
} // namespace trelm
