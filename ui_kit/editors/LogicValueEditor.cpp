/*
 * Keeps a toggle button and a logic value in step. The button's clicks are listened to only
 * between editingStarted() and editingStopped(), and state taken from the value is set without
 * notification, so it does not come back as a click.
 */
#include "ui_kit/editors/LogicValueEditor.h"

#include "foundation/trelm/Type.h"

namespace trelm
{
LogicValueEditor::LogicValueEditor() : CustomValueEditor<juce::ToggleButton> (juce::String())
{
    setToggleState (false, juce::dontSendNotification);
    setEnabled (false);
}

LogicValueEditor::~LogicValueEditor()
{
    releaseValue();
}

bool LogicValueEditor::canEdit (const Value& value) const
{
    return value.getType()->isLogic (value.getPayload());
}

void LogicValueEditor::editingStarted()
{
    setToggleState (getValue()->getLogic(), juce::dontSendNotification);
    setEnabled (true);
    addListener (this);
}

void LogicValueEditor::editingStopped()
{
    removeListener (this);
    setToggleState (false, juce::dontSendNotification);
    setEnabled (false);
}

void LogicValueEditor::valueChanged (Value* value)
{
    if (value != nullptr && canEdit (*value))
        setToggleState (value->getLogic(), juce::dontSendNotification);
}

void LogicValueEditor::buttonClicked (juce::Button*)
{
    if (! getValue())
        return;
    const bool on = getToggleState();
    // The button has already taken its new state by now; a value that agrees with it is not
    // written again.
    if (on != getValue()->getLogic())
        getValue()->setLogic (on);
}
} // namespace trelm
