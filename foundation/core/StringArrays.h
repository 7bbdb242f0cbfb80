#pragma once

#include <juce_core/juce_core.h>

namespace core
{
/** Splits text at blanks, line ends and tabs, appending the pieces to `array`.
    With `handleQuotes` set and `keepQuotes` clear, a double-quoted stretch is one
    piece without its quotes; otherwise JUCE's tokenizer does the work (keeping
    quotes when it handles them). Returns the number of strings appended. */
int tokenize (juce::StringArray& array, const juce::String& text, bool handleQuotes, bool keepQuotes);

int countEqual (const juce::StringArray& array, const juce::String& text);
void reverse (juce::StringArray& array);
void swapElements (juce::StringArray& array, int i, int j);

/** A copy of `array` without every element that occurs in `other`. */
juce::StringArray without (const juce::StringArray& array, const juce::StringArray& other);

/** Hooks around the JUCE message loop, called by the program object; empty. */
void beforeMainLoop();
void afterMainLoop();
} // namespace core
