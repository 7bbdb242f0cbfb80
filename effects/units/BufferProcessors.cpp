/*
 * Copies, clears or adds tiny alternating noise to the rows of a buffer, limited to the samples
 * and rows present.
 */
#include "effects/units/BufferProcessors.h"

#include "effects/zelp/Primitives.h"

#include <algorithm>

namespace audio
{
bool CopyFromBufferProcessor::processBuffer (ProcessBuffer& target)
{
    // The resolved count sticks: a first target of 64 samples limits a later one of 128 to 64.
    if (count < 0)
        count = target.getNumSamples();
    const std::int32_t n = std::min ({ count, target.getNumSamples(), source.getNumSamples() });
    const std::int32_t rows = std::min (target.getNumChannels(), source.getNumChannels());
    for (std::int32_t c = 0; c < rows; ++c)
        zelp::copyFloats (target.getChannel (c), source.getChannel (c), n);
    return true;
}

bool ClearBufferProcessor::processBuffer (ChannelsBuffer& target)
{
    for (std::int32_t c = 0; c < target.getNumChannels(); ++c)
        zelp::zeroFloats (target.getChannel (c), target.getNumSamples());
    return true;
}

bool DenormalNoiseBufferProcessor::processBuffer (ChannelsBuffer& target)
{
    if (count < 0)
        count = target.getNumSamples();
    const std::int32_t n = std::min (count, target.getNumSamples());
    for (std::int32_t c = 0; c < target.getNumChannels(); ++c)
    {
        float* row = target.getChannel (c);
        // Alternating signs cancel in pairs, so an even count adds no constant offset to the row.
        float offset = 1.0e-20f;
        for (std::int32_t i = 0; i < n; ++i, offset = -offset)
            row[i] += offset;
    }
    return true;
}
} // namespace audio
