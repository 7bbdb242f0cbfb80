#pragma once

#include "mapping/core/ParameterEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mapping
{
/** A parameter control made of one toggle button, 70 pixels wide and centred, whose
    value text is "on" or "off". A click tells the listeners; setting the state in
    code (`setToggleState`, `setValueText`) tells no one. Message thread only. */
class ParameterToggleButton : public ParameterEditor,
                              private juce::Button::Listener
{
public:
    /** The name is also the button's text. */
    explicit ParameterToggleButton (const juce::String& componentName);
    ~ParameterToggleButton() override;

    bool getToggleState() const { return button.getToggleState(); }
    void setToggleState (bool shouldBeOn);

    juce::String getValueText() const override;
    /** On exactly for "on" (case-sensitive). */
    void setValueText (const juce::String& text) override;

    juce::ToggleButton& getButton() noexcept { return button; }

    void resized() override;

    static constexpr int buttonWidth = 70;

private:
    void buttonClicked (juce::Button*) override;

    juce::ToggleButton button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterToggleButton)
};
} // namespace mapping
