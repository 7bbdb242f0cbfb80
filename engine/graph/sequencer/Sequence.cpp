/*
 * Snaps pad events to a grid, wraps them into a loop, disables presses and releases that do not
 * pair up, and closes pads left down. The functions work in place on the caller's vector and keep
 * no state between calls. Folding and quantising can break time order, so the events have to be
 * sorted again before flagDuplicateEvents, which relies on it.
 */
#include "engine/graph/sequencer/Sequence.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quelbrane_engine
{
namespace sequencedetail
{
// Pads are tracked by index in fixed tables so the audio thread never allocates; drum grids
// have far fewer pads than this.
constexpr std::size_t padSlots = 256;

bool isTrackedPad (std::int32_t padIndex)
{
    return padIndex >= 0 && static_cast<std::size_t> (padIndex) < padSlots;
}
} // namespace sequencedetail

bool Sequence::hasEnabledEvents() const
{
    return std::any_of (events.begin(), events.end(), [] (const SequenceEvent& e) { return e.enabled; });
}

double quantizeSequenceTime (double time, double quantizeBeats)
{
    // A quantise of -1 gives a negative grid, so the time comes back unchanged. With 0.25 beats
    // the grid is 125 ticks, and a time of 190 (1.52 steps) becomes 250.
    const double grid = quantizeBeats * sequenceTicksPerBeat;
    return grid > 0.0 ? std::round (time / grid) * grid : time;
}

void flagDuplicateEvents (std::vector<SequenceEvent>& events)
{
    // The event before another is the last enabled one of the same pad: pads interleave in a
    // drum pattern, and a press of one pad must not orphan the release of another.
    std::array<std::int32_t, sequencedetail::padSlots> lastOfPad;
    lastOfPad.fill (-1);
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        auto& e = events[i];
        e.merged = false;
        if (! e.enabled || ! sequencedetail::isTrackedPad (e.padIndex))
            continue;
        const auto slot = static_cast<std::size_t> (e.padIndex);
        const std::int32_t before = lastOfPad[slot];
        // A disabled event does not become its pad's last one, so press, press, release keeps the
        // first press and the release.
        const bool sameKind = before >= 0 && events[static_cast<std::size_t> (before)].release == e.release;
        const bool orphanRelease = ! e.isPress() && before < 0;
        if (sameKind || orphanRelease)
            e.enabled = false;
        else
            lastOfPad[slot] = static_cast<std::int32_t> (i);
    }

    for (std::size_t i = 0; i < events.size(); ++i)
    {
        if (! events[i].enabled)
            continue;
        const double tick = std::floor (events[i].time);
        // Time order lets this scan stop at the first event of another tick.
        for (std::size_t j = i + 1; j < events.size() && std::floor (events[j].time) == tick; ++j)
            if (events[j].padIndex == events[i].padIndex)
            {
                events[j].merged = true;
                events[i].merged = true;
            }
    }
}

void foldEventsIntoLoop (std::vector<SequenceEvent>& events, double length)
{
    if (length <= 0.0)
        return;
    for (auto& e : events)
    {
        if (e.time <= 0.0)
            continue;
        // With a length of 2000, a time of 4300 becomes 300; a press at 4000 goes to 0, but a
        // release at 4000 goes to 2000.
        e.time = std::fmod (e.time, length);
        if (e.time == 0.0 && ! e.isPress())
            e.time = length;
    }
}

void closeHeldPads (std::vector<SequenceEvent>& events, double time)
{
    std::array<bool, sequencedetail::padSlots> held {};
    std::array<bool, sequencedetail::padSlots> listed {};
    std::array<std::int32_t, sequencedetail::padSlots> order {};
    std::size_t orderCount = 0;
    for (const auto& e : events)
    {
        if (! e.enabled || ! sequencedetail::isTrackedPad (e.padIndex))
            continue;
        const auto slot = static_cast<std::size_t> (e.padIndex);
        if (e.isPress() && ! listed[slot])
        {
            listed[slot] = true;
            order[orderCount++] = e.padIndex;
        }
        held[slot] = e.isPress();
    }
    for (std::size_t i = 0; i < orderCount; ++i)
    {
        const auto pad = order[i];
        if (! held[static_cast<std::size_t> (pad)])
            continue;
        held[static_cast<std::size_t> (pad)] = false;
        // Appending only into spare capacity keeps this free of allocation; without room the
        // release is left out.
        if (events.size() < events.capacity())
            events.push_back ({ 1, time, true, false, pad });
    }
}
} // namespace quelbrane_engine
