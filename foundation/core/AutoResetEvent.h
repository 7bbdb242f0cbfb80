#pragma once

#include <condition_variable>
#include <mutex>

namespace core
{
/** An event that releases one waiter per signal and resets itself on a successful wait.
    Any thread may signal, reset or wait. */
class AutoResetEvent
{
public:
    AutoResetEvent() = default;
    AutoResetEvent (const AutoResetEvent&) = delete;
    AutoResetEvent& operator= (const AutoResetEvent&) = delete;

    bool signal();
    bool reset();

    /** True only when the event was signalled within the time-out; a negative
        time-out waits for ever. A successful wait resets the event. */
    bool wait (int timeoutMs);

private:
    std::mutex lock;
    std::condition_variable condition;
    bool signalled = false;
};
} // namespace core
