#pragma once

#include "audio_engine/sources/ReversibleAudioSource.h"
#include "foundation/core/RetiredObjects.h"

#include <atomic>
#include <memory>

namespace vorx
{
/** A socket for a replaceable source: setSource records the wanted source (prepared at
    once when asked and the rate is known) and the next getNextAudioBlock on the audio
    thread takes it into use, so a block never sees a half-made change. Until a source is
    set, and after null is set, it renders the process-wide silent source.

    A source given by pointer stays its caller's: the connector neither releases nor
    deletes it, and the caller may free it once the audio thread has moved on. A source
    handed over in a unique_ptr is owned: when it is replaced it is retired, then released
    and deleted off the audio thread once the audio thread has left the block that may
    still have used it (at the next setSource, prepare or release, at
    collectRetiredSources, or at the latest when the connector is deleted).

    Threads: one control thread sets, prepares and releases; the audio thread renders. The
    hand-over is one atomic pointer: the setter stores `wanted`, the audio thread swaps it
    into `active` at the start of a block; each block is marked on the connector's epoch,
    which tells the setter when a replaced source is out of use. The audio side takes no
    lock and allocates nothing. Delete the connector only when the audio thread no longer
    renders it. */
class AudioSourceConnector : public juce::AudioSource
{
public:
    AudioSourceConnector();
    ~AudioSourceConnector() override;

    void setSource (juce::AudioSource* source, bool prepareNow);
    void setSource (std::unique_ptr<juce::AudioSource> source, bool prepareNow);

    /** Releases and deletes the owned sources the audio thread has moved past; answers how
        many still wait (for an owner's timer on the message thread). */
    int collectRetiredSources();

    void prepareToPlay (int blockSize, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

private:
    void install (juce::AudioSource* source, std::unique_ptr<juce::AudioSource> owned, bool prepareNow);

    std::atomic<juce::AudioSource*> active;
    std::atomic<juce::AudioSource*> wanted { nullptr };
    int blockSize = 0;
    double sampleRate = 0.0;
    // The set source when it was handed over; only the control thread touches it.
    std::unique_ptr<juce::AudioSource> owned;
    core::RenderEpoch epoch;
    core::RetiredObjects retired { epoch };
};

/** As AudioSourceConnector for positionable sources; position, length and looping calls
    reach the newly set source at once, so it can be positioned before its first block. */
class PositionableAudioSourceConnector : public juce::PositionableAudioSource
{
public:
    PositionableAudioSourceConnector();
    ~PositionableAudioSourceConnector() override;

    void setSource (juce::PositionableAudioSource* source, bool prepareNow);
    void setSource (std::unique_ptr<juce::PositionableAudioSource> source, bool prepareNow);
    int collectRetiredSources() { return connector.collectRetiredSources(); }

    void prepareToPlay (int blockSize, double sampleRate) override { connector.prepareToPlay (blockSize, sampleRate); }
    void releaseResources() override { connector.releaseResources(); }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { connector.getNextAudioBlock (info); }
    void setNextReadPosition (juce::int64 p) override { source->setNextReadPosition (p); }
    juce::int64 getNextReadPosition() const override { return source->getNextReadPosition(); }
    juce::int64 getTotalLength() const override { return source->getTotalLength(); }
    bool isLooping() const override { return source->isLooping(); }

private:
    void install (juce::PositionableAudioSource* source, std::unique_ptr<juce::PositionableAudioSource> owned, bool prepareNow);

    juce::PositionableAudioSource* source;
    AudioSourceConnector connector;
};

/** The warping source's input: a new source inherits the direction of the one it replaces. */
class ReversibleAudioSourceConnector : public ReversibleAudioSource
{
public:
    ReversibleAudioSourceConnector();
    ~ReversibleAudioSourceConnector() override;

    void setSource (ReversibleAudioSource* source, bool prepareNow);
    void setSource (std::unique_ptr<ReversibleAudioSource> source, bool prepareNow);
    ReversibleAudioSource* getSource() const noexcept { return source; }
    int collectRetiredSources() { return connector.collectRetiredSources(); }

    void prepareToPlay (int blockSize, double sampleRate) override { connector.prepareToPlay (blockSize, sampleRate); }
    void releaseResources() override { connector.releaseResources(); }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { connector.getNextAudioBlock (info); }
    void setNextReadPosition (juce::int64 p) override { connector.setNextReadPosition (p); }
    juce::int64 getNextReadPosition() const override { return connector.getNextReadPosition(); }
    juce::int64 getTotalLength() const override { return connector.getTotalLength(); }
    bool isLooping() const override { return connector.isLooping(); }
    bool isReversed() const override { return source->isReversed(); }
    void setReversed (bool r) override { source->setReversed (r); }

private:
    void install (ReversibleAudioSource* source, std::unique_ptr<ReversibleAudioSource> owned, bool prepareNow);

    bool reversed = false;
    ReversibleAudioSource* source;
    PositionableAudioSourceConnector connector;
};
} // namespace vorx
