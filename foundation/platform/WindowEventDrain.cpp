// JUCE hands out its X connection only with the X headers, whose macros must not
// reach other sources: this file stays out of the unity build and the shared
// precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "foundation/platform/WindowEventDrain.h"

#include "foundation/core/TimerSource.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace core
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
::Display* jucesDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
#endif
} // namespace

// Real time on the message thread, in the rounds of the program's other timers.
class WindowEventDrain::Ticker : private core::PumpedTimer
{
public:
    Ticker() : core::PumpedTimer (core::TimerSource::getReal()) { startTimer (intervalMs); }
    ~Ticker() override { stopTimerForGood(); }

private:
    void timerCallback() override { dispatchWaitingEvents(); }
};

WindowEventDrain::WindowEventDrain()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Message thread only, like the drains that share it.
    static std::weak_ptr<Ticker> shared;
    ticker = shared.lock();
    if (ticker == nullptr)
    {
        ticker = std::make_shared<Ticker>();
        shared = ticker;
    }
}

WindowEventDrain::~WindowEventDrain()
{
    JUCE_ASSERT_MESSAGE_THREAD
}

int WindowEventDrain::countWaitingEvents()
{
#if JUCE_LINUX || JUCE_BSD
    if (auto* display = jucesDisplay())
        // Only looks at the library's queue: no request goes to the server.
        return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
#endif
    return 0;
}

bool WindowEventDrain::dispatchWaitingEvents()
{
    JUCE_ASSERT_MESSAGE_THREAD
#if JUCE_LINUX || JUCE_BSD
    if (countWaitingEvents() > 0)
        if (auto* display = jucesDisplay())
        {
            // JUCE's handler takes every event the library holds, not only what
            // the socket brings.
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (
                juce::X11Symbols::getInstance()->xConnectionNumber (display));
            return true;
        }
#endif
    return false;
}
} // namespace core
