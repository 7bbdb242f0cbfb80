/*
 * Keeps the newest frames of a stream in a circular store: append writes at writePosition and
 * wraps at the capacity, and read finds its start by counting back from that same position. Until
 * prepare has run, and after release, the capacity is zero and both calls return without touching
 * the store.
 */
#include "audio_engine/minifx/SampleHistory.h"

#include <algorithm>

namespace vorx
{
void SampleHistory::prepare (int numChannels, std::int64_t capacityFrames)
{
    capacity = std::max<std::int64_t> (0, capacityFrames);
    store.setSize (numChannels, static_cast<int> (capacity), false, true, false);
    store.clear();
    filled = 0;
    writePosition = 0;
}

void SampleHistory::release()
{
    store.setSize (0, 0);
    capacity = filled = writePosition = 0;
}

void SampleHistory::append (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (capacity <= 0 || numSamples <= 0)
        return;
    // A block longer than the store keeps only its newest frames.
    const auto skip = std::max<std::int64_t> (0, numSamples - capacity);
    auto remaining = static_cast<std::int64_t> (numSamples) - skip;
    auto source = static_cast<int> (skip);
    while (remaining > 0)
    {
        // A chunk stops at the store's end: with capacity 10 and writePosition 8, five frames go
        // in as 2, then 3, leaving writePosition at 3.
        const auto chunk = static_cast<int> (std::min (remaining, capacity - writePosition));
        for (int c = 0; c < store.getNumChannels(); ++c)
        {
            if (c < block.getNumChannels())
                store.copyFrom (c, static_cast<int> (writePosition), block, c, source, chunk);
            else
                store.clear (c, static_cast<int> (writePosition), chunk);
        }
        writePosition = (writePosition + chunk) % capacity;
        source += chunk;
        remaining -= chunk;
    }
    filled = std::min (capacity, filled + (numSamples - skip));
}

void SampleHistory::read (std::int64_t fromEnd, int count, juce::AudioBuffer<float>& destination) const noexcept
{
    // An empty store also returns here, before the modulo by a zero capacity; the destination is
    // then left as it was.
    if (count <= 0 || fromEnd < count || fromEnd > filled)
        return;
    // Adding the capacity keeps the index positive: capacity 10, writePosition 3 and fromEnd 5
    // give -2, then 8.
    auto position = ((writePosition - fromEnd) % capacity + capacity) % capacity;
    int done = 0;
    while (done < count)
    {
        const auto chunk = static_cast<int> (std::min<std::int64_t> (count - done, capacity - position));
        for (int c = 0; c < std::min (store.getNumChannels(), destination.getNumChannels()); ++c)
            destination.copyFrom (c, done, store, c, static_cast<int> (position), chunk);
        position = (position + chunk) % capacity;
        done += chunk;
    }
}
} // namespace vorx
