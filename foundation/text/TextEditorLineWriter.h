#pragma once

#include "foundation/text/LineWriter.h"

namespace juce
{
class TextEditor;
}

namespace trelm
{
/** Appends each line at the end of a text editor's text, wherever the user left
    the caret (a log view). The editor must outlive the writer; message thread only.
*/
class TextEditorLineWriter : public LineWriter
{
public:
    explicit TextEditorLineWriter (juce::TextEditor& target) : editor (target) {}

    void writeLine (const juce::String& text) override;

private:
    juce::TextEditor& editor;
};
} // namespace trelm
