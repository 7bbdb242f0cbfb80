/*
 * Carries value changes from a parameter control to its listeners, and lays out one control with
 * an optional caption in fixed pixel rows. Setting a caption lays the component out again at once.
 */
#include "mapping/core/ParameterEditor.h"

namespace mapping
{
ParameterEditor::ParameterEditor (const juce::String& componentName) : juce::Component (componentName) {}

void ParameterEditor::notifyParameterChanged()
{
    core::NullaryNotification<ParameterEditor, ParameterEditorListener, &ParameterEditorListener::parameterChanged> changed;
    listeners.notify (this, changed);
}

ParameterComponent::ParameterComponent (std::unique_ptr<ParameterEditor> controlToShow) : control (std::move (controlToShow))
{
    // A control is required, since the next line and resized dereference it without a null test.
    jassert (control != nullptr);
    addAndMakeVisible (*control);
}

void ParameterComponent::setCaption (const juce::String& captionText)
{
    caption = std::make_unique<juce::Label> (captionText, captionText + juce::translate (":"));
    caption->setJustificationType (juce::Justification::centred);
    caption->setFont (juce::Font (10.0f, juce::Font::italic));
    addAndMakeVisible (*caption);
    // Adding a child does not change this component's size, so JUCE would not call resized;
    // without this call the new label would keep empty bounds.
    resized();
}

void ParameterComponent::resized()
{
    const int w = getWidth();
    if (caption == nullptr)
    {
        control->setBounds (2, 2, w - 4, 20);
        return;
    }

    if (caption->getText().isNotEmpty())
    {
        caption->setBounds (2, 2, w - 4, 10);
        // The caption covers y 2 to 12 and the control 14 to 34.
        control->setBounds (2, 14, w - 4, 20);
    }
    else
    {
        caption->setBounds (2, 2, w - 4, 0);
        control->setBounds (2, 4, w - 4, 20);
    }
}
} // namespace mapping
