/*
 * Adds keyboard handling to two stock widgets: Return clicks the enabled button, and Tab steps the
 * focus through the parent's children in child order. Other keys go on to the base class.
 */
#include "online/ui/TraversableWidgets.h"

namespace remote_media
{
TraversableTextButton::TraversableTextButton (const juce::String& name, const juce::String& tooltip)
    : juce::TextButton (name, tooltip)
{
}

bool TraversableTextButton::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey && isEnabled())
    {
        triggerClick();
        return true;
    }
    return juce::TextButton::keyPressed (key);
}

TraversableTextEditor::TraversableTextEditor (const juce::String& name, juce::juce_wchar passwordCharacter)
    : juce::TextEditor (name, passwordCharacter)
{
}

bool TraversableTextEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return juce::TextEditor::keyPressed (key);

    if (auto* parent = getParentComponent())
    {
        const int index = parent->getIndexOfChildComponent (this);
        // Past either end the lookup gives null and the focus stays: Shift+Tab in child 0 asks for
        // child -1.
        const int target = index + (key.getModifiers().isShiftDown() ? -1 : 1);
        if (auto* sibling = parent->getChildComponent (target))
            sibling->grabKeyboardFocus();
    }
    return true;
}
} // namespace remote_media
