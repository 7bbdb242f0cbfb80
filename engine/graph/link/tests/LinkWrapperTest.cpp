/*
 * Drives a wrapper from createLinkWrapper through its requests, captures and reads while Link is
 * off, and checks what the audio thread would see. Tempo and beat requests stay pending until
 * captureAudioState takes them, and getAudioState then hands out the captured tempo, phase and
 * peer count, so each test keeps the order request, capture, read. The cast to LinkWrapperImpl
 * opens the pending flags, the settings and the static forwards that stand in for Link's own
 * callbacks. Further tests cover listener lifetime and that captures neither allocate nor lock.
 */
#include "engine/graph/link/LinkWrapperImpl.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

// Link stays disabled in every test here: nothing may be announced on the machine's own
// network. The tests with a second peer run in a network namespace (LinkPeersTest.cpp).
namespace ableton_link_wrapper
{
namespace
{
// Starts from values that no test forwards, so a field still holding 999 or -1 shows that no
// callback came.
struct LinkRecordingListener : LinkWrapper::Listener
{
    void numPeersChanged (unsigned peers) override { lastPeers = peers; }
    void tempoChanged (double bpm) override { lastTempo = bpm; }

    unsigned lastPeers = 999;
    double lastTempo = -1.0;
};

// Counts this process's descriptors whose link target reads like "socket:[12345]".
int linkWrapperOpenSockets()
{
    int sockets = 0;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd"))
    {
        // With an error code, a descriptor closed between the listing and the read is skipped
        // instead of throwing.
        std::error_code error;
        const auto target = std::filesystem::read_symlink (entry.path(), error);
        if (! error && target.string().rfind ("socket:", 0) == 0)
            ++sockets;
    }
    return sockets;
}

TEST (LinkWrapperAlone, StartsDisabledAtZerosAndOpensNoSocket)
{
    // Taken before the wrapper exists, so sockets the process already holds cancel out in the
    // comparison at the end.
    const auto socketsBefore = linkWrapperOpenSockets();
    auto wrapper = createLinkWrapper();
    EXPECT_FALSE (wrapper->isEnabled());

    // None of these is the expected zero, so a read that left its outputs untouched would fail
    // below.
    double tempo = -1.0, phase = -1.0;
    unsigned peers = 99;
    wrapper->getAudioState (&tempo, &phase, &peers);
    EXPECT_EQ (tempo, 0.0);
    EXPECT_EQ (phase, 0.0);
    EXPECT_EQ (peers, 0u);

    auto& impl = static_cast<LinkWrapperImpl&> (*wrapper);
    EXPECT_EQ (impl.getQuantum(), 32.0);
    EXPECT_EQ (impl.getSampleRate(), 44100.0);
    wrapper->setSampleRate (48000.0);
    EXPECT_EQ (impl.getSampleRate(), 48000.0);

    // The zeros last only until the first capture: from then on even a disabled Link gives a
    // tempo, 120, and a phase within the default quantum of 32.
    wrapper->captureAudioState();
    wrapper->getAudioState (&tempo, &phase, &peers);
    EXPECT_DOUBLE_EQ (tempo, 120.0);
    EXPECT_GE (phase, 0.0);
    EXPECT_LT (phase, 32.0);
    // A disabled Link has nothing to send with: it holds no socket.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (linkWrapperOpenSockets(), socketsBefore);
}

TEST (LinkWrapperAlone, TempoRequestsApplyAtTheNextCaptureAndDuplicatesDoNothing)
{
    auto wrapper = createLinkWrapper();
    auto& impl = static_cast<LinkWrapperImpl&> (*wrapper);
    // A request only sets the pending flag; the capture takes it and clears the flag.
    wrapper->setTempo (140.0);
    EXPECT_TRUE (impl.isTempoRequestPending());
    wrapper->captureAudioState();
    EXPECT_FALSE (impl.isTempoRequestPending());
    wrapper->setTempo (0.0); // the request was taken, leaving 0: asking for 0 is no change
    EXPECT_FALSE (impl.isTempoRequestPending());

    wrapper->setTempo (150.0);
    wrapper->captureAudioState();
    wrapper->setTempo (150.0); // taken already: a new request, harmless
    wrapper->captureAudioState();
    double tempo = 0.0;
    // Null stands for a value the caller does not want.
    wrapper->getAudioState (&tempo, nullptr, nullptr);
    EXPECT_DOUBLE_EQ (tempo, 150.0);

    // A tempo below zero must leave the timeline as it was, so 150 is still there after the
    // capture.
    wrapper->setTempo (-5.0);
    wrapper->captureAudioState();
    wrapper->getAudioState (&tempo, nullptr, nullptr);
    EXPECT_DOUBLE_EQ (tempo, 150.0);
}

TEST (LinkWrapperAlone, ABeatRequestAloneForcesTheBeatAndASecondWaitsForTheFirst)
{
    auto wrapper = createLinkWrapper();
    auto& impl = static_cast<LinkWrapperImpl&> (*wrapper);
    wrapper->setQuantum (640.0);
    wrapper->requestBeat (10.0);
    // Made while 10 is still pending. One capture leaves nothing pending and the phase near 10, so
    // the second request neither replaces the first nor queues behind it.
    wrapper->requestBeat (20.0);
    EXPECT_TRUE (impl.isBeatRequestPending());
    wrapper->captureAudioState();
    EXPECT_FALSE (impl.isBeatRequestPending());
    double phase = 0.0;
    wrapper->getAudioState (nullptr, &phase, nullptr);
    EXPECT_NEAR (phase, 10.0, 1e-3);
}

TEST (LinkWrapperAlone, PhaseOfQuantumSixHundredFortyWrapsToZero)
{
    auto wrapper = createLinkWrapper();
    wrapper->setQuantum (640.0);
    // 0.05 beats short of the wrap, which is 25 ms at 120 bpm. After the sleep of 100 ms, or 0.2
    // beats, the phase is about 0.15; the bound of 1.0 is reached only 525 ms after the first
    // capture, which leaves room for a slow machine.
    wrapper->requestBeat (639.95);
    wrapper->captureAudioState();
    double tempo = 0.0, phase = 0.0;
    wrapper->getAudioState (&tempo, &phase, nullptr);
    EXPECT_DOUBLE_EQ (tempo, 120.0);
    EXPECT_GE (phase, 639.95 - 1e-6);
    EXPECT_LT (phase, 640.0);

    // 120 bpm is 2 beats a second: 100 ms later the phase has passed 640 and wrapped.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    wrapper->captureAudioState();
    wrapper->getAudioState (nullptr, &phase, nullptr);
    EXPECT_GE (phase, 0.0);
    EXPECT_LT (phase, 1.0);
}

TEST (LinkWrapperAlone, ListenersAreKeptOnceAndReachedThroughTheLiveWrapper)
{
    // Declared outside the block so that they outlive the wrapper that holds pointers to them.
    LinkRecordingListener first, second;
    {
        auto wrapper = createLinkWrapper();
        wrapper->addListener (&first);
        wrapper->addListener (&first);
        wrapper->addListener (&second);
        // A null listener is accepted, and the forwards that follow must still work.
        wrapper->addListener (nullptr);
        LinkWrapperImpl::forwardPeers (2);
        LinkWrapperImpl::forwardTempo (101.0);
        EXPECT_EQ (first.lastPeers, 2u);
        EXPECT_EQ (second.lastTempo, 101.0);

        wrapper->removeListener (&second);
        // Removing a listener that is no longer registered does nothing.
        wrapper->removeListener (&second);
        LinkWrapperImpl::forwardTempo (102.0);
        EXPECT_EQ (first.lastTempo, 102.0);
        EXPECT_EQ (second.lastTempo, 101.0);
    }
    // Gone: callbacks that still come reach nobody.
    LinkWrapperImpl::forwardTempo (103.0);
    // The wrapper went while this listener was still registered, so 102 staying here shows that
    // the static forward found no wrapper to go through.
    EXPECT_EQ (first.lastTempo, 102.0);
}

TEST (LinkWrapperAlone, TheCaptureNeitherAllocatesNorLocks)
{
    auto wrapper = createLinkWrapper();
    wrapper->setQuantum (640.0);
    // One capture beforehand keeps any work done only the first time out of the count.
    wrapper->captureAudioState();
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    {
        // Marks this thread as a real-time one for the lock check, until the block ends.
        core::ScopedRealtimeThread audioThread;
        quelbrane_testing::AllocationCounter counter;
        for (int block = 0; block < 100; ++block)
        {
            // The two requests fall inside the measured loop, so making them and the captures that
            // apply them are counted too.
            if (block == 10)
                wrapper->setTempo (133.0);
            if (block == 20)
                wrapper->requestBeat (4.0);
            wrapper->captureAudioState();
            double tempo = 0.0, phase = 0.0;
            unsigned peers = 0;
            wrapper->getAudioState (&tempo, &phase, &peers);
        }
        // Read inside the block but checked outside it, since the assertions may allocate
        // themselves.
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
}
} // namespace
} // namespace ableton_link_wrapper
