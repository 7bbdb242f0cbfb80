/*
 * Supplies the defaults a widget inherits for whatever it does not override: setters and
 * notifications ignore their arguments, and queries answer false, null, empty text or a
 * default-constructed value. The one default that does work is the single template argument, which
 * is passed on to the version taking a set.
 */
#include "skin/core/ComponentAdditionalBehaviour.h"

namespace sorvane
{
void ComponentAdditionalBehaviour::applyStyle (const LayoutComponentStyle&, SkinSource*, bool) {}

void ComponentAdditionalBehaviour::initialiseFromElement (const LayoutComponentStyle&, const juce::String&, SkinSource*,
                                                          ScriptHost*, const juce::XmlElement*)
{
}

bool ComponentAdditionalBehaviour::interceptsMouseClicks() const { return false; }
bool ComponentAdditionalBehaviour::isHeavyWeight() const { return false; }
juce::Component* ComponentAdditionalBehaviour::getNativeWindowComponent() const { return nullptr; }
void* ComponentAdditionalBehaviour::getNativeHandle() const { return nullptr; }
// The listener is not kept, so a widget whose native handle can change has to override this and
// the removal together, or nobody hears of the new handle.
void ComponentAdditionalBehaviour::addHandleChangeListener (HandleChangeListener*) {}
void ComponentAdditionalBehaviour::removeHandleChangeListener (HandleChangeListener*) {}

juce::String ComponentAdditionalBehaviour::getText() const { return {}; }
void ComponentAdditionalBehaviour::setText (const juce::String&) {}

void ComponentAdditionalBehaviour::setBackgroundColor (const juce::String&) {}
void ComponentAdditionalBehaviour::setBackgroundColorActive (const juce::String&) {}
void ComponentAdditionalBehaviour::setBackgroundOverlayColor (const juce::String&) {}
void ComponentAdditionalBehaviour::setBackgroundOverlayColorActive (const juce::String&) {}
void ComponentAdditionalBehaviour::setBorderColor (const juce::String&) {}
void ComponentAdditionalBehaviour::setBorderColorOver (const juce::String&) {}

// None of these three defaults consults another, so a widget with template texts has to override
// them together to give consistent answers.
bool ComponentAdditionalBehaviour::applyTemplateArguments (const juce::StringPairArray&) { return false; }
bool ComponentAdditionalBehaviour::hasTemplateArguments() const { return false; }
void ComponentAdditionalBehaviour::addTemplateArgumentNames (juce::StringArray&) const {}

// The inner call is virtual: a widget that overrides only applyTemplateArguments also handles
// single arguments, and its answer is returned unchanged.
bool ComponentAdditionalBehaviour::applyTemplateArgument (const juce::String& name, const juce::String& value)
{
    juce::StringPairArray arguments (true);
    arguments.set (name, value);
    return applyTemplateArguments (arguments);
}

void ComponentAdditionalBehaviour::addedToParent() {}
void ComponentAdditionalBehaviour::layoutComputed() {}

// An override that stores the state has to return true itself, since false tells the caller it was
// not taken.
bool ComponentAdditionalBehaviour::setControlState (const control::ControlAddress&, const control::ControlValue&) { return false; }
control::ControlValue ComponentAdditionalBehaviour::getControlValue (const control::ControlAddress&) const { return {}; }

void ComponentAdditionalBehaviour::setParameter (const juce::String&, const juce::String&) {}
} // namespace sorvane
