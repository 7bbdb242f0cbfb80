/*
 * Stands in for audio with a reader that delivers zeros, and wraps a stretch of another reader
 * while owning it. The silent constructors fix the format fields once, and reads then clear the
 * destination whatever position is asked for. The subsection reader leaves reading to its JUCE
 * base class and decides itself how its source is let go.
 */
#include "audio_engine/readers/SilentAudioReader.h"

#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/MediaFormatTrasher.h"

namespace vorx
{
SilentAudioReader::SilentAudioReader (const juce::String& name, double rate, int channels, int bits, juce::int64 length, int granularity)
    : juce::AudioFormatReader (nullptr, name)
{
    sampleRate = rate;
    numChannels = static_cast<unsigned int> (channels);
    bitsPerSample = static_cast<unsigned int> (bits);
    usesFloatingPointData = false;
    lengthInSamples = juce::jmax<juce::int64> (0, length);
    readGranularity = granularity;
    sourceLength = lengthInSamples;
}

// The duration is cut to whole samples: 500 ms gives 22050, and 0.5 ms gives 22 (from 22.05). A
// negative duration ends as length 0 through the clamp in the constructor called here.
SilentAudioReader::SilentAudioReader (double milliseconds)
    : SilentAudioReader ("SilentAudioReader", 44100.0, 2, 16, static_cast<juce::int64> (milliseconds * 44100.0 / 1000.0), 1)
{
}

SilentAudioReader::SilentAudioReader (const juce::AudioFormatReader& model, juce::int64 start, juce::int64 length, const juce::String& name)
    : juce::AudioFormatReader (nullptr, name.isEmpty() ? juce::String ("SilentAudioReader") : name)
{
    sampleRate = model.sampleRate;
    bitsPerSample = model.bitsPerSample;
    numChannels = model.numChannels;
    usesFloatingPointData = model.usesFloatingPointData;
    readGranularity = getReadGranularity (&model);
    lengthInSamples = juce::jmax<juce::int64> (0, length);
    sourceStart = start;
    // This is the model's full length, while lengthInSamples covers just the stretch asked for.
    sourceLength = model.lengthInSamples;
}

bool SilentAudioReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    // Silence is always delivered in full, so the read succeeds; reporting failure here
    // would make chunked readers retry a media that has nothing to fail.
    juce::ignoreUnused (start);
    clearDestination (dest, numDest, destOffset, numSamples);
    return true;
}

void SilentAudioReader::readMaxLevels (juce::int64, juce::int64, juce::Range<float>* results, int numChannelsToRead)
{
    for (int c = 0; c < numChannelsToRead; ++c)
        results[c] = {};
}

// The base is told not to delete the source, because the destructor below releases or deletes it;
// passing true would free it twice.
DecoratedAudioSubsectionReader::DecoratedAudioSubsectionReader (juce::AudioFormatReader* s, juce::int64 first, juce::int64 length)
    : juce::AudioSubsectionReader (s, first, length, false), source (s), start (first)
{
}

DecoratedAudioSubsectionReader::~DecoratedAudioSubsectionReader()
{
    if (dynamic_cast<ExtendedAudioFormatReader*> (source) != nullptr)
        MediaFormatTrasher::getInstance().release (source);
    else
        delete source;
}
} // namespace vorx
