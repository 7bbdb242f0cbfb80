#include "engine/graph/processors/AudioBufferReader.h"

#include "effects/zelp/Primitives.h"

namespace quelbrane_engine
{
AudioBufferReader::AudioBufferReader (const juce::AudioBuffer<float>& source, double rate)
    : juce::AudioFormatReader (nullptr, "AudioBufferReader"), buffer (source)
{
    sampleRate = rate;
    bitsPerSample = 32;
    usesFloatingPointData = true;
    numChannels = static_cast<unsigned int> (buffer.getNumChannels());
    lengthInSamples = buffer.getNumSamples();
}

bool AudioBufferReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                     juce::int64 startSampleInFile, int numSamples)
{
    // Complete only when the whole request lies inside the buffer and every destination
    // channel has a buffer channel; whatever lies outside reads as silence either way.
    const bool complete = startSampleInFile + numSamples <= lengthInSamples && numDestChannels <= buffer.getNumChannels();
    if (numSamples <= 0)
        return complete;
    // The part of the request that lies inside the buffer; the rest reads as silence.
    const juce::int64 first = juce::jmax<juce::int64> (0, startSampleInFile);
    const juce::int64 end = juce::jmin<juce::int64> (lengthInSamples, startSampleInFile + numSamples);
    const int count = static_cast<int> (juce::jmax<juce::int64> (0, end - first));
    const int lead = count > 0 ? static_cast<int> (first - startSampleInFile) : numSamples;
    const int tail = numSamples - lead - count;

    for (int c = 0; c < numDestChannels; ++c)
    {
        auto* dest = reinterpret_cast<float*> (destChannels[c]);
        if (dest == nullptr)
            continue;
        dest += startOffsetInDestBuffer;
        if (c >= buffer.getNumChannels() || count == 0)
        {
            zelp::zeroFloats (dest, numSamples);
            continue;
        }
        if (lead > 0)
            zelp::zeroFloats (dest, lead);
        zelp::copyFloats (dest + lead, buffer.getReadPointer (c, static_cast<int> (first)), count);
        if (tail > 0)
            zelp::zeroFloats (dest + lead + count, tail);
    }
    return complete;
}
} // namespace quelbrane_engine
