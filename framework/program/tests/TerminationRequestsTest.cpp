#include "framework/program/TerminationRequests.h"
#include "testing/MessagePump.h"

#include <juce_events/juce_events.h>
// The run loop's own entry for calling one descriptor's callback, as a nested
// loop or a plug-in host does; not part of juce_events.h.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <vector>

namespace
{
/** A termination-request object that counts its requests, with the descriptor
    it gave the message loop. */
struct CountedTerminationRequests
{
    CountedTerminationRequests()
    {
        const auto before = juce::LinuxEventLoopInternal::getRegisteredFds();
        requests = std::make_unique<program::TerminationRequests> ([this] { ++count; });
        for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (std::find (before.begin(), before.end(), fd) == before.end())
                readEnd = fd;
    }

    std::unique_ptr<program::TerminationRequests> requests;
    int count = 0;
    int readEnd = -1;
};

class TerminationRequestSignal : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (TerminationRequestSignal, OneSignalIsOneRequestHoweverOftenTheLoopCallsBack)
{
    CountedTerminationRequests counted;
    ASSERT_TRUE (counted.requests->isActive());
    ASSERT_GE (counted.readEnd, 0);

    ASSERT_EQ (::raise (GetParam()), 0);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counted.count > 0; }));

    // A callback replayed after the byte was read, as JUCE's dispatch does after
    // a modal loop ran inside another callback, is no second request.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (counted.readEnd);
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (counted.readEnd);
    quelbrane_testing::pumpFor (20);
    EXPECT_EQ (counted.count, 1);

    // The next signal is a request of its own.
    ASSERT_EQ (::raise (GetParam()), 0);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counted.count > 1; }));
    EXPECT_EQ (counted.count, 2);
}

INSTANTIATE_TEST_SUITE_P (TermIntAndHup, TerminationRequestSignal, ::testing::Values (SIGTERM, SIGINT, SIGHUP));

TEST (TerminationRequests, ACallbackWithNothingToReadAsksNothing)
{
    CountedTerminationRequests counted;
    ASSERT_GE (counted.readEnd, 0);
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (counted.readEnd);
    EXPECT_EQ (counted.count, 0);
}

TEST_P (TerminationRequestSignal, TheHandlerLeavesErrnoAsItFoundIt)
{
    CountedTerminationRequests counted;
    ASSERT_TRUE (counted.requests->isActive());
    ASSERT_GE (counted.readEnd, 0);

    // A full pipe makes the handler's write fail, which sets errno inside the handler.
    const int capacity = ::fcntl (counted.readEnd, F_SETPIPE_SZ, 4096);
    ASSERT_GT (capacity, 0);
    for (int i = 0; i < capacity; ++i)
        ASSERT_EQ (::raise (GetParam()), 0);

    for (const int known : { EDOM, EINTR, 0 })
    {
        errno = known;
        ::raise (GetParam());
        EXPECT_EQ (errno, known);
    }

    // The pipe's bytes are one request.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counted.count > 0; }));
    quelbrane_testing::pumpFor (20);
    EXPECT_EQ (counted.count, 1);
}
