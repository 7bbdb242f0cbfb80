/*
 * Binds an editor to one value at a time: edit releases the old value, checks the new one, listens
 * to it and only then calls editingStarted.
 */
#include "ui_kit/editors/ValueEditor.h"

namespace trelm
{
namespace
{
using EditingFinished = core::NullaryNotification<ValueEditor, ValueEditorListener, &ValueEditorListener::editingFinished>;
} // namespace

ValueEditor::~ValueEditor()
{
    releaseValue();
}

// The value is cleared before editingStopped runs, so the hook finds getValue empty; a second call
// does nothing.
void ValueEditor::releaseValue()
{
    if (value)
    {
        value->removeValueListener (this);
        value = nullptr;
        editingStopped();
    }
}

bool ValueEditor::edit (const core::Ref<Value>& newValue)
{
    const core::Ref<Value> keep (newValue); // the argument may be our own reference
    releaseValue();
    if (! keep || ! canEdit (*keep))
        return false;
    value = keep;
    value->addValueListener (this);
    editingStarted();
    return true;
}

void ValueEditor::valueTypeChanged (Value*)
{
    edit (core::Ref<Value> (value));
}

void ValueEditor::notifyEditingFinished()
{
    if (! value)
        return;
    EditingFinished n;
    editorListeners.notify (this, n);
}
} // namespace trelm
