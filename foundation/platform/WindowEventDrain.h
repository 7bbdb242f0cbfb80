#pragma once

#include <memory>

namespace core
{
/** Hands JUCE's message loop the window-system events that wait unseen in the
    X library's own queue.

    JUCE's Linux loop handles X events only when the X connection's socket wakes
    it. A request that waits for the server's answer outside that handler (a
    repaint, the focus check of the top-level windows, asking whether a window is
    minimised) reads every event that came before the answer into the library's
    queue and leaves the socket empty, so those events wait until some other X
    traffic arrives: a key release could wait for the next mouse move, and a loop
    would go on playing.

    While any drain exists, one timer on the message thread looks at that queue
    every `intervalMs` and, when events wait, runs JUCE's handler for the X
    connection, which handles them as if the socket had woken the loop. Without
    an X display it does nothing.

    Any number may exist at once; they share the one timer, which stops with the
    last of them. Message thread only. */
class WindowEventDrain
{
public:
    WindowEventDrain();
    ~WindowEventDrain();

    WindowEventDrain (const WindowEventDrain&) = delete;
    WindowEventDrain& operator= (const WindowEventDrain&) = delete;

    /** Hands over the events that wait now; true when any waited. */
    static bool dispatchWaitingEvents();

    /** The events read from the X server that JUCE has not handled yet. */
    static int countWaitingEvents();

    static constexpr int intervalMs = 10;

private:
    class Ticker;
    std::shared_ptr<Ticker> ticker;
};
} // namespace core
