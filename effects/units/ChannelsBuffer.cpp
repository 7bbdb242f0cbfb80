/*
 * Allocates channel rows as one padded block plus a table of row pointers, and releases both
 * together. allocate empties the buffer first and fills the members only once both allocations
 * have succeeded, so a failure leaves it empty.
 */
#include "effects/units/ChannelsBuffer.h"

#include "effects/zelp/Primitives.h"

#include <limits>
#include <new>

namespace audio
{
ChannelsBuffer::~ChannelsBuffer()
{
    free();
}

bool ChannelsBuffer::allocate (std::int32_t channelCount, std::int32_t sampleCount)
{
    free();
    // The margin of 7 keeps the addition in strideFor from overflowing; 100 samples become a
    // stride of 104.
    if (channelCount < 0 || sampleCount < 0 || sampleCount > std::numeric_limits<std::int32_t>::max() - 7)
        return false;

    const std::int32_t rowStride = strideFor (sampleCount);
    // The primitives count in ints of elements; refuse what they cannot address.
    if (channelCount > 0 && rowStride > std::numeric_limits<int>::max() / channelCount)
        return false;

    float* block = nullptr;
    if (sampleCount > 0 && channelCount > 0)
    {
        block = zelp::allocFloats (rowStride * channelCount, 32);
        if (block == nullptr)
            return false;
    }

    std::unique_ptr<float*[]> rows (new (std::nothrow) float*[static_cast<std::size_t> (channelCount)]);
    if (rows == nullptr)
    {
        zelp::free (block);
        return false;
    }
    // Without storage the table still exists and holds null rows, so getChannel has something to
    // index.
    for (std::int32_t i = 0; i < channelCount; ++i)
        rows[static_cast<std::size_t> (i)] = block != nullptr ? block + static_cast<std::ptrdiff_t> (i) * rowStride : nullptr;

    storage = block;
    channels = std::move (rows);
    stride = sampleCount > 0 ? rowStride : 0;
    numChannels = channelCount;
    numSamples = sampleCount;
    return true;
}

void ChannelsBuffer::free()
{
    if (storage != nullptr)
        zelp::free (storage);
    storage = nullptr;
    channels.reset();
    numChannels = 0;
    numSamples = 0;
    stride = 0;
}
} // namespace audio
