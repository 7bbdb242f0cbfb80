#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/sources/LinearResamplingAudioSource.h"
#include "audio_engine/sources/ReversibleAudioSource.h"

namespace vorx
{
/** Top of the chain: converts the media's own rate to the output rate with the arithmetic
    of JUCE's interpolating resampler (see LinearResamplingAudioSource). Positions seen from
    outside are in output samples; below it everything counts media samples. Calls are
    serialised by the owner with rendering. */
class PositionableResamplingAudioSource : public juce::PositionableAudioSource
{
public:
    PositionableResamplingAudioSource (juce::PositionableAudioSource* source, bool deleteSourceWhenDeleted, double sourceSampleRate);
    ~PositionableResamplingAudioSource() override;

    void prepareToPlay (int blockSize, double outputRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;
    void setNextReadPosition (juce::int64) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override;
    bool isLooping() const override { return source->isLooping(); }

    double getRatio() const noexcept { return ratio; }
    /** The output length of a source of `sourceLength` samples, as getTotalLength answers it. */
    juce::int64 outputLengthOf (juce::int64 sourceLength) const noexcept
    {
        return static_cast<juce::int64> (static_cast<double> (sourceLength) / ratio + 0.5);
    }
    double getPositionInSeconds() const;
    void setPositionInSeconds (double seconds);
    int sourceToOutputSamples (juce::int64 n) const { return juce::roundToInt (static_cast<double> (n) / ratio); }
    int outputToSourceSamples (juce::int64 n) const { return juce::roundToInt (static_cast<double> (n) * ratio); }

private:
    juce::PositionableAudioSource* source;
    LinearResamplingAudioSource resampler;
    double sourceSampleRate;
    double outputSampleRate = 0.0;
    bool deleteSourceWhenDeleted;
    double ratio = 1.0;
};

/** Plays its forward-only source backwards on request: a reversed block reads the n
    samples before the position forward, then turns them around in place. */
class ReversibleAudioSourceAdapter : public ReversibleAudioSource
{
public:
    ReversibleAudioSourceAdapter (juce::PositionableAudioSource* source, bool deleteSourceWhenDeleted);
    ~ReversibleAudioSourceAdapter() override;

    void prepareToPlay (int blockSize, double rate) override { source->prepareToPlay (blockSize, rate); }
    void releaseResources() override { source->releaseResources(); }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;
    void setNextReadPosition (juce::int64 p) override;
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return source->getTotalLength(); }
    bool isLooping() const override { return source->isLooping(); }
    bool isReversed() const override { return reversed; }
    void setReversed (bool r) override { reversed = r; }

    juce::PositionableAudioSource* getSource() const noexcept { return source; }

private:
    bool reversed = false;
    bool deleteSourceWhenDeleted;
    juce::int64 position = 0;
    juce::PositionableAudioSource* source;
};

/** Repeats a short slice of its source while stuttering (the slice captured at the stutter
    start, with short fades at both ends), and passes through otherwise. The slice is made
    when the length is set (never on the audio thread) and reused. */
class StutteringAudioSource : public ReversibleAudioSource
{
public:
    StutteringAudioSource (ReversibleAudioSource* source, bool deleteSourceWhenDeleted);
    ~StutteringAudioSource() override;

    void prepareToPlay (int blockSize, double rate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;
    void setNextReadPosition (juce::int64) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override { return source != nullptr ? source->getTotalLength() : 0; }
    bool isLooping() const override { return stuttering || (source != nullptr && source->isLooping()); }
    bool isReversed() const override { return source != nullptr && source->isReversed(); }
    void setReversed (bool r) override
    {
        if (source != nullptr)
            source->setReversed (r);
    }

    void startStutter();
    void stopStutter() { stuttering = false; }
    bool isStuttering() const noexcept { return stuttering; }
    void setStutterLength (int samples);
    void setStutterLengthMs (double ms) { setStutterLength (juce::roundToInt (sampleRate * ms / 1000.0)); }
    void setDefaultStutterLength() { setStutterLength (juce::roundToInt (sampleRate * 0.07)); }
    int getStutterLength() const noexcept { return stutterLength; }
    double getStutterLengthMs() const { return stutterLength * 1000.0 / sampleRate; }
    juce::int64 getStutterStart() const noexcept { return stutterStart; }
    void setSource (ReversibleAudioSource* newSource, bool deleteWhenRemoved);

private:
    void capture();
    void playSlice (const juce::AudioSourceChannelInfo&);

    ReversibleAudioSource* source;
    bool deleteSourceWhenDeleted;
    bool stuttering = false;
    int stutterLength = 3087;
    juce::int64 stutterStart = 0;
    juce::int64 capturePosition = 0;
    int readOffset = 0;
    bool prepared = false;
    double sampleRate = 44100.0;
    int blockSize = 512;
    AlignedAudioBuffer slice;
    bool capturePending = true;
    bool resetOffsetPending = false;
};
} // namespace vorx
