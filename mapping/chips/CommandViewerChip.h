#pragma once

#include "control/chips/ControlCommandPin.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace mapped
{
class EventViewer;

/** Logs every control command that reaches its "input" into the command viewer
    window's text view, one line per command: "<time> : command code: <command>",
    the time being the arrival time on a 12-hour clock with seconds. Nothing is
    logged while no view is attached, and a newly attached view starts empty.

    Threads: the circuit may be driven from any thread (a MIDI input's, say),
    but the view is a component. So a command's line is made on the driving
    thread and queued under `queueLock`; one posted update appends the queued
    lines on the message thread. The view is attached and detached on the
    message thread (`setEditor`), which also drops the lines not yet shown.
    Destroy the chip on the message thread. */
class CommandViewerChip : public mapping::Chip, private juce::AsyncUpdater
{
public:
    /** Milliseconds since 1970, as `juce::Time::currentTimeMillis`. */
    using Clock = std::function<int64_t()>;

    CommandViewerChip();
    ~CommandViewerChip() override;

    void inputChanged (mapping::ChipPin* pin) override;

    /** Attaches the view that the log goes to, or detaches it (null); the view
        is not owned. Message thread. */
    void setEditor (EventViewer* viewer);
    EventViewer* getEditor() const;

    /** Replaces the clock the line times come from; before the chip is driven. */
    void setClock (Clock newClock);

private:
    void handleAsyncUpdate() override;

    control::ControlCommandPin* const input = new control::ControlCommandPin (this);
    Clock clock;

    // Message thread only.
    juce::Component::SafePointer<EventViewer> editor;

    // Guarded by queueLock: whether lines are wanted, which view they are for
    // (counts attachments), and those not yet shown.
    juce::CriticalSection queueLock;
    bool logging = false;
    uint32_t viewNumber = 0;
    juce::StringArray queuedLines;
};
} // namespace mapped
