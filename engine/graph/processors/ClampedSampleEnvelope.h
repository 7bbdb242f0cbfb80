#pragma once

namespace quelbrane_engine
{
/** The amplitude envelope of a pad's play range: start and end of the range, attack,
    decay and release lengths (all fractions of one length) and a sustain level.

    Built from the pad's six parameter values, it is valid when each lies in 0..1; an
    invalid one is reset to the defaults (0, 1, 0, 0.5, 1, 0) by its owner. Start and end
    are kept at least `minimumSpan` apart. `scaledBy` turns it into sample positions for a
    length of N samples.

    A plain value: copy it freely; any thread. */
class ClampedSampleEnvelope
{
public:
    static constexpr double minimumSpan = 0.01;

    /** The positions of the segments in samples for a length N, and the sustain level. */
    struct Positions
    {
        double start = 0.0;
        double end = 0.0;
        double attackEnd = 0.0;
        double decayEnd = 0.0;
        double releaseStart = 0.0;
        double sustain = 1.0;
    };

    /** The defaults. */
    ClampedSampleEnvelope() = default;

    /** From the pad's parameter values, in their order ("Start Offset", "End Offset",
        "Attack", "Decay", "Sustain", "Release"). */
    ClampedSampleEnvelope (double start, double end, double attack, double decay, double sustain, double release);

    /** Each of the six values given lay in 0..1 (values that are not numbers never do). */
    bool isValid() const noexcept { return valid; }

    /** Back to 0, 1.0, 0, 0.5, 1.0, 0 (valid). */
    void reset() noexcept;

    /** start x N, end x N, start x N + attack x N, that + decay x N, end x N - release x N. */
    Positions scaledBy (double length) const noexcept;

    double getStart() const noexcept { return start; }
    double getEnd() const noexcept { return end; }
    double getAttack() const noexcept { return attack; }
    double getDecay() const noexcept { return decay; }
    double getSustain() const noexcept { return sustain; }
    double getRelease() const noexcept { return release; }

private:
    double start = 0.0;
    double end = 1.0;
    double attack = 0.0;
    double decay = 0.5;
    double sustain = 1.0;
    double release = 0.0;
    bool valid = true;
};
} // namespace quelbrane_engine
