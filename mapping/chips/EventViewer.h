#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mapped
{
/** The text view of the command viewer window: read-only, multi-line with word
    wrap, white text on black. The command viewer chip appends its log lines to
    it on the message thread. Message thread only, as every component. */
class EventViewer : public juce::TextEditor
{
public:
    EventViewer();
};
} // namespace mapped
