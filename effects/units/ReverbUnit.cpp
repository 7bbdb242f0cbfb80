/*
 * Passes reverb settings from the setters to the model through atomic slots and a bit mask, then
 * runs the model in place on each block. store compares against lastValues, which belong to the
 * setter side, while applyPending drains the mask at the start of both prepare and process.
 */
#include "effects/units/ReverbUnit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace audio
{
ReverbUnit::ReverbUnit() : BusUnit (2)
{
    // Every slot starts at the model's own value and no flag is raised. The seeding matters
    // because applyPending loads room size, damping and freeze together even when only one of them
    // was set.
    block = model.getParameters();
    lastValues[dry] = model.getDry();
    lastValues[wet] = model.getWet();
    lastValues[width] = model.getWidth();
    lastValues[roomSize] = block.roomSize;
    lastValues[damping] = block.damping;
    lastValues[freeze] = block.freeze;
    lastValues[size] = block.size;
    lastValues[lowCut] = block.lowCut;
    lastValues[highCut] = block.highCut;
    for (std::int32_t s = 0; s < numSettings; ++s)
        pending[s].store (lastValues[s], std::memory_order_relaxed);
}

void ReverbUnit::describePins (UnitPins& pins)
{
    BusUnit::describePins (pins);
    pins.tailMs = tailMs;
}

void ReverbUnit::store (Setting setting, double value) noexcept
{
    // The negated comparison also drops NaN, since a comparison with NaN is false.
    if (! (std::abs (value - lastValues[setting]) > changeThreshold))
        return;
    lastValues[setting] = value;
    // The value is in its slot before its flag goes up: the audio thread takes the
    // flags with acquire and then reads the slots.
    pending[setting].store (value, std::memory_order_relaxed);
    changed.fetch_or (1u << setting, std::memory_order_release);
}

void ReverbUnit::applyPending() noexcept
{
    // The exchange takes all flags at once, so a setter that runs afterwards raises its bit again
    // and is served by the next call. Damping, for instance, is bit 4, mask 16.
    const std::uint32_t flags = changed.exchange (0, std::memory_order_acquire);
    if (flags == 0)
        return;
    const auto has = [flags] (Setting s) { return (flags & (1u << s)) != 0; };
    const auto value = [this] (Setting s) { return pending[s].load (std::memory_order_relaxed); };

    if (has (dry))
        model.setDry (static_cast<float> (value (dry)));
    if (has (width))
        model.setWidth (static_cast<float> (value (width)));
    if (has (wet))
        model.setWet (static_cast<float> (value (wet)));
    if (has (size))
    {
        block.size = static_cast<float> (value (size));
        model.setSize (block.size);
    }
    if (has (lowCut))
    {
        block.lowCut = value (lowCut);
        model.setLowCut (block.lowCut);
    }
    if (has (highCut))
    {
        block.highCut = value (highCut);
        model.setHighCut (block.highCut);
    }
    // Comes after size and the cuts, so block already holds their new values when it is sent
    // whole.
    if (has (roomSize) || has (damping) || has (freeze))
    {
        block.roomSize = static_cast<float> (value (roomSize));
        block.damping = static_cast<float> (value (damping));
        block.freeze = static_cast<float> (value (freeze));
        model.applyParameters (block);
    }
}

void ReverbUnit::prepare (const UnitSpec& unitSpec)
{
    applyPending();
    model.prepare (unitSpec.sampleRate, unitSpec.maxBlockSize);
}

void ReverbUnit::process (BlockHolder& holder)
{
    applyPending();
    if (clearRequested.exchange (false, std::memory_order_acquire))
        model.clear();

    auto& buffer = *holder.buffer;
    const int n = buffer.getNumSamples();
    // A block with any other channel count is left unchanged.
    if (buffer.getNumChannels() == 2)
        model.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), n);
    else if (buffer.getNumChannels() == 1)
        model.processMono (buffer.getWritePointer (0), n);
}
} // namespace audio
