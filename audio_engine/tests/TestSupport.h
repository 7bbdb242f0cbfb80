#pragma once

#include "audio_engine/sources/ReversibleAudioSource.h"
#include "testing/AllocationCounter.h"
#include "testing/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace vorx::fixtures
{
/** Sample value that encodes its own position exactly (powers of two keep floats exact). */
inline float rampValue (juce::int64 position) { return static_cast<float> (position) / 1048576.0f; }
inline juce::int64 rampPosition (float value) { return static_cast<juce::int64> (std::llround (static_cast<double> (value) * 1048576.0)); }

/** A reader whose sample i is rampValue (i) on channel 0 and -rampValue (i) on channel 1;
    zero outside [0, length). Counts its reads. */
class RampReader : public juce::AudioFormatReader
{
public:
    RampReader (juce::int64 length, double rate = 44100.0, int channels = 2);
    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples) override;
    std::atomic<int> reads { 0 };
    std::atomic<bool> failReads { false };
};

/** A positionable source over the ramp: reads forward from its position. */
class RampSource : public ReversibleAudioSource
{
public:
    explicit RampSource (juce::int64 length) : length (length) {}
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;
    void setNextReadPosition (juce::int64 p) override { position = p; ++seeks; }
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return length; }
    bool isLooping() const override { return false; }
    bool isReversed() const override { return reversed; }
    void setReversed (bool r) override { reversed = r; }

    juce::int64 length;
    juce::int64 position = 0;
    bool reversed = false;
    int seeks = 0;
};

/** One stereo block of the given length from the source, as a device callback would pull it. */
juce::AudioBuffer<float> render (juce::AudioSource& source, int numSamples);

/** A stereo sine of the given frequency and peak level. */
juce::AudioBuffer<float> makeTone (double frequency, float level, double rate, int numSamples, int channels = 2);

/** Frequency from zero crossings over the buffer's channel; level as its peak. */
double estimateFrequency (const float* samples, int numSamples, double rate);
float peakLevel (const float* samples, int numSamples);

using TempFolder = quelbrane_testing::TempFolder;

/** Writes the buffer with a JUCE format ("wav", "aiff", "flac", "ogg"). */
bool writeWithJuce (const juce::File& file, const juce::String& kind, const juce::AudioBuffer<float>& audio, double rate);

/** Encodes a WAV file with the ffmpeg command-line tool (installed by scripts/setup). */
bool encodeWithFfmpeg (const juce::File& wav, const juce::File& out, const juce::String& codecArguments);
bool ffmpegAvailable();

/** Reads all of a reader into a float buffer. */
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, juce::int64 start, int numSamples);

using AllocationCounter = quelbrane_testing::AllocationCounter;
} // namespace vorx::fixtures
