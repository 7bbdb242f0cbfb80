/*
 * Lists the paths in a JUCE warning window that is kept between calls, and blocks the caller until
 * the user closes it.
 */
#include "engine/session/MissingFilesAlert.h"

namespace quelbrane_engine
{
ModalMissingFilesAlert::ModalMissingFilesAlert() = default;

ModalMissingFilesAlert::~ModalMissingFilesAlert() = default;

void ModalMissingFilesAlert::show (const juce::StringArray& paths)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (window == nullptr)
    {
        window = std::make_unique<juce::AlertWindow> (juce::translate ("Missing files:"), juce::String(),
                                                      juce::MessageBoxIconType::WarningIcon);
        window->addButton (juce::translate ("OK"), 0, juce::KeyPress (juce::KeyPress::returnKey),
                           juce::KeyPress (juce::KeyPress::escapeKey));
    }

    window->setMessage (paths.joinIntoString ("\n"));
    // This nested loop goes on dispatching messages, so timers and other callbacks may run before
    // show returns.
    window->runModalLoop();
    window->setMessage (juce::String());
}
} // namespace quelbrane_engine
