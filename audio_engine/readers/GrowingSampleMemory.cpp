/*
 * Stores 16-bit samples in segments that double in size, so that growing never moves samples
 * already written. prepareFor makes the segment for a position, segmentAt finds it again for
 * writing or reading, and copyOut turns stored samples into floats across segment borders.
 * segmentOf and segmentStart hold the arithmetic the others share. A position must have been
 * prepared before it is looked up, since lookups do not check.
 */
#include "audio_engine/readers/GrowingSampleMemory.h"

#include "effects/zelp/Primitives.h"

#include <algorithm>
#include <bit>

namespace vorx
{
GrowingSampleMemory::GrowingSampleMemory (int channels, juce::int64 length) : numChannels (channels), expectedLength (length) {}

// Position 200000 lies in block 3 of 65536; 3 + 1 = 4 has a bit width of 3, which gives segment 2,
// starting at 65536 x 3 = 196608.
int GrowingSampleMemory::segmentOf (juce::int64 position) noexcept
{
    return static_cast<int> (std::bit_width (static_cast<std::uint64_t> (position / firstSegmentSamples + 1))) - 1;
}

juce::int64 GrowingSampleMemory::segmentStart (int segment) noexcept
{
    return static_cast<juce::int64> (firstSegmentSamples) * ((juce::int64 (1) << segment) - 1);
}

bool GrowingSampleMemory::prepareFor (juce::int64 position)
{
    if (position < 0 || position >= expectedLength)
        return false;
    const int segment = segmentOf (position);
    if (segment >= maxSegments)
        return false;
    if (segments[segment] != nullptr)
        return true;
    const auto first = segmentStart (segment);
    // With an expected length of 100000, segment 1 starts at 65536 and gets 34464 samples instead
    // of 131072.
    const auto samples = juce::jmin (static_cast<juce::int64> (firstSegmentSamples) << segment, expectedLength - first);
    // Segments come from the aligned heap: the memory pool's blocks of 100 MiB and more
    // would each be taken whole by a segment of a few hundred KiB.
    auto made = std::make_unique<CachedAudioSampleBuffer> (numChannels, static_cast<int> (samples), -1);
    // A buffer that came out with other dimensions than asked for is discarded before it is
    // counted or stored, so segments only ever holds full-sized ones.
    if (made->getNumSamples() != samples || made->getNumChannels() != numChannels)
        return false;
    heldBytes += static_cast<std::int64_t> (made->getRowBytes()) * made->getNumChannels();
    segments[segment] = std::move (made);
    return true;
}

void GrowingSampleMemory::dropSegmentStartingAt (juce::int64 position)
{
    // Must come before segmentOf, which for -65536 would yield segment -1 and so a negative shift
    // and index.
    if (position < 0)
        return;
    const int segment = segmentOf (position);
    if (segment >= maxSegments || segmentStart (segment) != position || segments[segment] == nullptr)
        return;
    // Subtracts the same product prepareFor added, and has to do so while the segment still
    // exists.
    heldBytes -= static_cast<std::int64_t> (segments[segment]->getRowBytes()) * segments[segment]->getNumChannels();
    segments[segment].reset();
}

CachedAudioSampleBuffer& GrowingSampleMemory::segmentAt (juce::int64 position, int& offset) const noexcept
{
    const int segment = segmentOf (position);
    offset = static_cast<int> (position - segmentStart (segment));
    return *segments[segment];
}

void GrowingSampleMemory::copyOut (int* const* dest, int numDest, int destOffset, juce::int64 position, int count) const noexcept
{
    for (int done = 0; done < count;)
    {
        // Each turn copies up to the end of one segment: 1000 samples from position 65000 take 536
        // from segment 0, then 464 from segment 1.
        int offset = 0;
        const auto& segment = segmentAt (position + done, offset);
        const int take = juce::jmin (count - done, segment.getNumSamples() - offset);
        // Null destination channels are skipped. The int pointers really address float storage, as
        // JUCE does for floating-point readers.
        for (int c = 0; c < juce::jmin (numDest, segment.getNumChannels()); ++c)
            if (dest[c] != nullptr)
                zelp::int16ToFloat (reinterpret_cast<float*> (dest[c]) + destOffset + done, segment.getChannel (c) + offset, take);
        done += take;
    }
}

bool GrowingSampleMemory::isSilent (juce::int64 position, int count) const noexcept
{
    int offset = 0;
    const auto& segment = segmentAt (position, offset);
    for (int c = 0; c < segment.getNumChannels(); ++c)
    {
        const auto* row = segment.getChannel (c) + offset;
        // Stops at the first sample that is not 0, so only a silent range is scanned in full.
        if (std::any_of (row, row + count, [] (std::int16_t v) { return v != 0; }))
            return false;
    }
    return true;
}
} // namespace vorx
