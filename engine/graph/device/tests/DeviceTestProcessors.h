#pragma once

#include "audio_engine/processors/VorxAudioProcessor.h"
#include "foundation/core/RealtimeChecks.h"

#include <array>
#include <atomic>

namespace device_test
{
/** A deterministic processor whose output does not depend on how its input is cut into
    blocks: each channel runs a one-pole recurrence over its input plus a ramp of the
    absolute sample position, so a render in any block sizes equals one long render sample
    for sample. It records what the device path did to it (block sizes, prepares, releases,
    blocks larger than prepared, blocks off a marked render thread) without allocating or
    locking while it renders. The block log keeps the first `logSize` blocks. */
class RecurrenceProcessor : public vorx::VorxAudioProcessor
{
public:
    static constexpr int logSize = 4096;

    RecurrenceProcessor() : vorx::VorxAudioProcessor ("Recurrence", 2, 2) {}

    void prepareToPlay (double rate, int maximumBlock) override
    {
        ++prepares;
        preparedRate.store (rate);
        preparedBlock.store (maximumBlock);
    }

    void releaseResources() override { ++releases; }

    using vorx::VorxAudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        inBlock.store (true);
        const int n = buffer.getNumSamples();
        if (n > preparedBlock.load())
            ++oversizedBlocks;
        if (! core::isRealtimeThread())
            ++unmarkedBlocks;
        if (! midi.isEmpty())
            ++blocksWithMidi;
        const auto position = samplesRendered.load();
        for (int c = 0; c < buffer.getNumChannels() && c < 8; ++c)
        {
            auto* data = buffer.getWritePointer (c);
            float y = state[static_cast<std::size_t> (c)];
            for (int i = 0; i < n; ++i)
            {
                y = 0.5f * y + data[i] + 0.001f * static_cast<float> ((position + i) % 1000) * static_cast<float> (c + 1);
                data[i] = y;
            }
            state[static_cast<std::size_t> (c)] = y;
        }
        const int index = blocks.fetch_add (1);
        if (index < logSize)
            blockSizes[static_cast<std::size_t> (index)] = n;
        samplesRendered.store (position + n);
        inBlock.store (false);
    }

    /** The sizes of the logged blocks from first to last (message thread, after rendering). */
    std::vector<int> loggedBlockSizes (int from = 0) const
    {
        std::vector<int> sizes;
        for (int i = from; i < juce::jmin (blocks.load(), logSize); ++i)
            sizes.push_back (blockSizes[static_cast<std::size_t> (i)]);
        return sizes;
    }

    std::atomic<int> prepares { 0 }, releases { 0 }, blocks { 0 };
    std::atomic<int> oversizedBlocks { 0 }, unmarkedBlocks { 0 }, blocksWithMidi { 0 };
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<int> preparedBlock { 0 };
    std::atomic<juce::int64> samplesRendered { 0 };
    std::atomic<bool> inBlock { false };

private:
    std::array<float, 8> state {};
    std::array<int, logSize> blockSizes {};
};
} // namespace device_test
