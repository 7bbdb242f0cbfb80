/*
 * Ties a window's life to its close button: it takes over the content when built, and on closing
 * notifies its listeners before deleting itself.
 */
#include "mapping/mapped/PopupWindow.h"

namespace mapped
{
void PopupWindowListener::popupWindowClosing (PopupWindow*) {}

PopupWindow::PopupWindow (const juce::String& title, std::unique_ptr<juce::Component> content)
    : juce::DocumentWindow (title, juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setContentOwned (content.release(), false);
}

PopupWindow::~PopupWindow() = default;

void PopupWindow::closeButtonPressed()
{
    core::NullaryNotification<PopupWindow, PopupWindowListener, &PopupWindowListener::popupWindowClosing> closing;
    listeners.notify (this, closing);
    // Must stay the last statement: no member may be used after it.
    delete this;
}
} // namespace mapped
