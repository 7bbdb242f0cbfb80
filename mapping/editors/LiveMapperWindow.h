#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace control
{
/** The base of the learn windows: an alert window with a title and a message,
    no icon, run modally by the controller mapping that learns. Message thread only. */
class LiveMapperWindow : public juce::AlertWindow
{
public:
    LiveMapperWindow (const juce::String& title, const juce::String& message)
        : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, nullptr)
    {
    }
};
} // namespace control
