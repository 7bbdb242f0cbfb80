#pragma once

#include <cstdint>

namespace juce
{
template <typename Type>
class AudioBuffer;
}

namespace audio
{
/** A non-owning view of up to maxChannels sample rows and a sample count.

    Units use it to walk through someone else's samples (a JUCE block, a ChannelsBuffer,
    a record buffer) without copying; advance moves every row forward together. The row
    pointers sit inside the view, so pointing it somewhere new never allocates and may be
    done on the audio thread. */
class ProcessBuffer
{
public:
    static constexpr std::int32_t maxChannels = 32;

    ProcessBuffer() = default;

    /** Sets the channel count (at most maxChannels) with every row null. */
    void setNumChannels (std::int32_t channelCount) noexcept;

    /** Rows i of the JUCE buffer's writable rows (at most maxChannels) plus start; the
        view takes the buffer's channel count and its sample count minus start (start
        is held to 0..the buffer's sample count). Lowers the buffer's is-clear flag. */
    void referToRange (juce::AudioBuffer<float>& buffer, std::int32_t start);

    /** Copies channelCount row pointers (at most maxChannels) and takes both counts. */
    void referTo (float* const* rows, std::int32_t channelCount, std::int32_t sampleCount) noexcept;

    /** Moves every row k samples on; false, and nothing changes, when fewer remain. */
    bool advance (std::int32_t k) noexcept;

    std::int32_t getNumChannels() const noexcept { return numChannels; }
    std::int32_t getNumSamples() const noexcept { return numSamples; }
    float* getChannel (std::int32_t channel) const noexcept { return channels[channel]; }
    float* const* getChannels() const noexcept { return channels; }
    float* getSample (std::int32_t channel, std::int32_t sample) const noexcept { return channels[channel] + sample; }

    /** Forgets the rows: both counts become 0. */
    void clear() noexcept;

private:
    std::int32_t numChannels = 0;
    std::int32_t numSamples = 0;
    float* channels[maxChannels] {};
};
} // namespace audio
