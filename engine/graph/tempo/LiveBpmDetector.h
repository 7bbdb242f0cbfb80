#pragma once

#include "audio_engine/processors/VorxAudioProcessor.h"
#include "effects/units/ChannelsBuffer.h"
#include "engine/graph/tempo/LiveBpmDetectorListener.h"
#include "engine/graph/tempo/TempoAnalyzer.h"

#include <atomic>
#include <cstdint>

namespace quelbrane_engine
{
/** Listens to the audio it is handed, keeps about ten seconds of it in two capture buffers
    and, on its worker thread "LiveBpmDetector", runs the tempo analysis over and over;
    every result reaches the listener on the message thread (about one every five seconds
    once ten seconds were heard). Each analysis hears one unbroken stretch: two capture
    buffers that follow each other, every sample of both. A buffer that had to be dropped
    (the worker was still busy) breaks the stretch, and the analyses start over after it.

    Owned by the session audio processor, which calls prepareToPlay, processBlock and
    releaseResources like any stage; made and destroyed on the message thread.

    Threads: processBlock (audio thread) only copies into the filling buffer and hands a
    full buffer over by swapping two pointers: no allocation, no lock. The hand-over is a
    ready flag (release/acquire): while it is up the worker owns the ready buffer and the
    audio thread never touches it; the worker lowers it when it has copied the buffer out.
    The worker checks the flag every few milliseconds (waking it from the audio thread would
    take the event's lock), and stops cooperatively: release and destruction ask it to exit
    and wait a bounded time, and never free what it may still use. */
class LiveBpmDetector : public vorx::VorxAudioProcessor, private juce::Thread, private juce::MessageListener
{
public:
    explicit LiveBpmDetector (LiveBpmDetectorListener& listener);
    ~LiveBpmDetector() override;

    /** The window n for a rate: the next multiple of the analysis unit above ten seconds of
        samples. The unit is 8,192 frames up to 88.2 kHz (442,368 at 44.1 kHz, 483,328 at
        48 kHz), 16,384 at 96 kHz and 32,768 at 192 kHz, so the analysis block is a whole
        number of 2,048 mono samples at every rate. 0 for rates that are not positive. */
    static std::int32_t windowLengthFor (double sampleRate) noexcept;

    /** Interleaved stereo values the analysis takes per capture buffer: all of it, n. */
    static std::int64_t analysisBlockValues (std::int32_t windowLength) noexcept { return windowLength; }

    /** The result chosen from the analysis: the [100, 200) fold when in [85, 170), else the
        [50, 100) fold. */
    static double chooseTempo (const TempoAnalyzer::Candidates& candidates) noexcept;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Inspection, any thread.
    std::int32_t getWindowLength() const noexcept { return windowLength; }
    std::int32_t getFillPosition() const noexcept { return fillPosition; }
    bool isReadyBufferPending() const noexcept { return readyPending.load (std::memory_order_acquire); }
    std::int64_t getHandOverCount() const noexcept { return handOvers.load (std::memory_order_relaxed); }
    std::int64_t getDroppedBufferCount() const noexcept { return droppedBuffers.load (std::memory_order_relaxed); }
    std::int64_t getAnalysisCount() const noexcept { return analyses.load (std::memory_order_relaxed); }
    bool isWorkerRunning() const { return isThreadRunning(); }
    bool analysisWasRefused() const noexcept { return refused.load (std::memory_order_relaxed); }

private:
    void run() override;
    void handleMessage (const juce::Message& message) override;
    bool stopWorker (int timeoutMs);
    void handOver() noexcept;

    LiveBpmDetectorListener& listener;
    double rate = 44100.0;
    int blockSize = 512;
    std::int32_t windowLength = 0;
    std::int32_t halfWindow = 0;

    audio::ChannelsBuffer captureA, captureB;
    audio::ChannelsBuffer* filling = &captureA; // audio thread only
    audio::ChannelsBuffer* ready = &captureB;   // the worker's while readyPending is up
    std::atomic<bool> readyPending { false };
    // Whether the ready buffer follows a dropped one: written by the audio thread before it
    // raises readyPending, read by the worker while the flag is up, like the buffer itself.
    bool readyFollowsGap = false;
    bool droppedSinceHandOver = false; // audio thread
    std::int32_t fillPosition = 0;     // audio thread

    std::atomic<std::int64_t> handOvers { 0 }, droppedBuffers { 0 }, analyses { 0 };
    std::atomic<bool> refused { false };
};
} // namespace quelbrane_engine
