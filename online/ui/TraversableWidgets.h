#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace remote_media
{
/** A text button that the Return key clicks when it is enabled. */
class TraversableTextButton : public juce::TextButton
{
public:
    TraversableTextButton (const juce::String& name, const juce::String& tooltip);
    bool keyPressed (const juce::KeyPress& key) override;
};

/** A text editor whose Tab key moves the focus to the next sibling (Shift+Tab: the
    previous one) instead of typing a tab. */
class TraversableTextEditor : public juce::TextEditor
{
public:
    TraversableTextEditor (const juce::String& name, juce::juce_wchar passwordCharacter = 0);
    bool keyPressed (const juce::KeyPress& key) override;
};
} // namespace remote_media
