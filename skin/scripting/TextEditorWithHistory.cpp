#include "skin/scripting/TextEditorWithHistory.h"

namespace sorvane
{
TextEditorWithHistory::TextEditorWithHistory (int capacityToUse)
    : capacity (juce::jmax (1, capacityToUse))
{
    // First in the list, so called last: other listeners read the line before it goes.
    addListener (this);
    setWantsKeyboardFocus (true);
}

TextEditorWithHistory::~TextEditorWithHistory()
{
    removeListener (this);
}

bool TextEditorWithHistory::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::upKey))
    {
        browse (-1);
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::downKey))
    {
        browse (1);
        return true;
    }
    return juce::TextEditor::keyPressed (key);
}

void TextEditorWithHistory::browse (int step)
{
    if (history.isEmpty())
        return;
    browsePosition = juce::jlimit (0, history.size(), browsePosition + step);
    // Past the newest line the array answers an empty text: the fresh line.
    setText (history[browsePosition], true);
    moveCaretToEnd();
}

void TextEditorWithHistory::textEditorReturnKeyPressed (juce::TextEditor&)
{
    history.add (getText());
    if (history.size() > capacity)
        history.remove (0);
    browsePosition = history.size();
    clear();
}
} // namespace sorvane
