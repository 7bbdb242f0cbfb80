/*
 * Sets up a text view that the user can't edit but code can still append to.
 */
#include "mapping/chips/EventViewer.h"

namespace mapped
{
EventViewer::EventViewer()
{
    setReadOnly (true);
    setMultiLine (true, true);
    setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    setColour (juce::TextEditor::textColourId, juce::Colours::white);
}
} // namespace mapped
