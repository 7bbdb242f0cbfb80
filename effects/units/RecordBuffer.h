#pragma once

#include "effects/units/ChannelsBuffer.h"

#include <cstdint>

namespace audio
{
class ProcessBuffer;

/** A linear capture store: audio is appended up to the capacity, and readers receive
    pointers into the stored rows instead of copies (the loop roll replays from it).

    Allocation happens in allocate only; append, seek and getReadPointers may run on the
    audio thread. One owner, one thread. */
class RecordBuffer
{
public:
    bool allocate (std::int32_t channelCount, std::int32_t recordCapacity);
    void free();
    /** Forgets what was recorded: append and read positions and the count go to 0. */
    void reset() noexcept;

    /** Copies n samples of each row at the append position; what does not fit past the
        capacity is dropped. */
    void append (const float* const* rows, std::int32_t n) noexcept;
    /** Appends n samples of each row of the view, starting at its sample offset. */
    void appendFrom (const ProcessBuffer& view, std::int32_t n, std::int32_t offset) noexcept;

    /** Points rows[i] at the stored row i at the read position (no copy); consume moves
        the read position on by n (never past the limit) and lowers the count. */
    void getReadPointers (float** rows, std::int32_t n, bool consume) noexcept;

    /** Read position = position; what remains readable is what was appended after it. */
    void seek (std::int32_t position) noexcept;

    std::int32_t getCapacity() const noexcept { return capacity; }
    std::int32_t getNumChannels() const noexcept { return storage.getNumChannels(); }
    std::int32_t getAppendPosition() const noexcept { return appendPos; }
    std::int32_t getReadPosition() const noexcept { return readPos; }
    std::int32_t getAvailable() const noexcept { return available; }
    /** Stored row pointers, for views over the whole history. */
    float* const* getChannels() const noexcept { return storage.getChannels(); }

private:
    ChannelsBuffer storage;
    std::int32_t capacity = 0;
    std::int32_t appendPos = 0;
    std::int32_t limit = 0;
    std::int32_t readPos = 0;
    std::int32_t available = 0;
};
} // namespace audio
