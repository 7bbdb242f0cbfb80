#pragma once

#include "audio_engine/buffers/SampleBuffers.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vorx
{
/** 16-bit samples of a media held in segments that are made as filling reaches them, from
    the start on, so memory follows what has really been filled and never the length a
    header claims. Segment k holds 65536 x 2^k samples from 65536 x (2^k - 1) on (the last
    one cut to the expected length): n filled samples take less than 2n + 65536 samples of
    memory, and 16 segments reach past the longest media held (2^31 - 1 samples). A range
    that starts on a multiple of 65536 and is no longer lies in one segment.

    Threads: one filling thread makes segments and writes into them, then its owner
    publishes how far it filled (release order). A reader on any thread that acquired that
    count copies anything below it without a lock: a segment holding a position below the
    count is never replaced or given back while the memory lives. */
class GrowingSampleMemory
{
public:
    static constexpr int firstSegmentSamples = 65536;

    GrowingSampleMemory (int numChannels, juce::int64 expectedLength);

    GrowingSampleMemory (const GrowingSampleMemory&) = delete;
    GrowingSampleMemory& operator= (const GrowingSampleMemory&) = delete;

    int getNumChannels() const noexcept { return numChannels; }
    /** Bytes the segments made so far take. Any thread. */
    std::int64_t getHeldBytes() const noexcept { return heldBytes.load (std::memory_order_relaxed); }

    /** Filling thread: makes the segment that holds position (below the expected length)
        unless it is there; false when memory ran out. */
    bool prepareFor (juce::int64 position);
    /** Filling thread: gives back the segment that starts at position, if one does (nothing
        below position lies in it, so no reader can be in it). */
    void dropSegmentStartingAt (juce::int64 position);

    /** The segment of a prepared position, and the position's offset in it. */
    CachedAudioSampleBuffer& segmentAt (juce::int64 position, int& offset) const noexcept;

    /** Copies count samples from position on into the destination channels as floats;
        destination channels beyond the memory's are left alone. */
    void copyOut (int* const* dest, int numDest, int destOffset, juce::int64 position, int count) const noexcept;
    /** Whether count prepared samples from position on (within one segment) are all 0. */
    bool isSilent (juce::int64 position, int count) const noexcept;

private:
    static constexpr int maxSegments = 16;
    static int segmentOf (juce::int64 position) noexcept;
    static juce::int64 segmentStart (int segment) noexcept;

    const int numChannels;
    const juce::int64 expectedLength;
    std::unique_ptr<CachedAudioSampleBuffer> segments[maxSegments];
    std::atomic<std::int64_t> heldBytes { 0 };
};
} // namespace vorx
