/*
 * Implements the editors for a colour and for a choice among named options, keeping the stored
 * value and the widgets in step. A changed value reaches show(), which sets the widget; a change
 * by the user comes back through a listener callback, which writes the value. To keep the two
 * directions from chasing each other, the colour editor stores only a colour that differs, and the
 * radio buttons are set without notification.
 */
#include "framework/settings/ColourAndEnumerationEditors.h"

namespace settings
{
void ColourPropertyValue::fromText (const juce::String& text)
{
    // The top byte is the alpha, so "ff0000" reads as a fully transparent red and "ffff0000" as an
    // opaque one. Text without hexadecimal digits gives 0, transparent black, not the opaque
    // default.
    colour = juce::Colour ((juce::uint32) text.getHexValue32());
}

juce::String ColourPropertyValue::toText() const
{
    return juce::String::toHexString ((int) colour.getARGB());
}

//==============================================================================
bool ColourPropertyEditor::canEdit (const PropertyValue& value) const
{
    return value.getCustomAs<ColourPropertyValue>().has_value();
}

juce::Component* ColourPropertyEditor::createComponent (PropertyValue& value) const
{
    return new ColourPropertyEditorComponent (value, opaque);
}

ColourPropertyEditorComponent::ColourPropertyEditorComponent (PropertyValue& v, bool opaque)
    : PropertyComponent (v), selector (opaque, juce::Colours::white)
{
    addAndMakeVisible (selector);
    selector.addChangeListener (this);
    // The listener is already attached, so this first show may call back; the comparison there
    // keeps it from storing anything.
    show();
}

ColourPropertyEditorComponent::~ColourPropertyEditorComponent()
{
    selector.removeChangeListener (this);
}

juce::Colour ColourPropertyEditorComponent::storedColour() const
{
    // A value that holds no colour is shown as the default, opaque black.
    return value.getCustomAs<ColourPropertyValue>().value_or (ColourPropertyValue()).getColour();
}

void ColourPropertyEditorComponent::show()
{
    selector.setColour (storedColour(), true);
}

void ColourPropertyEditorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Showing the stored colour also reports back here; only a new colour is stored.
    if (selector.getColour() != storedColour())
        value.setCustom (ColourPropertyValue (selector.getColour()));
}

void ColourPropertyEditorComponent::resized()
{
    selector.setBounds (getLocalBounds().reduced (4));
}

//==============================================================================
EnumerablePropertyEditor::EnumerablePropertyEditor (const juce::StringArray& l, const juce::StringArray& t, bool v)
    : labels (l), tooltips (t), vertical (v)
{
}

juce::Component* EnumerablePropertyEditor::createComponent (PropertyValue& value) const
{
    return new EnumerablePropertyEditorComponent (value, labels, tooltips, vertical);
}

// Whether the value is an index or a label is settled here, from its type at this moment, and not
// looked at again.
EnumerablePropertyEditorComponent::EnumerablePropertyEditorComponent (PropertyValue& v, const juce::StringArray& labels,
                                                                      const juce::StringArray& tooltips, bool vert)
    : PropertyComponent (v), stringMode (v.isString()), vertical (vert)
{
    for (int i = 0; i < labels.size(); ++i)
    {
        auto button = std::make_unique<pelmora::LocalisedToggleButton> (labels[i]);
        button->setRadioGroupId (1);
        button->addListener (this);
        // With a different number of tooltips they could not be matched to the labels, so none is
        // used.
        if (tooltips.size() == labels.size())
            button->setTooltip (tooltips[i]);
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
    setEnabled (value.isEnabled());
    show();
}

EnumerablePropertyEditorComponent::~EnumerablePropertyEditorComponent()
{
    for (auto& button : buttons)
        button->removeListener (this);
}

// Brings the buttons in line with the value. A string that matches no label changes neither the
// buttons nor the value, whereas a bad index is replaced: with three options, 5 selects the first
// and stores 0.
void EnumerablePropertyEditorComponent::show()
{
    if (buttons.empty())
        return;

    if (stringMode)
    {
        // Compares button names, which are the labels as given, since that is also what store()
        // writes.
        const auto text = value.getString();
        for (auto& button : buttons)
            if (button->getName() == text)
                button->setToggleState (true, juce::dontSendNotification);
        return;
    }

    const int index = value.getInt();
    if (juce::isPositiveAndBelow (index, (int) buttons.size()))
    {
        buttons[(size_t) index]->setToggleState (true, juce::dontSendNotification);
        return;
    }
    // The first option stands in for an index the list does not have, and is
    // stored even when its button was already on (and so would send nothing).
    buttons.front()->setToggleState (true, juce::dontSendNotification);
    store();
}

void EnumerablePropertyEditorComponent::store()
{
    // Stays -1 when no button is on, which is stored as an empty string or as index 0.
    int first = -1;
    for (size_t i = 0; i < buttons.size() && first < 0; ++i)
        if (buttons[i]->getToggleState())
            first = (int) i;

    if (stringMode)
        value.setString (first >= 0 ? buttons[(size_t) first]->getName() : juce::String());
    else
        value.setInt (juce::jmax (0, first));
}

void EnumerablePropertyEditorComponent::buttonClicked (juce::Button* button)
{
    // Switching a radio button on first switches the others off, each with a
    // click of its own, before the new one is on: storing then would store a
    // selection that is about to change.
    if (! button->getToggleState())
        return;
    store();
    // Reads the value back, so the buttons show what it now holds.
    show();
}

void EnumerablePropertyEditorComponent::resized()
{
    const int count = (int) buttons.size();
    if (count == 0)
        return;
    for (int i = 0; i < count; ++i)
    {
        auto& button = *buttons[(size_t) i];
        // Each button runs from one rounded edge to the next, so the sizes add up exactly: a width
        // of 100 for three buttons gives edges 0, 33, 66 and 100, and widths 33, 33 and 34.
        if (vertical)
            button.setBounds (0, getHeight() * i / count, getWidth(), getHeight() * (i + 1) / count - getHeight() * i / count);
        else
            button.setBounds (getWidth() * i / count, 0, getWidth() * (i + 1) / count - getWidth() * i / count, getHeight());
    }
}

} // namespace settings
