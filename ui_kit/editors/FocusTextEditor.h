#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelt
{
/** A juce::TextEditor that also tells its listeners when it gains the keyboard
    focus (JUCE's own listener hears only of the focus being lost).

    Focus listeners are held as plain pointers, each once, never owned; the
    default body does nothing. Message thread only. */
class FocusTextEditor : public juce::TextEditor
{
public:
    class FocusListener
    {
    public:
        virtual ~FocusListener() = default;
        /** Called after the text field took the focus (and, when it selects
            all on focus, after the text was selected). */
        virtual void textEditorFocusGained (juce::TextEditor&) {}
    };

    using juce::TextEditor::TextEditor;

    void addFocusListener (FocusListener* listener) { focusListeners.add (listener); }
    void removeFocusListener (FocusListener* listener) { focusListeners.remove (listener); }

    void focusGained (FocusChangeType cause) override;

private:
    juce::ListenerList<FocusListener> focusListeners;
};
} // namespace kelt
