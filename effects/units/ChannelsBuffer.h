#pragma once

#include <cstdint>
#include <memory>

namespace audio
{
/** An owning block of float channel rows for the vector primitives.

    All rows live in one 32-byte-aligned allocation from the zelp allocator; each row is
    padded to a multiple of 8 floats (the stride), so every row starts on a 32-byte
    boundary. Contents are not cleared by allocate (use ClearBufferProcessor).

        audio::ChannelsBuffer work;
        work.allocate (2, unitSpec.maxBlockSize);   // in prepare, never in process

    Owned by one object and used from the thread that owns it. */
class ChannelsBuffer
{
public:
    ChannelsBuffer() = default;
    ~ChannelsBuffer();
    ChannelsBuffer (const ChannelsBuffer&) = delete;
    ChannelsBuffer& operator= (const ChannelsBuffer&) = delete;

    /** Frees what it held, then allocates channelCount rows of sampleCount floats. On
        failure (or counts that cannot be held) returns false and stays empty. A sample
        count of 0 takes no storage: the rows are null and the call succeeds. */
    bool allocate (std::int32_t channelCount, std::int32_t sampleCount);
    void free();

    std::int32_t getNumChannels() const noexcept { return numChannels; }
    std::int32_t getNumSamples() const noexcept { return numSamples; }
    /** Floats between the starts of two rows. */
    std::int32_t getStride() const noexcept { return stride; }
    float* getChannel (std::int32_t channel) const noexcept { return channels[channel]; }
    /** The row pointers, numChannels of them (null when nothing is allocated). */
    float* const* getChannels() const noexcept { return channels.get(); }

    /** numSamples rounded up to a multiple of 8 floats (32 bytes). */
    static std::int32_t strideFor (std::int32_t sampleCount) noexcept { return (sampleCount + 7) & ~7; }

private:
    std::int32_t numChannels = 0;
    std::int32_t numSamples = 0;
    std::int32_t stride = 0;
    std::unique_ptr<float*[]> channels;
    float* storage = nullptr;
};
} // namespace audio
