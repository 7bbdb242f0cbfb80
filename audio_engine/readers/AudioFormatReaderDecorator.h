#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace vorx
{
/** A reader's preferred read size in samples, carried by readers that have one (the MP3
    reader 4096, the silent reader 1) and read by the sparse reader to size its blocks.
    JUCE's reader has no such field, so readers that set one mix this in. */
struct ReadGranularity
{
    int readGranularity = 0;
};

/** 0 for readers that do not say. */
inline int getReadGranularity (const juce::AudioFormatReader* reader)
{
    auto* g = dynamic_cast<const ReadGranularity*> (reader);
    return g != nullptr ? g->readGranularity : 0;
}

/** Base of the readers that wrap another reader: copies its format at construction and
    deletes it at destruction when owning it. Subclasses decide where samples come from. */
template <typename R>
class AudioFormatReaderDecorator : public juce::AudioFormatReader
{
public:
    AudioFormatReaderDecorator (R* sourceReader, bool ownsSourceReader, const juce::String& name = {})
        : juce::AudioFormatReader (nullptr, name), ownsSource (ownsSourceReader), source (sourceReader)
    {
        if (source != nullptr)
        {
            sampleRate = source->sampleRate;
            bitsPerSample = source->bitsPerSample;
            lengthInSamples = source->lengthInSamples;
            numChannels = source->numChannels;
            usesFloatingPointData = source->usesFloatingPointData;
        }
    }

    ~AudioFormatReaderDecorator() override
    {
        if (ownsSource)
            delete source;
    }

    R* getSource() const noexcept { return source; }

protected:
    bool ownsSource;
    R* source;
};

/** Clears numSamples samples from startOffset in every non-null destination channel. */
inline void clearDestination (int* const* dest, int numDestChannels, int startOffset, int numSamples)
{
    if (numSamples <= 0)
        return;
    for (int c = 0; c < numDestChannels; ++c)
        if (dest[c] != nullptr)
            std::fill_n (dest[c] + startOffset, numSamples, 0);
}
} // namespace vorx
