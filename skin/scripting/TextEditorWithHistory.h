#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sorvane
{
/** A one-line text editor that remembers the lines entered in it: Return keeps the line
    and clears the editor, Up and Down step back and forth through the kept lines, the
    step past the newest giving an empty line again.

        TextEditorWithHistory commandLine (50);
        commandLine.addListener (&console);   // hears Return before the editor clears itself

    The editor is its own first text-editor listener. JUCE calls listeners from the last
    added to the first, so a listener added afterwards reads the line on Return before the
    editor keeps and clears it.

    At most `capacity` lines are kept; once full, the oldest goes. After each Return the
    browse position is one past the newest line. With nothing kept, Up and Down change
    nothing; both keys are always consumed, so they never move the focus.

    Threads: message thread only. */
class TextEditorWithHistory : public juce::TextEditor,
                              private juce::TextEditor::Listener
{
public:
    explicit TextEditorWithHistory (int capacity);
    ~TextEditorWithHistory() override;

    int getCapacity() const noexcept { return capacity; }
    /** The kept lines, oldest first. */
    const juce::StringArray& getHistory() const noexcept { return history; }
    /** 0 ... number of kept lines; the number itself is the empty line after the newest. */
    int getBrowsePosition() const noexcept { return browsePosition; }

    bool keyPressed (const juce::KeyPress& key) override;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void browse (int step);

    const int capacity;
    juce::StringArray history;
    int browsePosition = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextEditorWithHistory)
};
} // namespace sorvane
