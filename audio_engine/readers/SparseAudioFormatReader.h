#pragma once

#include "audio_engine/readers/AudioFormatReaderDecorator.h"

#include <memory>
#include <vector>

namespace vorx
{
/** Keeps the most recently used blocks of a streamed media in memory: 64 blocks of up to
    32768 samples, evicting the least recently used. Delivers float data.

    Not thread-safe by itself: the asynchronous reader above it serialises every read. */
class SparseAudioFormatReader : public AudioFormatReaderDecorator<juce::AudioFormatReader>
{
public:
    static constexpr int maxBlockSize = 32768;
    static constexpr int numBlockBuffers = 64;

    SparseAudioFormatReader (juce::AudioFormatReader* source, bool ownsSource);
    ~SparseAudioFormatReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    int getBlockSize() const noexcept { return blockSize; }
    juce::int64 getNumBlockLoads() const noexcept { return blockLoads; }
    bool isBlockResident (juce::int64 blockIndex) const;

private:
    struct Entry
    {
        juce::int64 lastUsed = 0;
        juce::AudioBuffer<float>* buffer = nullptr;
    };

    juce::AudioBuffer<float>* bufferForBlock (juce::int64 index);
    void rebuildHeap();

    int blockSize;
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> buffers;
    std::vector<juce::AudioBuffer<float>*> freeList;
    std::vector<juce::int64> heap;  // entry indices holding a buffer, least recently used first
    juce::int64 useCounter = 0;
    juce::int64 blockLoads = 0;
};
} // namespace vorx
