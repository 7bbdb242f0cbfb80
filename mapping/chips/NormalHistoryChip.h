#pragma once

#include "mapping/core/Pins.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace mapped
{
/** Records the values that reach its normal "input", each with its arrival time,
    for the oscilloscope window (`HistoryComponent`) to draw.

    Only what the oscilloscope can show is kept: the samples of the last
    `windowMs` and the newest one before them, whose value runs to the left edge.

    Threads: the circuit may be driven from any thread while the window paints
    on the message thread; the history is guarded by its own lock, held only to
    append or copy. */
class NormalHistoryChip : public mapping::Chip
{
public:
    struct Sample
    {
        int64_t time; // milliseconds since 1970
        float value;
    };

    /** Milliseconds since 1970, as `juce::Time::currentTimeMillis`. */
    using Clock = std::function<int64_t()>;

    /** How far back the oscilloscope looks. */
    static constexpr int64_t windowMs = 1000;

    NormalHistoryChip();

    void inputChanged (mapping::ChipPin* pin) override;

    /** Replaces the clock that times samples and drawing; before the chip is driven. */
    void setClock (Clock newClock);
    int64_t getCurrentTime() const;

    /** Copies the samples, oldest first, into `samples`. Any thread. */
    void copyHistory (std::vector<Sample>& samples) const;
    size_t getNumSamples() const;

private:
    mapping::NormalPin* const input = new mapping::NormalPin (this);
    Clock clock;

    juce::CriticalSection historyLock;
    std::deque<Sample> history; // in arrival order; guarded by historyLock
};
} // namespace mapped
