#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/warping/TimeStretchKit.h"
#include "foundation/core/RealtimeChecks.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vorx
{
/** One time-stretch engine instance with its tempo and pitch, its reconfiguration lock and
    its flush: the part of the time-stretch stage that the sample memory also uses on its own
    to transpose a sample.

    Each block is bracketed by beginBlock and endBlock, which hold the lock through a
    try-lock: a block that meets a `prepare` replacing the instance is skipped (silence, no
    input consumed) instead of waiting. Between them: framesNeeded, render that much input,
    process. takeConsumedFrames then answers how many input frames the output has moved
    through.

    Threads: prepare may run on any thread, also while another thread renders; it swaps the
    instance under the lock and destroys the old one outside it. The factor setters may be
    called from any thread; a change reaches the engine at the next framesNeeded. reset may
    be called from any thread: when the lock is busy the flush waits for the next block.
    Everything else belongs to the rendering thread, which allocates nothing here while the
    pitch stays as it is (see TimeStretchKit). */
class ElastiqueStretcher
{
public:
    static constexpr int flushLength = 4096;

    /** Builds the engine instance for given settings (null when it cannot); prepare calls
        it off the rendering thread. */
    using KitFactory = std::function<std::unique_ptr<TimeStretchKit> (const TimeStretchKit::Settings&)>;

    explicit ElastiqueStretcher (int numChannels);
    /** With an engine of the caller's making instead of TimeStretchKit::create. */
    ElastiqueStretcher (int numChannels, KitFactory makeKit);
    ~ElastiqueStretcher();

    ElastiqueStretcher (const ElastiqueStretcher&) = delete;
    ElastiqueStretcher& operator= (const ElastiqueStretcher&) = delete;

    /** Builds the instance for calls of min (blockSize, 1024) output frames (a whole block
        in one call), unless one already serves blockSize at that rate (so blocks above
        1,024 frames always build a new one). Without an instance (a rate the engine refuses)
        the stretcher renders silence. */
    void prepare (double sampleRate, int blockSize);

    /** Tempo t plays the input t times as fast; the pitch is pulled into the range that
        keeps pitch / tempo within 0.1..10. */
    void setTempo (float t);
    void setPitch (float p);
    void setSemitones (int n);

    /** Input frames to render for outFrames of output this block: 0 without an instance or
        outside a block, -1 when outFrames exceeds getMaxFramesPerCall. */
    int framesNeeded (int outFrames);

    /** As framesNeeded for a call of up to getMaxInputFrames, answered only while the input
        passes by at unity (see TimeStretchKit::getFramesNeededPassingBy); -1 otherwise. */
    int framesNeededPassingBy (int outFrames);

    /** Stretches the input region into the output region. When the engine delivers fewer
        frames than asked, those it delivered stay and only the rest is silence; the whole
        region is cleared when the block is not locked, there is no instance or the engine
        fails. */
    void process (const juce::AudioSourceChannelInfo& input, const juce::AudioSourceChannelInfo& output);

    /** Flushes the engine and applies the current factors; answers the engine's time
        position afterwards (low 32 bits). */
    int reset();

    /** Moves this stream's processing batches by a few frames against other streams' (see
        TimeStretchKit::setBatchPhase), from the next reset or prepare; any thread. */
    void setBatchPhase (int phase);

    void beginBlock();
    void endBlock();

    /** Input frames the output moved through since the last call. */
    int takeConsumedFrames();

    float getAppliedPitch() const noexcept { return appliedPitch.load (std::memory_order_relaxed); }
    float getAppliedTempo() const noexcept { return appliedTempo.load (std::memory_order_relaxed); }
    float getRequestedPitch() const noexcept { return requestedPitch.load (std::memory_order_relaxed); }
    float getRequestedTempo() const noexcept { return requestedTempo.load (std::memory_order_relaxed); }

    int getMaxFramesPerCall() const noexcept { return maxFramesPerCall.load (std::memory_order_acquire); }
    int getMaxInputFrames() const noexcept { return maxInputFrames.load (std::memory_order_acquire); }
    /** For the thread that prepares. */
    bool hasInstance() const noexcept { return instance != nullptr; }

    /** The lock a reconfiguration holds; while another thread holds it, blocks are skipped. */
    core::CheckedCriticalSection& getReconfigurationLock() noexcept { return lock; }

    static bool isSupported (float pitch, float tempo) noexcept;

private:
    void applyFactors (TimeStretchKit* kit);
    int flushLocked();

    bool blockLocked = false;
    juce::int64 blockStartPosition = 0;
    std::atomic<int> consumedFrames { 0 };
    core::CheckedCriticalSection lock;
    bool clean = true;
    juce::int64 resetPosition = 0;
    std::atomic<bool> factorsDirty { true };
    std::atomic<bool> resetPending { false };
    std::atomic<int> batchPhase { 0 };
    std::atomic<bool> phaseDirty { false };
    // Swapped only under `lock`; the rendering thread uses it only while it holds the lock.
    std::unique_ptr<TimeStretchKit> instance;
    const float* inputChannels[3] {};
    float* outputChannels[3] {};
    AlignedAudioBuffer flushBuffers;
    std::atomic<float> appliedPitch { 1.0f }, requestedPitch { 1.0f };
    std::atomic<float> appliedTempo { 1.0f }, requestedTempo { 1.0f };
    std::atomic<float> kitStretch { 1.0f };
    double sampleRate = 44100.0;
    const int numChannels;
    std::atomic<int> maxFramesPerCall { 0 };
    std::atomic<int> maxInputFrames { 0 };
    const int kitMode = 1;
    const KitFactory makeKit;
};
} // namespace vorx
