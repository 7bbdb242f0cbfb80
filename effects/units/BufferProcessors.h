#pragma once

#include "effects/units/ChannelsBuffer.h"
#include "effects/units/ProcessBuffer.h"

#include <cstdint>

namespace audio
{
/** An operation applied to a whole buffer of type B; returns whether it ran. Used on the
    audio thread: no implementation allocates. */
template <typename B>
class BufferProcessor
{
public:
    virtual ~BufferProcessor() = default;
    virtual bool processBuffer (B& target) = 0;
};

/** Copies count samples of every target row from the same row of a source view.
    A count of -1 becomes the target's sample count on first use and stays that. */
class CopyFromBufferProcessor : public BufferProcessor<ProcessBuffer>
{
public:
    CopyFromBufferProcessor (const ProcessBuffer& sourceView, std::int32_t sampleCount = -1) noexcept
        : source (sourceView), count (sampleCount) {}

    bool processBuffer (ProcessBuffer& target) override;

private:
    const ProcessBuffer& source;
    std::int32_t count;
};

/** Zeroes every row of the buffer. */
class ClearBufferProcessor : public BufferProcessor<ChannelsBuffer>
{
public:
    bool processBuffer (ChannelsBuffer& target) override;
};

/** Adds +1e-20, -1e-20, +1e-20, ... (from + on each row) to count samples of every row,
    so silent recursive paths fed by the buffer never decay into denormals. A count of -1
    becomes the target's sample count on first use. */
class DenormalNoiseBufferProcessor : public BufferProcessor<ChannelsBuffer>
{
public:
    explicit DenormalNoiseBufferProcessor (std::int32_t sampleCount = -1) noexcept : count (sampleCount) {}

    bool processBuffer (ChannelsBuffer& target) override;

private:
    std::int32_t count;
};
} // namespace audio
