#pragma once

#include <cstdint>
#include <vector>

namespace quelbrane_engine
{
/** Ticks per beat of sequence times: the beat clock's clock milliseconds per beat. */
inline constexpr double sequenceTicksPerBeat = 500.0;

/** One press or release of a drum pad in a sequence, held by value. */
struct SequenceEvent
{
    std::int32_t release = 0; ///< 0 for a press, 1 for a release
    double time = -1.0;       ///< ticks; -1 until stamped
    bool enabled = true;      ///< disabled events are neither played nor written
    bool merged = false;      ///< shares a whole tick with another enabled event of its pad
    std::int32_t padIndex = 0;

    bool isPress() const { return release == 0; }
};

/** A looped drum-hit sequence: its quantise (beats, -1 for none), its length in ticks and
    its events. A plain value; whoever holds it says which thread may touch it. */
struct Sequence
{
    double quantize = -1.0;
    double length = 0.0;
    std::vector<SequenceEvent> events;

    bool hasEnabledEvents() const;
};

/** The nearest multiple of quantizeBeats x 500 ticks to time; time itself without a grid. */
double quantizeSequenceTime (double time, double quantizeBeats);

/** Disables repeated presses or releases of a pad and releases that do not follow a press
    of their pad, then marks events of one pad sharing a whole tick as merged. Expects the
    events in time order. Allocates nothing. */
void flagDuplicateEvents (std::vector<SequenceEvent>& events);

/** Puts times above 0 into [0, length) modulo the length; a release landing on 0 goes to the
    length, so a note held over the loop end keeps its end. */
void foldEventsIntoLoop (std::vector<SequenceEvent>& events, double length);

/** Appends a release at `time` for every pad that the enabled events leave pressed, scanning
    in stored order. Uses at most the vector's spare capacity (callers off the audio thread reserve room for the pads first). */
void closeHeldPads (std::vector<SequenceEvent>& events, double time);
} // namespace quelbrane_engine
