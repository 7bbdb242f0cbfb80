/*
 * Keeps the footer's text in step with the catalogue: an update told on the catalogue's thread
 * triggers an async update, which sets the label on the message thread.
 */
#include "packs/storeui/ListFooter.h"

namespace quelbrane_engine
{
ListFooter::ListFooter (Inapplist& storeCatalogue) : catalogue (storeCatalogue)
{
    label.setColour (juce::Label::textColourId, juce::Colour (textColour));
    label.setJustificationType (juce::Justification::centred);
    // Added hidden, as there is no date to show until the first update.
    addChildComponent (label);
    catalogue.addListener (this);
}

ListFooter::~ListFooter()
{
    catalogue.removeListener (this);
    // Comes after the removal, so no late catalogue call can trigger another update once this one
    // is cancelled.
    cancelPendingUpdate();
}

StoreGenericButton* ListFooter::setButton (const juce::String& text, juce::Button::Listener* listener)
{
    button = std::make_unique<StoreGenericButton> (text);
    button->addListener (listener);
    addAndMakeVisible (*button);
    resized();
    return button.get();
}

void ListFooter::resized()
{
    label.setBounds (getLocalBounds());
    // In a footer of 400 by 40 the button sits at x 280, y 10 and measures 120 by 20.
    if (button != nullptr)
        button->setBounds (getWidth() - 120, 10, 120, getHeight() - 20);
}

// Catalogue thread: the text is read and shown on the message thread.
void ListFooter::inapplistUpdated (Inapplist&)
{
    triggerAsyncUpdate();
}

void ListFooter::handleAsyncUpdate()
{
    label.setText (TRANS ("Last store update: ") + catalogue.getLastDateUpdated(), juce::dontSendNotification);
    label.setVisible (true);
}
} // namespace quelbrane_engine
