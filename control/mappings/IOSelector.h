#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace control
{
/** The component from which a controller's input and output device is chosen
    (the MIDI device selector derives from it). A timer refreshes the list of
    available devices while the component lives.

    Message thread only. */
class IOSelector : public juce::Component,
                   public juce::Timer
{
public:
    /** Starts refreshing every `intervalMs` milliseconds; 0 (or less) never refreshes by itself. */
    explicit IOSelector (int intervalMs);
    ~IOSelector() override;

    /** The current choice as text. */
    virtual void getSelectionText (juce::String& text) = 0;
    /** Selects the entry with that text (the empty text selects nothing), then
        calls `selectionChanged` with it. */
    virtual void setSelectionText (const juce::String& text) = 0;
    /** Reacts to a new choice. */
    virtual void selectionChanged (const juce::String& text) = 0;
    /** Rebuilds the list of available devices. */
    virtual void refresh() = 0;

    void timerCallback() override { refresh(); }
};
} // namespace control
