#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace control
{
/** The questions learn mode asks when a learned event is assigned elsewhere
    already. The engines compose every text (translated) and ask through this
    interface, so a test can answer in place of the user.

    The program's answers come from `getAlerts`: JUCE alert windows with the
    warning icon, run modally on the message thread. Message thread only. */
class LearnDialogs
{
public:
    /** The three answers of the question for controllers that let one event drive
        several commands. */
    enum class SharedAnswer
    {
        add,
        reassign,
        cancel
    };

    virtual ~LearnDialogs() = default;

    /** Three buttons, in this order: add, re-assign, cancel. */
    virtual SharedAnswer askAddOrReassign (const juce::String& title, const juce::String& message, const juce::String& addText,
                                           const juce::String& reassignText, const juce::String& cancelText) = 0;

    /** Two buttons, assign and cancel; true for assign. */
    virtual bool askAssign (const juce::String& title, const juce::String& message, const juce::String& assignText,
                            const juce::String& cancelText) = 0;

    /** The modal alert windows the program shows. */
    static LearnDialogs& getAlerts();
};

/** The texts of the conflicts as one list: every text in double quotes, the last
    two joined by " & ", the others followed by ", ", a full stop at the end.
    Three texts A, B, C give "A", "B" & "C". — and a single text "A". */
juce::String formatConflictList (const juce::StringArray& texts);
} // namespace control
