#pragma once

#include "audio_engine/sources/ReversibleAudioSource.h"

#include <atomic>

namespace vorx
{
/** A socket for a replaceable source: setSource records the wanted source (prepared at
    once when asked and the rate is known) and the next getNextAudioBlock on the audio
    thread takes it into use, so a block never sees a half-made change. Until a source is
    set, and after null is set, it renders the process-wide silent source.

    The connector owns nothing; the owner of a replaced source releases and deletes it off
    the audio thread once the swap has happened. The hand-over is one atomic pointer: the
    setter (control thread) stores `wanted`, the audio thread swaps it into `active`. */
class AudioSourceConnector : public juce::AudioSource
{
public:
    AudioSourceConnector();
    ~AudioSourceConnector() override;

    void setSource (juce::AudioSource* source, bool prepareNow);
    juce::AudioSource* getActiveSource() const noexcept { return active.load(); }

    void prepareToPlay (int blockSize, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;

private:
    std::atomic<juce::AudioSource*> active;
    std::atomic<juce::AudioSource*> wanted { nullptr };
    int blockSize = 0;
    double sampleRate = 0.0;
};

/** As AudioSourceConnector for positionable sources; position, length and looping calls
    reach the newly set source at once, so it can be positioned before its first block. */
class PositionableAudioSourceConnector : public juce::PositionableAudioSource
{
public:
    PositionableAudioSourceConnector();
    ~PositionableAudioSourceConnector() override;

    void setSource (juce::PositionableAudioSource* source, bool prepareNow);

    void prepareToPlay (int blockSize, double sampleRate) override { connector.prepareToPlay (blockSize, sampleRate); }
    void releaseResources() override { connector.releaseResources(); }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { connector.getNextAudioBlock (info); }
    void setNextReadPosition (juce::int64 p) override { source->setNextReadPosition (p); }
    juce::int64 getNextReadPosition() const override { return source->getNextReadPosition(); }
    juce::int64 getTotalLength() const override { return source->getTotalLength(); }
    bool isLooping() const override { return source->isLooping(); }

private:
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
    ReversibleAudioSource* getSource() const noexcept { return source; }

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
    bool reversed = false;
    ReversibleAudioSource* source;
    PositionableAudioSourceConnector connector;
};
} // namespace vorx
