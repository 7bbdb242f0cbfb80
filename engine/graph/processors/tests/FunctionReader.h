#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>

namespace graph_test
{
/** A stereo in-memory media for tests: sample p of channel c is value (c, p) (channels past
    the second read the second), asked for every position a read covers, also outside
    [0, length): the function decides what lies there (`silentOutside` makes it silence).
    deletions (when given) counts the readers deleted, that is the media gone with their
    last user. */
class FunctionReader : public juce::AudioFormatReader
{
public:
    using Value = std::function<float (int channel, juce::int64 position)>;

    FunctionReader (const juce::String& name, double rate, juce::int64 length, Value valueToPlay,
                    std::atomic<int>* deletionCount = nullptr)
        : juce::AudioFormatReader (nullptr, name), value (std::move (valueToPlay)), deletions (deletionCount)
    {
        sampleRate = rate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = length;
        numChannels = 2;
    }

    ~FunctionReader() override
    {
        if (deletions != nullptr)
            ++*deletions;
    }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples) override
    {
        for (int c = 0; c < numDest; ++c)
        {
            if (dest[c] == nullptr)
                continue;
            auto* out = reinterpret_cast<float*> (dest[c]) + destOffset;
            for (int i = 0; i < numSamples; ++i)
                out[i] = value (std::min (c, 1), start + i);
        }
        return true;
    }

private:
    const Value value;
    std::atomic<int>* const deletions;
};

/** value inside [0, length), silence outside. */
inline FunctionReader::Value silentOutside (juce::int64 length, FunctionReader::Value value)
{
    return [length, value = std::move (value)] (int c, juce::int64 p) { return p >= 0 && p < length ? value (c, p) : 0.0f; };
}
} // namespace graph_test
