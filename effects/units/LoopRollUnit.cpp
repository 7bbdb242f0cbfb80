/*
 * Records the block into the history and then overwrites the same rows with the player's output. A
 * request flag, sampled once per block, drives rollState; starting, ending and continuing a roll
 * are all decided from that pair before any audio is touched. While no roll runs, or when prepare
 * did not succeed, blocks pass unchanged.
 */
#include "effects/units/LoopRollUnit.h"

#include "effects/zelp/Primitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <limits>

namespace audio
{
LoopRollUnit::LoopRollUnit() : BusUnit (LoopRollPlayer::numChannels)
{
}

void LoopRollUnit::prepare (const UnitSpec& unitSpec)
{
    // The history depends on the rate alone: a new block size keeps what was recorded.
    if (prepared && unitSpec.sampleRate == sampleRate)
        return;

    release();
    if (! (unitSpec.sampleRate > 0.0))
        return;

    // The extra fade length leaves room for the seam after the longest loop: 48000 Hz asks for
    // 614400 + 256 = 614656 samples.
    const double samples = static_cast<double> (LoopRollPlayer::fadeLength) + unitSpec.sampleRate * historySeconds;
    if (samples > static_cast<double> (std::numeric_limits<std::int32_t>::max() / 2))
        return;
    const auto capacity = static_cast<std::int32_t> (samples);
    if (! history.allocate (numChannels, capacity))
        return;
    // Cleared once, so a read that runs ahead of the recording meets silence, never
    // uninitialised memory.
    for (std::int32_t c = 0; c < numChannels; ++c)
        zelp::zeroFloats (history.getChannels()[c], history.getCapacity());

    blockView.setNumChannels (numChannels);
    if (! looper.prepare (history))
    {
        release();
        return;
    }
    sampleRate = unitSpec.sampleRate;
    prepared = true;
}

void LoopRollUnit::release()
{
    sampleRate = 0.0;
    prepared = false;
    recorded = 0;
    rollState = 0;
    // The player holds a pointer to the history, so it lets go before the memory is freed.
    looper.release();
    history.free();
    blockView.clear();
}

std::int32_t LoopRollUnit::loopLengthFor (double ms) const noexcept
{
    const double samples = sampleRate * 0.001 * ms;
    // Written this way round so that NaN also gives 0, which the player raises to its shortest
    // loop. At 48000 Hz, 500 ms gives 24000.
    if (! (samples > 0.0))
        return 0;
    return static_cast<std::int32_t> (std::min (samples, static_cast<double> (history.getCapacity())));
}

void LoopRollUnit::process (BlockHolder& holder)
{
    auto& buffer = *holder.buffer;
    if (! prepared || buffer.getNumChannels() < numChannels)
        return;
    const std::int32_t n = buffer.getNumSamples();

    // Releasing and engaging again between two blocks goes unnoticed, and the roll simply
    // continues.
    const bool requested = rollRequested.load (std::memory_order_relaxed);
    const bool startRoll = rollState != 1 && requested;
    if (startRoll)
    {
        rollState = 1;
    }
    else if (rollState == 1 && ! requested)
    {
        rollState = 0;
        recorded = 0;
        // Rewinds the player now, since restart at the next roll leaves its position alone.
        looper.jump (0);
        history.reset();
    }
    if (rollState != 1)
        return;

    if (startRoll)
        looper.restart();

    float* rows[LoopRollPlayer::numChannels] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    blockView.referTo (rows, numChannels, n);
    // Falls to 0 once the history is full, so the loop's start is never overwritten. Appending
    // must come before render, which replaces the input in these rows.
    const std::int32_t appended = std::min (n, history.getCapacity() - recorded);
    history.appendFrom (blockView, appended, 0);
    recorded += appended;

    looper.setLoopLength (loopLengthFor (lengthMs.load (std::memory_order_relaxed)));
    looper.render (blockView, n);
}
} // namespace audio
