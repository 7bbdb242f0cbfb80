/*
 * Points a fixed array of row pointers at samples owned elsewhere and keeps the row and sample
 * counts in step with it. The view is filled by referTo or referToRange and then walked with
 * advance; the owner must keep the samples alive meanwhile.
 */
#include "effects/units/ProcessBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace audio
{
void ProcessBuffer::setNumChannels (std::int32_t channelCount) noexcept
{
    numChannels = std::clamp (channelCount, 0, maxChannels);
    std::fill (std::begin (channels), std::end (channels), nullptr);
}

void ProcessBuffer::referToRange (juce::AudioBuffer<float>& buffer, std::int32_t start)
{
    const int total = buffer.getNumSamples();
    // A start of 600 in a 512-sample buffer is held to 512, which leaves an empty view.
    const int offset = std::clamp (start, 0, total);
    numChannels = std::min (buffer.getNumChannels(), maxChannels);
    for (std::int32_t i = 0; i < numChannels; ++i)
        channels[i] = buffer.getWritePointer (i) + offset;
    // Rows past the count are nulled so no pointer from an earlier target lingers.
    std::fill (channels + numChannels, channels + maxChannels, nullptr);
    numSamples = total - offset;
}

void ProcessBuffer::referTo (float* const* rows, std::int32_t channelCount, std::int32_t sampleCount) noexcept
{
    numChannels = std::clamp (channelCount, 0, maxChannels);
    for (std::int32_t i = 0; i < maxChannels; ++i)
        channels[i] = (i < numChannels && rows != nullptr) ? rows[i] : nullptr;
    numSamples = std::max (sampleCount, 0);
}

bool ProcessBuffer::advance (std::int32_t k) noexcept
{
    // Moving by exactly the remaining count is allowed and leaves 0 samples.
    if (k < 0 || numSamples < k)
        return false;
    for (std::int32_t i = 0; i < numChannels; ++i)
        if (channels[i] != nullptr)
            channels[i] += k;
    numSamples -= k;
    return true;
}

void ProcessBuffer::clear() noexcept
{
    numChannels = 0;
    numSamples = 0;
    std::fill (std::begin (channels), std::end (channels), nullptr);
}
} // namespace audio
