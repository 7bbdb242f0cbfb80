#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace quelbrane_engine
{
/** A reader over an in-memory float buffer: 32-bit float samples, with the buffer's channel
    count and length, at the given sample rate. It reads the buffer in place.

        juce::AudioBuffer<float> take (2, 88200);
        auto reader = std::make_unique<AudioBufferReader> (take, 44100.0);

    The buffer is not owned: its owner keeps it alive, at the same size, for as long as the
    reader lives. readSamples takes no lock and allocates nothing, so any thread may read,
    the audio thread included; samples another thread writes meanwhile are the writer's
    business (the sample recorder never writes a take that is being played). */
class AudioBufferReader : public juce::AudioFormatReader
{
public:
    AudioBufferReader (const juce::AudioBuffer<float>& buffer, double sampleRate);

    /** Copies what lies inside the buffer; samples outside it, and destination channels it
        does not have, read as silence. True only when startSampleInFile + numSamples lies
        within the buffer and numDestChannels does not exceed its channels. */
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    const juce::AudioBuffer<float>& buffer;

    JUCE_DECLARE_NON_COPYABLE (AudioBufferReader)
};
} // namespace quelbrane_engine
