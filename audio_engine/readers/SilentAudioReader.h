#pragma once

#include "audio_engine/readers/AudioFormatReaderDecorator.h"

namespace vorx
{
/** Silence with the shape of a format: media without audio, and stand-ins for clips.
    Holds no resources; reads may come from any thread. */
class SilentAudioReader : public juce::AudioFormatReader, public ReadGranularity
{
public:
    /** 44100 Hz, 16 bits, 2 channels, integer data, the given length. */
    explicit SilentAudioReader (double milliseconds);
    /** The model's rate, bits, channels, data type and granularity; `length` samples standing
        for the stretch of the model's source that starts at `start`. The model is not kept. */
    SilentAudioReader (const juce::AudioFormatReader& model, juce::int64 start, juce::int64 length, const juce::String& name = {});

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;
    void readMaxLevels (juce::int64 startSample, juce::int64 numSamples, juce::Range<float>* results, int numChannelsToRead) override;

    juce::int64 getSourceStart() const noexcept { return sourceStart; }
    juce::int64 getSourceLength() const noexcept { return sourceLength; }

protected:
    SilentAudioReader (const juce::String& name, double rate, int channels, int bits, juce::int64 length, int granularity);

private:
    juce::int64 sourceStart = 0;
    juce::int64 sourceLength = 0;
};

/** A JUCE subsection reader that owns its source: an extended source goes back to the
    media format trasher when it goes (other users may still hold it), any other source is
    deleted. */
class DecoratedAudioSubsectionReader : public juce::AudioSubsectionReader
{
public:
    DecoratedAudioSubsectionReader (juce::AudioFormatReader* source, juce::int64 start, juce::int64 length);
    ~DecoratedAudioSubsectionReader() override;

    juce::int64 getSubsectionStart() const noexcept { return start; }
    juce::AudioFormatReader* getSourceReader() const noexcept { return source; }

private:
    juce::AudioFormatReader* source;
    juce::int64 start;
};
} // namespace vorx
