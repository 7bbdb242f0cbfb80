/*
 * Shows the computer keyboard's controller mapping in a preferences page: an editor over the
 * shared keyboard controller list, filled from the control centre when the page is made.
 */
#include "shell/KeyboardSettings.h"

#include "control/centre/ControlCenter.h"
#include "control/controllers/KeyboardControllerList.h"
#include "mapping/editors/ControllerMappingEditor.h"

namespace quelbrane_engine
{
KeyboardSettingsComponent::KeyboardSettingsComponent (control::ControlCenter& centre)
    : editor (std::make_unique<control::ControllerMappingEditor> (control::KeyboardControllerList::getInstance()))
{
    addAndMakeVisible (*editor);
    // Index 0 is the first mapping of the keyboard type. It is looked up once, so an open page
    // keeps the mapping it was made with.
    editor->edit (centre.getControllerMapping (control::ControllerMapping::keyboard, 0));
}

KeyboardSettingsComponent::~KeyboardSettingsComponent() = default;

void KeyboardSettingsComponent::resized()
{
    editor->setBounds (getLocalBounds());
}

KeyboardSettings::KeyboardSettings (control::ControlCenter& controlCentre) : centre (controlCentre) {}

KeyboardSettings::~KeyboardSettings() = default;

juce::Component* KeyboardSettings::createComponent()
{
    return new KeyboardSettingsComponent (centre);
}
} // namespace quelbrane_engine
