#include "audio_engine/readers/SparseAudioFormatReader.h"

#include "effects/zelp/Primitives.h"

namespace vorx
{
namespace
{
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
    const auto numBlocks = lengthInSamples > 0 ? (lengthInSamples + blockSize - 1) / blockSize : 0;
    entries.resize (static_cast<std::size_t> (numBlocks));
    const int channels = juce::jmax (1, static_cast<int> (numChannels));
    for (int i = 0; i < numBlockBuffers; ++i)
    {
        buffers.push_back (std::make_unique<juce::AudioBuffer<float>> (channels, blockSize));
        freeList.push_back (buffers.back().get());
    }
    heap.reserve (numBlockBuffers);
}

SparseAudioFormatReader::~SparseAudioFormatReader() = default;

bool SparseAudioFormatReader::isBlockResident (juce::int64 blockIndex) const
{
    return blockIndex >= 0 && blockIndex < static_cast<juce::int64> (entries.size()) && entries[static_cast<std::size_t> (blockIndex)].buffer != nullptr;
}

void SparseAudioFormatReader::rebuildHeap()
{
    auto later = [this] (juce::int64 a, juce::int64 b) { return entries[static_cast<std::size_t> (a)].lastUsed > entries[static_cast<std::size_t> (b)].lastUsed; };
    std::make_heap (heap.begin(), heap.end(), later);
}

juce::AudioBuffer<float>* SparseAudioFormatReader::bufferForBlock (juce::int64 index)
{
    auto& entry = entries[static_cast<std::size_t> (index)];
    if (entry.buffer != nullptr)
    {
        entry.lastUsed = ++useCounter;
        rebuildHeap();
        return entry.buffer;
    }

    juce::AudioBuffer<float>* buffer = nullptr;
    if (! freeList.empty())
    {
        buffer = freeList.back();
        freeList.pop_back();
    }
    else if (! heap.empty())
    {
        auto later = [this] (juce::int64 a, juce::int64 b) { return entries[static_cast<std::size_t> (a)].lastUsed > entries[static_cast<std::size_t> (b)].lastUsed; };
        std::pop_heap (heap.begin(), heap.end(), later);
        auto& victim = entries[static_cast<std::size_t> (heap.back())];
        buffer = std::exchange (victim.buffer, nullptr);
        heap.pop_back();
    }
    if (buffer == nullptr)
        return nullptr;

    entry.buffer = buffer;
    entry.lastUsed = ++useCounter;
    heap.push_back (index);
    rebuildHeap();
    ++blockLoads;
    const auto first = index * blockSize;
    const int count = static_cast<int> (juce::jmin<juce::int64> (blockSize, lengthInSamples - first));
    buffer->clear();
    source->read (buffer, 0, count, first, true, true);
    return buffer;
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
        const int n = static_cast<int> (juce::jmin<juce::int64> (numSamples, blockSize - inBlock, lengthInSamples - start));
        auto* buffer = bufferForBlock (index);
        for (int c = 0; c < numDest; ++c)
        {
            if (dest[c] == nullptr)
                continue;
            auto* to = reinterpret_cast<float*> (dest[c]) + destOffset;
            if (buffer != nullptr)
                zelp::copyFloats (to, buffer->getReadPointer (juce::jmin (c, buffer->getNumChannels() - 1), inBlock), n);
            else
                zelp::zeroFloats (to, n);
        }
        start += n;
        destOffset += n;
        numSamples -= n;
    }
    clearDestination (dest, numDest, destOffset, numSamples);
    return true;
}
} // namespace vorx
