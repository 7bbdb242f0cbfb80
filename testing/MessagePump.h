#pragma once

#include <atomic>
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

/** Delivers everything posted to the message thread so far, and what that posts
    in turn, the given number of rounds over (JUCE's text fields tell their
    listeners through posted messages). False when a round did not come through. */
bool flushPostedMessages (int rounds = 2);

/** Waits, without running the message loop, until a condition that other threads
    make true holds or the time-out passes. Returns whether the condition held.
    For tests whose message thread must not deliver anything meanwhile, or that
    wait off the message thread, e.g.
        ASSERT_TRUE (waitUntil ([&] { return worker.finished.load(); }));
*/
bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

/** A listener part that, the first time it is called, posts to the message thread and
    waits up to 5 s for the post to run, as a listener that needs the user interface
    does; later calls return at once. Tests check that the message thread stayed free
    to answer (`answered`) while the listener waited. */
struct MessageThreadWaiter
{
    void waitForMessageThreadOnce();

    std::atomic<bool> entered { false }, answered { false }, done { false };
};
} // namespace quelbrane_testing
