#pragma once

#include "audio_engine/sources/ReversibleAudioSource.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vorx
{
/** A pad's transport: starts and stops its source with optional 256-sample fades, ramps
    gain changes over one block, converts positions when the source runs at another sample
    rate than the output, and passes the play direction through. It never stops by itself
    at the end of its source.

    Change messages (started, stopped) reach JUCE change listeners on the message thread.
    A change noticed on the audio thread (one marked with core::ScopedRealtimeThread) is
    only flagged there, since posting would lock JUCE's message queue and may allocate; the
    owner's message-thread timer delivers it with dispatchPendingChange.

    Threads: rendering on the audio thread; the setters come from the owner under the lock
    it also holds around each block (as the pad processor does), so no lock is taken here.
    start, stop and setGain are single stores the next block reads. */
class ReversibleAudioTransportSource : public ReversibleAudioSource, public juce::ChangeBroadcaster
{
public:
    static constexpr int fadeLength = 256;

    /** sourceSampleRate 0: the source already runs at the output rate. */
    explicit ReversibleAudioTransportSource (ReversibleAudioSource* source = nullptr, double sourceSampleRate = 0.0);
    ~ReversibleAudioTransportSource() override;

    /** Moves the source to 0 and, for a rate other than 0, resamples it to the output rate. */
    void setSource (ReversibleAudioSource* source, double sourceSampleRate = 0.0);
    ReversibleAudioSource* getSource() const noexcept { return source; }

    void prepareToPlay (int blockSize, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

    void setNextReadPosition (juce::int64) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override;
    bool isReversed() const override;
    void setReversed (bool) override;

    void start (bool fadeIn = false) noexcept;
    void stop (bool fadeOut = false) noexcept;
    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }
    /** True once a block has run since stop (or before the first start). */
    bool hasStopped() const noexcept { return stopped.load (std::memory_order_relaxed); }

    void setGain (float g) noexcept { gain.store (g, std::memory_order_relaxed); }
    float getGain() const noexcept { return gain.load (std::memory_order_relaxed); }

    double getPositionMs() const;
    /** Nothing until prepared. */
    void setPositionMs (double ms);

    /** Broadcasts a change the audio thread flagged (for the owner's timer). */
    void dispatchPendingChange();

private:
    void renderMaster (const juce::AudioSourceChannelInfo&);
    void setStopped (bool);
    double toOutputRatio() const noexcept;

    ReversibleAudioSource* source = nullptr;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::AudioSource* master = nullptr;
    std::atomic<float> gain { 1.0f };
    float lastGain = 1.0f;
    std::atomic<bool> playing { false };
    std::atomic<bool> stopped { true };
    double sourceSampleRate = 0.0;
    double sampleRate = 0.0;
    int preparedBlockSize = 512;
    std::atomic<bool> fadeInOnStart { false };
    std::atomic<bool> fadeOutOnStop { false };
    bool reversedFlag = false;
    std::atomic<bool> changePending { false };
};
} // namespace vorx
