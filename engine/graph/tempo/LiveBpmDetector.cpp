#include "engine/graph/tempo/LiveBpmDetector.h"

#include "effects/zelp/Primitives.h"
#include "engine/graph/tempo/FourierMagnitudes.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quelbrane_engine
{
namespace
{
// The worker looks for a ready buffer every 5 ms after taking one, backing off to every
// 100 ms while none comes: in real time a buffer takes seconds to fill, and an idle
// program should not wake 200 times a second for it.
constexpr int liveBpmWorkerPollMs = 5;
constexpr int liveBpmWorkerIdlePollMs = 100;
constexpr int liveBpmReleaseWaitMs = 2000;
// The worker checks its exit flag between blocks and analyses (each well under a second),
// so destruction waits longer than release before it gives up on a thread it cannot free.
constexpr int liveBpmDestructionWaitMs = 10000;

struct LiveBpmTempoMessage : juce::Message
{
    explicit LiveBpmTempoMessage (double t) : tempo (t) {}
    double tempo;
};

// Mono samples per analysis block must be whole multiples of 2,048: the block is n / 2
// interleaved stereo values, divided by the analyzer's input factor.
std::int32_t liveBpmWindowUnit (double sampleRate) noexcept
{
    const auto rounded = static_cast<std::int32_t> (std::lround (sampleRate));
    if (rounded == 192000)
        return 32768;
    if (rounded == 96000)
        return 16384;
    return 8192;
}
} // namespace

LiveBpmDetector::LiveBpmDetector (LiveBpmDetectorListener& listenerToUse)
    : VorxAudioProcessor ("LiveBpmDetector", 0, 2), juce::Thread ("LiveBpmDetector"), listener (listenerToUse)
{
    SquareRootTable::createTable();
}

LiveBpmDetector::~LiveBpmDetector()
{
    stopWorker (liveBpmDestructionWaitMs);
}

std::int32_t LiveBpmDetector::windowLengthFor (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0) || sampleRate > 1.0e6)
        return 0;
    const auto unit = liveBpmWindowUnit (sampleRate);
    const auto tenSeconds = static_cast<std::int64_t> (std::trunc (10.0 * sampleRate));
    return static_cast<std::int32_t> ((1 + tenSeconds / unit) * unit);
}

double LiveBpmDetector::chooseTempo (const TempoAnalyzer::Candidates& candidates) noexcept
{
    return candidates.high >= 85.0 && candidates.high < 170.0 ? candidates.high : candidates.low;
}

bool LiveBpmDetector::stopWorker (int timeoutMs)
{
    signalThreadShouldExit();
    notify();
    return waitForThreadToExit (timeoutMs);
}

void LiveBpmDetector::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A worker still busy from a release that timed out uses the buffers: leave them.
    if (! stopWorker (liveBpmReleaseWaitMs))
        return;

    rate = sampleRate;
    blockSize = maximumExpectedSamplesPerBlock;
    windowLength = windowLengthFor (sampleRate);
    halfWindow = windowLength / 2;
    if (windowLength == 0 || ! captureA.allocate (2, halfWindow) || ! captureB.allocate (2, halfWindow))
    {
        captureA.free();
        captureB.free();
        windowLength = halfWindow = 0;
        return;
    }
    for (auto* capture : { &captureA, &captureB })
        for (std::int32_t c = 0; c < 2; ++c)
            zelp::zeroFloats (capture->getChannel (c), halfWindow);
    filling = &captureA;
    ready = &captureB;
    readyPending.store (false, std::memory_order_release);
    readyFollowsGap = droppedSinceHandOver = false;
    fillPosition = 0;
    refused.store (false, std::memory_order_relaxed);
    startThread();
}

void LiveBpmDetector::releaseResources()
{
    if (! stopWorker (liveBpmReleaseWaitMs))
        return;
    captureA.free();
    captureB.free();
    windowLength = halfWindow = 0;
    fillPosition = 0;
}

void LiveBpmDetector::handOver() noexcept
{
    // Audio thread. While the flag is up the worker still reads the ready buffer, so the
    // full buffer is refilled instead (its audio is lost) rather than swapped under it.
    if (readyPending.load (std::memory_order_acquire))
    {
        droppedBuffers.fetch_add (1, std::memory_order_relaxed);
        droppedSinceHandOver = true;
        return;
    }
    std::swap (filling, ready);
    readyFollowsGap = droppedSinceHandOver;
    droppedSinceHandOver = false;
    readyPending.store (true, std::memory_order_release);
    handOvers.fetch_add (1, std::memory_order_relaxed);
}

void LiveBpmDetector::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto channels = buffer.getNumChannels();
    if (halfWindow == 0 || channels == 0)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = buffer.getReadPointer (std::min (1, channels - 1));
    std::int32_t offset = 0;
    std::int32_t remaining = buffer.getNumSamples();
    while (remaining > 0)
    {
        const auto take = std::min (remaining, halfWindow - fillPosition);
        zelp::copyFloats (filling->getChannel (0) + fillPosition, left + offset, take);
        zelp::copyFloats (filling->getChannel (1) + fillPosition, right + offset, take);
        fillPosition += take;
        offset += take;
        remaining -= take;
        if (fillPosition == halfWindow)
        {
            handOver();
            fillPosition = 0;
        }
    }
}

void LiveBpmDetector::run()
{
    // Each engine takes whole capture buffers, so the two it hears before its analysis
    // are ten seconds in one piece: a stretch cut short or joined from pieces apart puts
    // the beats of its second part out of phase with its first.
    const auto inputRate = static_cast<std::int32_t> (std::lround (rate));
    const auto blockValues = analysisBlockValues (windowLength);
    const auto makeAnalyzer = [&] { return std::make_unique<TempoAnalyzer> (2LL * windowLength, inputRate, blockValues, true); };
    std::unique_ptr<TempoAnalyzer> engines[2] = { makeAnalyzer(), makeAnalyzer() };
    if (! engines[0]->isValid() || ! engines[1]->isValid())
    {
        refused.store (true, std::memory_order_relaxed);
        return;
    }

    audio::ChannelsBuffer interleaved;
    if (! interleaved.allocate (1, windowLength))
        return;

    std::int64_t fed = 0;
    int pollMs = liveBpmWorkerPollMs;
    while (! threadShouldExit())
    {
        // Worker thread: the acquire pairs with the audio thread's release in handOver, so
        // the ready buffer's samples and its gap flag are visible; lowering the flag gives
        // it back.
        if (readyPending.load (std::memory_order_acquire))
        {
            pollMs = liveBpmWorkerPollMs;
            const auto afterGap = readyFollowsGap;
            zelp::interleave (interleaved.getChannel (0), ready->getChannels(), 2, halfWindow);
            for (std::int32_t c = 0; c < 2; ++c)
                zelp::zeroFloats (ready->getChannel (c), halfWindow);
            readyPending.store (false, std::memory_order_release);

            // Audio was lost before this buffer: neither engine may join it to what came
            // before, so both start over with it.
            if (afterGap)
            {
                for (auto& engine : engines)
                    engine = makeAnalyzer();
                fed = 0;
            }
            // The engine analysed now heard the buffer before this one; the other starts its
            // stretch here, so every analysis hears exactly two buffers, the first one too.
            ++fed;
            engines[(fed + 1) % 2]->feed (interleaved.getChannel (0));
            if (fed >= 2)
                engines[fed % 2]->feed (interleaved.getChannel (0));
            if (fed >= 2 && ! threadShouldExit())
            {
                auto& engine = engines[fed % 2];
                const auto tempo = chooseTempo (engine->analyse());
                engine = makeAnalyzer();
                analyses.fetch_add (1, std::memory_order_relaxed);
                postMessage (new LiveBpmTempoMessage (tempo));
            }
            continue;
        }
        wait (pollMs);
        pollMs = std::min (2 * pollMs, liveBpmWorkerIdlePollMs);
    }
}

void LiveBpmDetector::handleMessage (const juce::Message& message)
{
    const auto* tempoMessage = dynamic_cast<const LiveBpmTempoMessage*> (&message);
    if (tempoMessage == nullptr)
        return;
    if (isThreadRunning() && ! threadShouldExit() && listener.wantsLiveTempoDetection())
        listener.bpmDetected (tempoMessage->tempo);
}
} // namespace quelbrane_engine
