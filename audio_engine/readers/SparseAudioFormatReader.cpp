/*
 * Serves a source reader's samples as floats out of a fixed set of block buffers, loading a block
 * whole when a read first touches it. The constructor picks the block size and allocates the
 * buffers up front; readSamples then splits a request at block borders and gets each part through
 * bufferForBlock. Even a read that hits a loaded block changes its use stamp, so reads must not
 * overlap.
 */
#include "audio_engine/readers/SparseAudioFormatReader.h"

#include "effects/zelp/Primitives.h"

#include <new>
#include <stdexcept>

namespace vorx
{
namespace
{
    // Rounds the block down to whole granules, so block loads start on a granule border: a
    // granularity of 1152 gives 28 * 1152 = 32256 samples. A granule larger than the maximum
    // becomes the block itself.
    int blockSizeFor (int granularity)
    {
        if (granularity <= 0)
            return SparseAudioFormatReader::maxBlockSize;
        if (granularity <= SparseAudioFormatReader::maxBlockSize)
            return (SparseAudioFormatReader::maxBlockSize / granularity) * granularity;
        return granularity;
    }
} // namespace

SparseAudioFormatReader::SparseAudioFormatReader (juce::AudioFormatReader* s, bool owns)
    : AudioFormatReaderDecorator (s, owns), blockSize (blockSizeFor (getReadGranularity (s)))
{
    usesFloatingPointData = true;
    if (! makeSlots())
    {
        // An allocation that failed midway leaves slots without a buffer, so they are dropped.
        // Length 0 then keeps readSamples out of bufferForBlock, which needs at least one slot.
        slots.clear();
        lengthInSamples = 0;
        numChannels = 0;
    }
}

SparseAudioFormatReader::~SparseAudioFormatReader() = default;

bool SparseAudioFormatReader::makeSlots()
{
    if (lengthInSamples <= 0)
        return true;
    // Rounds up without adding to the length first, which could overflow: 100000 samples in blocks
    // of 32768 give 99999 / 32768 + 1 = 4 blocks.
    const auto numBlocks = (lengthInSamples - 1) / blockSize + 1;
    const auto count = static_cast<int> (juce::jmin<juce::int64> (numBlockBuffers, numBlocks));
    const auto samples = static_cast<int> (juce::jmin<juce::int64> (blockSize, lengthInSamples));
    const auto channels = juce::jmax (1u, numChannels);
    const auto bytesPerChannel = static_cast<std::uint64_t> (count) * static_cast<std::uint64_t> (samples) * sizeof (float);
    // Dividing the limit avoids overflow in a product with the channel count. With 64 full blocks
    // of 32768 floats a channel takes 8 MiB, so 64 channels fit and 65 are refused.
    if (channels > maxBlockMemoryBytes / bytesPerChannel)
        return false;
    try
    {
        slots.resize (static_cast<std::size_t> (count));
        for (auto& slot : slots)
            slot.buffer = std::make_unique<juce::AudioBuffer<float>> (static_cast<int> (channels), samples);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    catch (const std::length_error&)
    {
        return false;
    }
    return true;
}

const SparseAudioFormatReader::Slot* SparseAudioFormatReader::findSlot (juce::int64 block) const
{
    for (auto& slot : slots)
        if (slot.block == block)
            return &slot;
    return nullptr;
}

bool SparseAudioFormatReader::isBlockResident (juce::int64 blockIndex) const
{
    // Empty slots carry block -1, so without the sign check asking for -1 would find one.
    return blockIndex >= 0 && findSlot (blockIndex) != nullptr;
}

const juce::AudioBuffer<float>& SparseAudioFormatReader::bufferForBlock (juce::int64 block)
{
    // A scan of at most 64 slots: cheaper than keeping a heap in order on every hit.
    Slot* victim = &slots.front();
    for (auto& slot : slots)
    {
        if (slot.block == block)
        {
            slot.lastUsed = ++useCounter;
            return *slot.buffer;
        }
        // An empty slot wins over a used one and, once chosen, is kept; otherwise the smallest
        // stamp wins.
        if (victim->block >= 0 && (slot.block < 0 || slot.lastUsed < victim->lastUsed))
            victim = &slot;
    }

    victim->block = block;
    victim->lastUsed = ++useCounter;
    ++blockLoads;
    const auto first = block * blockSize;
    const int count = static_cast<int> (juce::jmin<juce::int64> (victim->buffer->getNumSamples(), lengthInSamples - first));
    // The last block can be shorter than its buffer, and clearing keeps the evicted block's
    // samples out of the rest.
    victim->buffer->clear();
    source->read (victim->buffer.get(), 0, count, first, true, true);
    return *victim->buffer;
}

bool SparseAudioFormatReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    if (start < 0)
    {
        const auto silent = static_cast<int> (juce::jmin<juce::int64> (-start, numSamples));
        clearDestination (dest, numDest, destOffset, silent);
        destOffset += silent;
        numSamples -= silent;
        start = 0;
    }
    while (numSamples > 0 && start < lengthInSamples)
    {
        const auto index = start / blockSize;
        const int inBlock = static_cast<int> (start - index * blockSize);
        // The part ends at the request, the block or the media, whichever comes first: 200 samples
        // from 32700 with blocks of 32768 are read as 68, then 132.
        const int n = static_cast<int> (juce::jmin<juce::int64> (numSamples, blockSize - inBlock, lengthInSamples - start));
        const auto& buffer = bufferForBlock (index);
        // Destination channels beyond the buffer's last one repeat that last channel, so mono
        // fills both sides of a stereo request.
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                zelp::copyFloats (reinterpret_cast<float*> (dest[c]) + destOffset, buffer.getReadPointer (juce::jmin (c, buffer.getNumChannels() - 1), inBlock), n);
        start += n;
        destOffset += n;
        numSamples -= n;
    }
    clearDestination (dest, numDest, destOffset, numSamples);
    return true;
}
} // namespace vorx
