#pragma once

#include "audio_engine/sources/RegionFader.h"
#include "audio_engine/sources/ReversibleAudioSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vorx
{
/** Loops a region [loopStart, loopEnd) of its source in either play direction, fading
    each pass in over its first 220 samples and out over its last 220, and counting the
    passes (+1 per forward wrap, -1 per reversed wrap).

    Once looping holds the play head inside the region it keeps it there until the next
    setNextReadPosition, even after disableLooping. Audio-thread only; the owner serialises
    the setters with rendering. */
class LoopingAudioSource : public ReversibleAudioSource
{
public:
    static constexpr int maxFadeSamples = 220;

    LoopingAudioSource (ReversibleAudioSource* source, bool deleteSourceWhenDeleted);
    ~LoopingAudioSource() override;

    void prepareToPlay (int blockSize, double rate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;
    void setNextReadPosition (juce::int64) override;
    juce::int64 getNextReadPosition() const override { return source != nullptr ? source->getNextReadPosition() : 0; }
    juce::int64 getTotalLength() const override { return source != nullptr ? source->getTotalLength() : 0; }
    bool isLooping() const override;
    bool isReversed() const override { return source != nullptr && source->isReversed(); }
    void setReversed (bool) override;

    void setLoopStart (juce::int64 s) noexcept { loopStart = s; }
    void setLoopEnd (juce::int64 e) noexcept { loopEnd = e; }
    juce::int64 getLoopStart() const noexcept { return loopStart; }
    juce::int64 getLoopEnd() const noexcept { return loopEnd; }
    void enableLooping();
    void disableLooping();
    bool isLoopingEnabled() const noexcept { return looping; }
    juce::int64 getLoopCount() const noexcept { return loopCount; }
    void setSource (ReversibleAudioSource* newSource, bool deleteWhenRemoved);

private:
    void fade (const juce::AudioSourceChannelInfo& info, int start, int length, juce::int64 position, bool rev);

    ReversibleAudioSource* source;
    bool deleteSourceWhenDeleted;
    bool looping = false;
    bool insideLoop = false;
    juce::int64 loopStart = 0;
    juce::int64 loopEnd = 0;
    juce::int64 loopCount = 0;
    bool fadeInPending = false;
    RegionFader fader { SampleCount (maxFadeSamples) };
};

/** Bottom of the chain: reads the media's reader and fades the whole media in over its
    first 256 samples and out over its last 256, so a media never starts or ends on a click.
    The reader is not owned in the chain. */
class SmoothingAudioFormatReaderSource : public juce::AudioFormatReaderSource
{
public:
    static constexpr int maxFadeSamples = 256;

    SmoothingAudioFormatReaderSource (juce::AudioFormatReader* reader, bool deleteReaderWhenThisIsDeleted);
    ~SmoothingAudioFormatReaderSource() override;

    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;
    void setFadesEnabled (bool shouldFade) noexcept { fadesEnabled = shouldFade; }

private:
    juce::AudioFormatReader* reader;
    bool fadesEnabled = true;
    RegionFader fader { SampleCount (maxFadeSamples) };
};
} // namespace vorx
