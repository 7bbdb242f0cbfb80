/*
 * Shows a truth value as one of two combo box items, id 1 for false and id 2 for true, and writes
 * the picked one back. Selections made from the value are silent, so they do not reach
 * comboBoxChanged().
 */
#include "ui_kit/editors/PrettyBoolEditors.h"

#include "foundation/trelm/Type.h"

namespace trelm
{
PrettyBoolSelectorEditor::PrettyBoolSelectorEditor (const Type& type)
    : CustomValueEditor<juce::ComboBox> (juce::String()), selectorType (type)
{
    setEditableText (false);
    addItem ("No", 1);
    addItem ("Yes", 2);
    addListener (this);
}

PrettyBoolSelectorEditor::~PrettyBoolSelectorEditor()
{
    releaseValue();
    removeListener (this);
}

void PrettyBoolSelectorEditor::show()
{
    if (getValue() && canEdit (*getValue()))
        setSelectedId (getValue()->getPayload().getBool() ? 2 : 1, juce::dontSendNotification);
}

void PrettyBoolSelectorEditor::editingStopped()
{
    // Id 0 selects no item, so an unbound editor shows neither answer.
    setSelectedId (0, juce::dontSendNotification);
}

void PrettyBoolSelectorEditor::comboBoxChanged (juce::ComboBox*)
{
    if (! getValue())
        return;
    ValuePayload payload;
    payload.set<bool> (getSelectedId() != 1);
    // Holds the value through set(), during which a listener may unbind the editor.
    const core::Ref<Value> value (getValue());
    value->set (selectorType, payload);
    notifyEditingFinished();
}
} // namespace trelm
