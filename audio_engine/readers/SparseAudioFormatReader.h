#pragma once

#include "audio_engine/readers/AudioFormatReaderDecorator.h"

#include <memory>
#include <vector>

namespace vorx
{
/** Keeps the most recently used blocks of a streamed media in memory: up to 64 blocks of
    up to 32768 samples, evicting the least recently used. Delivers float data.

    Its memory follows what it can hold, never the length a header declares: at most 64
    block buffers (fewer for a short media) and a slot per buffer. When even that memory
    cannot be had, the reader is empty (length 0, no channels), which callers treat as a
    failed load; the constructor never throws.

    Not thread-safe by itself: the asynchronous reader above it serialises every read. */
class SparseAudioFormatReader : public AudioFormatReaderDecorator<juce::AudioFormatReader>
{
public:
    static constexpr int maxBlockSize = 32768;
    static constexpr int numBlockBuffers = 64;
    /** Block memory one reader may take; beyond it (hundreds of channels) it stays empty. */
    static constexpr std::size_t maxBlockMemoryBytes = std::size_t { 512 } << 20;

    SparseAudioFormatReader (juce::AudioFormatReader* source, bool ownsSource);
    ~SparseAudioFormatReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    int getBlockSize() const noexcept { return blockSize; }
    juce::int64 getNumBlockLoads() const noexcept { return blockLoads; }
    bool isBlockResident (juce::int64 blockIndex) const;
    int getNumBlockBuffers() const noexcept { return static_cast<int> (slots.size()); }
    int getBlockBufferSamples() const noexcept { return slots.empty() ? 0 : slots.front().buffer->getNumSamples(); }

private:
    /** One block buffer and the block it holds (none when block is -1). */
    struct Slot
    {
        juce::int64 block = -1;
        juce::int64 lastUsed = 0;
        std::unique_ptr<juce::AudioBuffer<float>> buffer;
    };

    bool makeSlots();
    const Slot* findSlot (juce::int64 block) const;
    const juce::AudioBuffer<float>& bufferForBlock (juce::int64 block);

    int blockSize;
    std::vector<Slot> slots;
    juce::int64 useCounter = 0;
    juce::int64 blockLoads = 0;
};
} // namespace vorx
