#pragma once

#include "effects/units/ChannelsBuffer.h"

#include <cstdint>

namespace audio
{
/** A circular multichannel store: the writer appends, a reader takes the oldest samples
    forwards, and in reverse mode a reader walks backwards from the newest ones.

    When a write would overflow, the oldest samples are dropped and both readers restart
    from the oldest sample kept. Allocation happens in allocate only; write and the reads
    copy with the vector primitives and may run on the audio thread. One owner, one thread. */
class RingBuffer
{
public:
    /** Resets positions, allocates channelCount rows of ringCapacity samples; false when
        the storage cannot be had. */
    bool allocate (std::int32_t channelCount, std::int32_t ringCapacity);
    void free();
    void reset() noexcept;

    /** Copies n samples of each row in; with n above the capacity only the last
        capacity samples are kept. */
    void write (const float* const* rows, std::int32_t n) noexcept;

    /** Copies n samples from the read position; consume moves it on. */
    void read (float* const* rows, std::int32_t n, bool consume) noexcept;

    /** Copies the n samples that end at the reverse position, in stored order (while
        the reverse position follows the writer, the n newest samples); consume moves the
        reverse position back by n and leaves n fewer samples behind it. */
    void readReversed (float* const* rows, std::int32_t n, bool consume) noexcept;

    /** read, or in reverse mode readReversed with each row then reversed in place, so the
        target receives the samples in playing order. n is at most the target's length. */
    void readInto (ChannelsBuffer& target, std::int32_t n, bool consume) noexcept;

    void setReverse (bool shouldReverse) noexcept { reverse = shouldReverse; }
    bool isReverse() const noexcept { return reverse; }

    /** Samples the current reader may take: reverseFill in reverse mode, else fill. */
    std::int32_t available() const noexcept { return reverse ? reverseFill : fill; }

    std::int32_t getCapacity() const noexcept { return capacity; }
    std::int32_t getNumChannels() const noexcept { return storage.getNumChannels(); }
    std::int32_t getWritePosition() const noexcept { return writePos; }
    std::int32_t getReadPosition() const noexcept { return readPos; }
    std::int32_t getReversePosition() const noexcept { return reversePos; }

private:
    bool readRows (float* const* rows, std::int32_t rowCount, std::int32_t n, bool consume) noexcept;
    bool readReversedRows (float* const* rows, std::int32_t rowCount, std::int32_t n, bool consume) noexcept;
    void copyOut (float* const* rows, std::int32_t rowCount, std::int32_t from, std::int32_t n) const noexcept;

    ChannelsBuffer storage;
    std::int32_t capacity = 0;
    std::int32_t writePos = 0;
    std::int32_t readPos = 0;
    std::int32_t reversePos = 0;
    std::int32_t fill = 0;
    std::int32_t reverseFill = 0;
    bool reverse = false;
};
} // namespace audio
