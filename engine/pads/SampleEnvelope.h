#pragma once

namespace quelbrane_engine
{
/** The start, end and ADSR envelope a pad edits: six normalised values (start and end of
    the played region, attack, decay and release lengths, a sustain level), an enabled
    flag that makes moving the start carry the end along (a loop keeps its length in
    beats), a changed flag, and the shortest region the start and end may enclose.

    Each setter stores a value in 0..1 (any other is not stored) and answers whether the
    envelope is consistent; when it is not, the setter has already repaired it: a start
    beyond the end becomes the end minus the shortest region, an end before the start
    becomes the start plus it, and an end carried past 1 stops at 1.

    A plain value: copy it freely. Its owner decides the thread. */
class SampleEnvelope
{
public:
    static constexpr double defaultStart = 0.0;
    static constexpr double defaultEnd = 1.0;
    static constexpr double defaultAttack = 0.0;
    static constexpr double defaultDecay = 0.5;
    static constexpr double defaultSustain = 1.0;
    static constexpr double defaultRelease = 0.0;
    static constexpr double defaultMinimumLength = 0.01;

    /** Which value a setter addresses, in the order the pad applies them. */
    enum Value
    {
        startValue = 0,
        endValue,
        attackValue,
        decayValue,
        sustainValue,
        releaseValue,
        numValues
    };

    /** The defaults, enabled, unchanged. */
    SampleEnvelope() = default;

    /** Back to the default values; the enabled flag and the shortest region stay. */
    void reset() noexcept;

    bool setStart (double value) noexcept;
    bool setEnd (double value) noexcept;
    bool setAttack (double value) noexcept;
    bool setDecay (double value) noexcept;
    bool setSustain (double value) noexcept;
    bool setRelease (double value) noexcept;
    /** The setter of `which`. */
    bool set (Value which, double value) noexcept;
    double get (Value which) const noexcept;

    double getStart() const noexcept { return start; }
    double getEnd() const noexcept { return end; }
    double getAttack() const noexcept { return attack; }
    double getDecay() const noexcept { return decay; }
    double getSustain() const noexcept { return sustain; }
    double getRelease() const noexcept { return release; }
    /** end - start. */
    double getLength() const noexcept { return end - start; }

    bool isEnabled() const noexcept { return enabled; }
    void setEnabled (bool on) noexcept { enabled = on; }
    bool isChanged() const noexcept { return changed; }
    void setChanged (bool on) noexcept { changed = on; }
    double getMinimumLength() const noexcept { return minimumLength; }
    /** Limited to 0..1. */
    void setMinimumLength (double length) noexcept;

    bool operator== (const SampleEnvelope& other) const noexcept;
    bool operator!= (const SampleEnvelope& other) const noexcept { return ! operator== (other); }

private:
    static bool isStorable (double value) noexcept { return value >= 0.0 && value <= 1.0; }
    void store (double& field, double value) noexcept;
    /** Repairs start and end after `start` moved (startMoved) or `end` moved. */
    bool repairRegion (bool startMoved) noexcept;

    double start = defaultStart;
    double end = defaultEnd;
    double attack = defaultAttack;
    double decay = defaultDecay;
    double sustain = defaultSustain;
    double release = defaultRelease;
    double minimumLength = defaultMinimumLength;
    bool enabled = true;
    bool changed = false;
};
} // namespace quelbrane_engine
