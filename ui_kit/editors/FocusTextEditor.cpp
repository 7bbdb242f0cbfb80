#include "ui_kit/editors/FocusTextEditor.h"

namespace kelt
{
void FocusTextEditor::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    // A listener may delete the field while it is told.
    juce::Component::BailOutChecker checker (this);
    focusListeners.callChecked (checker, [this] (FocusListener& l) { l.textEditorFocusGained (*this); });
}
} // namespace kelt
