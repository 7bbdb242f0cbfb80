#pragma once

#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/processors/GraphSessionServices.h"
#include "foundation/core/RealtimeChecks.h"

#include <atomic>
#include <functional>
#include <memory>

namespace graph_test
{
/** The session as the graph's processors see it, for tests: a real engine beat clock, the
    callback lock the test's render loop holds around each block, and counters of what the
    processors asked for. Render offline with `renderBlock`, which marks the calling thread
    as the audio thread and holds the callback lock for the block, as the session does. */
class FakeGraphSession : public quelbrane_engine::GraphSessionServices
{
public:
    FakeGraphSession() { clock.prepare (44100.0); }

    quelbrane_engine::BeatClock* getBeatClock() override { return withClock ? &clock : nullptr; }
    bool isHostClockSynced() override { return hostClockSynced.load(); }
    juce::CriticalSection& getCallbackLock() override { return callbackLock; }
    bool hasOpenAudioDevice() override { return audioDeviceOpen.load(); }

    void startClockOnPlay() override
    {
        ++clockStartRequests;
        if (startsClock && ! clock.isRunning() && ! hostClockSynced.load())
            clock.start (-1.0);
    }

    std::unique_ptr<vorx::MediaSource> createMediaSource (std::unique_ptr<juce::AudioFormatReader> reader) override
    {
        ++mediaSourcesMade;
        if (reader == nullptr)
            return nullptr;
        return std::make_unique<vorx::MediaSource> (new vorx::ExtendedAudioFormatReader (reader.release(), true, true, false));
    }

    void refreshFocusedPadTracks (bool drum) override
    {
        ++trackRefreshes;
        lastRefreshWasDrum = drum;
    }

    /** One session block on the calling thread: marks it as the audio thread, holds the
        callback lock (tried, as the audio thread does; the test fails the block when it
        is taken), advances the clock by the block and runs render. Answers whether the
        block ran. */
    bool renderBlock (int numSamples, const std::function<void()>& render)
    {
        const core::ScopedRealtimeThread audioThread;
        const juce::ScopedTryLock lock (callbackLock);
        if (! lock.isLocked())
            return false;
        clock.advance (numSamples);
        render();
        return true;
    }

    quelbrane_engine::BeatClock clock;
    juce::CriticalSection callbackLock;
    bool withClock = true;
    bool startsClock = true;
    std::atomic<bool> hostClockSynced { false };
    std::atomic<bool> audioDeviceOpen { true };
    std::atomic<int> clockStartRequests { 0 };
    std::atomic<int> mediaSourcesMade { 0 };
    std::atomic<int> trackRefreshes { 0 };
    std::atomic<bool> lastRefreshWasDrum { false };
};
} // namespace graph_test
