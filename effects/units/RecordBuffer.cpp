/*
 * Records audio linearly into its own storage and hands out pointers into it. append moves the
 * write position and raises the readable count, while getReadPointers and seek move the read
 * position. The append position stays within 0..capacity until reset, so a full store takes
 * nothing more.
 */
#include "effects/units/RecordBuffer.h"

#include "effects/units/ProcessBuffer.h"
#include "effects/zelp/Primitives.h"

#include <algorithm>

namespace audio
{
bool RecordBuffer::allocate (std::int32_t channelCount, std::int32_t recordCapacity)
{
    reset();
    // Zeroed before the attempt, so a failed allocation leaves a store that refuses every append.
    capacity = limit = 0;
    if (! storage.allocate (channelCount, std::max (recordCapacity, 0)))
        return false;
    capacity = limit = storage.getNumSamples();
    return true;
}

void RecordBuffer::free()
{
    storage.free();
    capacity = limit = 0;
    reset();
}

void RecordBuffer::reset() noexcept
{
    appendPos = readPos = available = 0;
}

void RecordBuffer::append (const float* const* rows, std::int32_t n) noexcept
{
    // Past the capacity nothing is stored, so nothing more becomes readable either.
    const std::int32_t stored = std::clamp (n, 0, capacity - appendPos);
    if (stored == 0 || rows == nullptr)
        return;
    for (std::int32_t c = 0; c < storage.getNumChannels(); ++c)
        zelp::copyFloats (storage.getChannel (c) + appendPos, rows[c], stored);
    appendPos += stored;
    available += stored;
}

void RecordBuffer::appendFrom (const ProcessBuffer& view, std::int32_t n, std::int32_t offset) noexcept
{
    // A view has at most maxChannels rows, so this check also keeps the loop below inside the rows
    // array.
    if (offset < 0 || view.getNumChannels() < storage.getNumChannels())
        return;
    // An offset past the view's end makes n negative, which append clamps to 0.
    n = std::min (n, view.getNumSamples() - offset);
    float* rows[ProcessBuffer::maxChannels] {};
    for (std::int32_t c = 0; c < storage.getNumChannels(); ++c)
        rows[c] = view.getChannel (c) + offset;
    append (rows, n);
}

void RecordBuffer::getReadPointers (float** rows, std::int32_t n, bool consume) noexcept
{
    for (std::int32_t c = 0; c < storage.getNumChannels(); ++c)
        rows[c] = storage.getChannel (c) + readPos;
    if (consume && n > 0)
    {
        readPos = std::min (readPos + n, limit);
        available = std::max (available - n, 0);
    }
}

void RecordBuffer::seek (std::int32_t position) noexcept
{
    readPos = std::clamp (position, 0, limit);
    // With 1000 samples appended, seeking to 400 leaves 600 readable; seeking past 1000 leaves 0.
    available = std::max (appendPos - readPos, 0);
}
} // namespace audio
