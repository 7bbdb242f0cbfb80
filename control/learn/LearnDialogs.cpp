/*
 * Shows the learn questions as modal JUCE alert windows and joins the names of conflicting targets
 * into one quoted list for their text.
 */
#include "control/learn/LearnDialogs.h"

namespace control
{
namespace learn_dialogs_detail
{
class AlertLearnDialogs : public LearnDialogs
{
public:
    SharedAnswer askAddOrReassign (const juce::String& title, const juce::String& message, const juce::String& addText,
                                   const juce::String& reassignText, const juce::String& cancelText) override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        switch (juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, addText,
                                                       reassignText, cancelText))
        {
            case 1:
                return SharedAnswer::add;
            case 2:
                return SharedAnswer::reassign;
            // JUCE gives 0 for the third button; anything but 1 or 2 counts as cancel.
            default:
                return SharedAnswer::cancel;
        }
    }

    bool askAssign (const juce::String& title, const juce::String& message, const juce::String& assignText,
                    const juce::String& cancelText) override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, assignText, cancelText);
    }
};
} // namespace learn_dialogs_detail

LearnDialogs& LearnDialogs::getAlerts()
{
    // Built on the first call and shared by later callers, so the returned reference stays valid
    // until the program exits.
    static learn_dialogs_detail::AlertLearnDialogs alerts;
    return alerts;
}

juce::String formatConflictList (const juce::StringArray& texts)
{
    juce::String list;
    const int count = texts.size();
    // With two texts the first gets a trailing space and the second a leading ampersand, giving
    // "A" & "B". A single text gets no separator, since count - 2 is -1.
    for (int i = 0; i < count; ++i)
    {
        if (i > 0 && i == count - 1)
            list << "& ";
        list << "\"" << texts[i] << "\"";
        if (i < count - 2)
            list << ", ";
        else if (i == count - 2)
            list << " ";
    }
    // An empty list gives an empty string, without the full stop.
    if (count > 0)
        list << ".";
    return list;
}
} // namespace control
