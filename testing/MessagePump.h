#pragma once

#include <functional>

namespace quelbrane_testing
{
/** Runs the JUCE message loop on the calling (message) thread until the condition
    holds or the time-out passes. Returns whether the condition held.

    Tests use it to wait for posted messages and asynchronous updates, e.g.
        ASSERT_TRUE (pumpUntil ([&] { return listener.calls == 1; }));
*/
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Runs the message loop for the given time, delivering whatever is posted meanwhile. */
void pumpFor (int milliseconds);
} // namespace quelbrane_testing
