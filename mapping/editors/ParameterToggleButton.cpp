/*
 * Forwards clicks of a JUCE toggle button as parameter changes and turns its state into the text
 * that is stored and loaded.
 */
#include "mapping/editors/ParameterToggleButton.h"

namespace mapping
{
ParameterToggleButton::ParameterToggleButton (const juce::String& componentName)
    : ParameterEditor (componentName), button (componentName)
{
    addAndMakeVisible (button);
    button.addListener (this);
}

ParameterToggleButton::~ParameterToggleButton() { button.removeListener (this); }

// Without dontSendNotification, JUCE would call buttonClicked here, and a value loaded through
// setValueText would come back as a user's change.
void ParameterToggleButton::setToggleState (bool shouldBeOn) { button.setToggleState (shouldBeOn, juce::dontSendNotification); }

juce::String ParameterToggleButton::getValueText() const { return getToggleState() ? "on" : "off"; }

void ParameterToggleButton::setValueText (const juce::String& text) { setToggleState (text == "on"); }

void ParameterToggleButton::buttonClicked (juce::Button*) { notifyParameterChanged(); }

void ParameterToggleButton::resized() { button.setBounds ((getWidth() - buttonWidth) / 2, 0, buttonWidth, getHeight()); }
} // namespace mapping
