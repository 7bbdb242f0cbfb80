/*
 * Keeps audio rows in a ring with one writer position and two reader positions, one moving
 * forwards and one backwards. write splits its copy at the ring's end, while both read paths work
 * out a start index and leave the wrapping to copyOut. A capacity of 0 turns writes and reads into
 * no-ops.
 */
#include "effects/units/RingBuffer.h"

#include "effects/zelp/Primitives.h"

#include <algorithm>

namespace audio
{
bool RingBuffer::allocate (std::int32_t channelCount, std::int32_t ringCapacity)
{
    reset();
    // Capacity drops to 0 before the attempt, so a failed allocation leaves a ring that ignores
    // writes and reads.
    capacity = 0;
    if (! storage.allocate (channelCount, std::max (ringCapacity, 0)))
        return false;
    capacity = storage.getNumSamples();
    return true;
}

void RingBuffer::free()
{
    storage.free();
    capacity = 0;
    reset();
}

void RingBuffer::reset() noexcept
{
    // Only the bookkeeping is cleared; the stored samples and the reverse mode stay as they are.
    writePos = readPos = reversePos = 0;
    fill = reverseFill = 0;
}

void RingBuffer::write (const float* const* rows, std::int32_t n) noexcept
{
    if (capacity <= 0 || n <= 0 || rows == nullptr)
        return;

    // Only the newest capacity samples can be kept; they end where the writer ends.
    const std::int32_t kept = std::min (n, capacity);
    const std::int32_t skipped = n - kept;
    // With capacity 8, writePos 6 and n 11, 3 samples are skipped, start is (6 + 3) % 8 = 1, 7
    // samples fill slots 1 to 7 and the last one lands in slot 0. writePos then becomes 17 % 8 =
    // 1. The 64-bit sum keeps a large n from overflowing.
    const std::int32_t start = static_cast<std::int32_t> ((static_cast<std::int64_t> (writePos) + skipped) % capacity);
    const std::int32_t first = std::min (kept, capacity - start);
    for (std::int32_t c = 0; c < storage.getNumChannels(); ++c)
    {
        float* row = storage.getChannel (c);
        zelp::copyFloats (row + start, rows[c] + skipped, first);
        zelp::copyFloats (row, rows[c] + skipped + first, kept - first);
    }

    // Must be tested before writePos moves. A reverse reader that has stepped back keeps its place
    // unless the write overflows.
    const bool reverseFollowsWriter = reversePos == writePos;
    writePos = static_cast<std::int32_t> ((static_cast<std::int64_t> (writePos) + n) % capacity);
    if (reverseFollowsWriter)
        reversePos = writePos;

    if (static_cast<std::int64_t> (fill) + n > capacity)
    {
        fill = reverseFill = capacity;
        // In a full ring the slot to be written next holds the oldest sample, so the forward
        // reader starts there.
        readPos = reversePos = writePos;
    }
    else
    {
        fill += n;
        reverseFill = std::min (reverseFill + n, capacity);
    }
}

void RingBuffer::copyOut (float* const* rows, std::int32_t rowCount, std::int32_t from, std::int32_t n) const noexcept
{
    const std::int32_t channelCount = std::min (rowCount, storage.getNumChannels());
    for (std::int32_t c = 0; c < channelCount; ++c)
    {
        const float* row = storage.getChannel (c);
        std::int32_t position = from;
        std::int32_t done = 0;
        while (done < n)
        {
            const std::int32_t chunk = std::min (n - done, capacity - position);
            zelp::copyFloats (rows[c] + done, row + position, chunk);
            done += chunk;
            position = 0;
        }
    }
}

void RingBuffer::read (float* const* rows, std::int32_t n, bool consume) noexcept
{
    readRows (rows, storage.getNumChannels(), n, consume);
}

void RingBuffer::readReversed (float* const* rows, std::int32_t n, bool consume) noexcept
{
    readReversedRows (rows, storage.getNumChannels(), n, consume);
}

void RingBuffer::readInto (ChannelsBuffer& target, std::int32_t n, bool consume) noexcept
{
    n = std::min (n, target.getNumSamples());
    const std::int32_t rowCount = std::min (target.getNumChannels(), storage.getNumChannels());
    if (! reverse)
    {
        readRows (target.getChannels(), rowCount, n, consume);
        return;
    }
    if (readReversedRows (target.getChannels(), rowCount, n, consume))
        for (std::int32_t c = 0; c < rowCount; ++c)
            zelp::reverse32 (target.getChannel (c), n);
}

bool RingBuffer::readRows (float* const* rows, std::int32_t rowCount, std::int32_t n, bool consume) noexcept
{
    if (capacity <= 0 || n <= 0 || rows == nullptr)
        return false;
    copyOut (rows, rowCount, readPos, n);
    if (consume)
    {
        readPos = static_cast<std::int32_t> ((static_cast<std::int64_t> (readPos) + n) % capacity);
        fill = std::max (fill - n, 0);
    }
    return true;
}

bool RingBuffer::readReversedRows (float* const* rows, std::int32_t rowCount, std::int32_t n, bool consume) noexcept
{
    if (capacity <= 0 || n <= 0 || rows == nullptr)
        return false;
    // Taking n % capacity first means that adding capacity once is enough to avoid a negative
    // index. With capacity 8, reversePos 2 and n 5, start is 5 and copyOut takes slots 5, 6, 7, 0
    // and 1.
    const std::int32_t start = (reversePos - n % capacity + capacity) % capacity;
    copyOut (rows, rowCount, start, n);
    if (consume)
    {
        reversePos = start;
        reverseFill = std::max (reverseFill - n, 0);
    }
    return true;
}
} // namespace audio
