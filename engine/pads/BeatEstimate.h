#pragma once

namespace quelbrane_engine
{
class PadSession;

/** The length-to-tempo rules shared by the import analyser and the pads (a pad measuring
    its loop region): all pure arithmetic apart from beatsAtTempo's look at the loaded
    pack's tempo. Any thread but the audio thread (beatsAtTempo asks the session). */

/** A media of `seconds` seconds as a tempo and a beat count. bpm is the hint on the way in
    (0 none): the first of 1, 2, 4 ... 64 beats whose length at 85 BPM is longer than the
    media gives the estimate 60 n / seconds in (85, 170]; with a hint, the estimate is
    halved or doubled when that comes nearer to it (adjustBpmToHint). Shorter than half a
    beat at 85 BPM: no tempo (0), one beat. Longer than 64 beats at 85 BPM: the hint stays
    and the beats are counted at it (beatsAtTempo). Answers whether bpm or beats changed. */
bool estimateBeats (double seconds, double& bpm, int& beats);

/** Halves or doubles `bpm` (and rounds `beats` along) when bpm x 0.5 or x 2 lies in
    50..300 and comes nearer to `hint` than bpm itself; a tie keeps the earlier of the
    factors 1, 0.5, 2. */
void adjustBpmToHint (double hint, double& bpm, int& beats);

/** Whole beats in `seconds` at `tempo`; a tempo <= 0 stands for the loaded pack's tempo,
    or 120 BPM when no pack gives one. */
int beatsAtTempo (double tempo, double seconds);

/** bpm when it lies strictly between 50 and 300, else 0. */
double validBpmOrZero (double bpm) noexcept;

/** Rounds to the nearest integer, halves to even. */
int roundHalfToEven (double value) noexcept;

/** The session whose pack tempo beatsAtTempo falls back on: the session registers itself
    when it is built and clears itself (only if it is still the one held) when it goes.
    Any thread. */
void setPackTempoSession (PadSession* session) noexcept;
void clearPackTempoSession (PadSession* session) noexcept;

namespace beat_estimate
{
constexpr double referenceBpm = 85.0;
/** Half a beat at 85 BPM: shorter media give no tempo. */
constexpr double shortestSeconds = 30.0 / referenceBpm;
/** 64 beats at 85 BPM: longer media keep their tempo. */
constexpr double longestSeconds = 64.0 * 60.0 / referenceBpm;
constexpr double defaultBpm = 120.0;
} // namespace beat_estimate
} // namespace quelbrane_engine
