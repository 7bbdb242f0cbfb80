#pragma once

namespace quelbrane_testing
{
/** Names the running test case when a test binary dies of a fatal signal or overruns
    its deadline. A ctest entry runs a whole binary (or a shard of it) with GoogleTest's
    brief output, which prints no case until it ends: without these the log of a crash
    or a hang would not say which case it was.

    The shared test main calls both once, before the tests run, on the main thread:
        quelbrane_testing::reportTheCaseThatCrashes();
        const quelbrane_testing::Deadline deadline (quelbrane_testing::deadlineFromEnvironment());
*/
void reportTheCaseThatCrashes();

/** Seconds from QUELBRANE_TEST_DEADLINE_SECONDS, which the ctest registration sets a
    little under the entry's timeout; 0 (no deadline) when it is not set. */
int deadlineFromEnvironment();

/** While it lives, a thread waits for the deadline; past it, the running case is named
    on stderr and the process ends with a failure (ctest's own timeout kills without a
    word). A deadline of 0 or less starts no thread. Not copyable; destroyed on the
    thread that made it. */
class Deadline
{
public:
    explicit Deadline (int seconds);
    ~Deadline();

    Deadline (const Deadline&) = delete;
    Deadline& operator= (const Deadline&) = delete;

private:
    struct Watch;
    Watch* watch = nullptr;
};
} // namespace quelbrane_testing
