#pragma once

#include <cstdint>

namespace quelbrane_engine
{
/** 0 <= x <= 1 (a value that is not a number never is). */
bool isUnitValue (float x) noexcept;

/** A pad sample's play region and amplitude envelope.

    Relative form: start and end are fractions of the sample's length, attack, decay and
    release durations as fractions of it, sustain a level in 0..1. Positional form (from
    toPositions): start, attack, decay, release and end are positions on one axis (attack
    where the attack ends, decay where the decay ends, release where the release begins),
    sustain a scaled level.

        SampleEnvelope envelope;
        envelope.set (0.2f, 0.6f, 0.1f, 0.1f, 1.0f, 0.2f);
        auto at = envelope.toPositions (lengthInSamples);   // at.attack: where the attack ends

    A plain record: copy it freely; its owner decides the thread. */
struct SampleEnvelope
{
    /** The six values in the order of the pads' envelope controls. */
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

    static constexpr float defaultStart = 0.0f;
    static constexpr float defaultEnd = 1.0f;
    static constexpr float defaultAttack = 0.0f;
    static constexpr float defaultDecay = 0.5f;
    static constexpr float defaultSustain = 1.0f;
    static constexpr float defaultRelease = 0.0f;

    /** The defaults, snapping on. */
    explicit SampleEnvelope (bool relativeForm = true) noexcept;

    /** The six values; relative and snapping become true. */
    void set (float newStart, float newEnd, float newAttack, float newDecay, float newSustain, float newRelease) noexcept;

    /** Relative and the six values; snapping is not compared. */
    bool operator== (const SampleEnvelope& other) const noexcept;
    bool operator!= (const SampleEnvelope& other) const noexcept { return ! operator== (other); }

    /** Copies every field of other when it differs by operator==; true when it did. */
    bool assignIfDifferent (const SampleEnvelope& other) noexcept;

    /** end - start. */
    float getLength() const noexcept { return end - start; }

    /** The positional form for a length `scale` (and a sustain level scaled by
        `sustainScale`): start x s, end x s, attack = start' + attack x s, decay = attack' +
        decay x s, release = end' - release x s, sustain x t. */
    SampleEnvelope toPositions (double scale, double sustainScale = 1.0) const noexcept;

    /** Replaces this envelope by the relative form of `positions` (ordered first when
        `orderFirst`); the inverse of toPositions. */
    void fromPositions (SampleEnvelope positions, double scale, double sustainScale, bool orderFirst) noexcept;

    /** Forces start <= attack <= decay <= release <= end on a positional envelope, pass
        after pass until one changes nothing; true when nothing had to change. */
    static bool orderPositions (SampleEnvelope& positions) noexcept;

    /** Positional: start <= attack <= decay <= release <= end. Relative: all six in 0..1. */
    bool isValid() const noexcept;

    /** The defaults in the relative form; snapping stays. */
    void reset() noexcept;

    SampleEnvelope& self() noexcept { return *this; }
    const SampleEnvelope& self() const noexcept { return *this; }

    bool isRelative() const noexcept { return relative != 0; }
    float get (Value which) const noexcept;
    float getStart() const noexcept { return start; }
    float getEnd() const noexcept { return end; }
    float getAttack() const noexcept { return attack; }
    float getDecay() const noexcept { return decay; }
    float getSustain() const noexcept { return sustain; }
    float getRelease() const noexcept { return release; }

    std::int32_t relative = 1;
    float start = defaultStart;
    float end = defaultEnd;
    float attack = defaultAttack;
    float decay = defaultDecay;
    float sustain = defaultSustain;
    float release = defaultRelease;
    /** The region length snaps to a power-of-two fraction of the sample (loops with a
        known beat length). */
    bool snapping = true;
};

/** A SampleEnvelope with the editing rules the pads and their waveform editor apply: values
    stay within the sample, the region never gets shorter than the minimum length, the
    envelope stays ordered, and with snapping on the region length snaps to a power-of-two
    fraction of the sample with attack, decay and release scaled along.

    Each setter answers true when its value was taken as given and nothing else had to be
    adjusted; otherwise the envelope has already been repaired.

        ClampedSampleEnvelope envelope;
        if (! envelope.setEnd (0.4f))   // snapping: end 0.5, attack, decay and release halved
            sendEveryValueAgain();

    A plain value: copy it freely; its owner decides the thread. */
class ClampedSampleEnvelope : public SampleEnvelope
{
public:
    static constexpr float defaultMinimumLength = 0.01f;

    /** The defaults, relative. */
    ClampedSampleEnvelope() noexcept;
    explicit ClampedSampleEnvelope (const SampleEnvelope& envelope) noexcept;

    bool setStart (float x) noexcept;
    bool setEnd (float x) noexcept;
    bool setAttack (float x) noexcept;
    bool setDecay (float x) noexcept;
    bool setSustain (float x) noexcept;
    bool setRelease (float x) noexcept;
    /** The setter of `which`. */
    bool setValue (Value which, float x) noexcept;

    void setSnapping (bool on) noexcept { snapping = on; }
    bool isSnapping() const noexcept { return snapping; }

    /** Limited to 0..1. */
    void setMinimumLength (float x) noexcept;
    float getMinimumLength() const noexcept { return minimumLength; }

    /** The owning pad's flag: the envelope's own operations never touch it. */
    bool isChanged() const noexcept { return changed; }
    void setChanged (bool on) noexcept { changed = on; }

    /** Orders the envelope (written back when `writeBack`) and widens a region shorter than
        the minimum length, towards the end and, at 1, towards the start. True when nothing
        had to change. */
    bool normalise (bool writeBack) noexcept;

    /** With snapping on, snaps the length of `candidate` (a copy of this envelope with its
        start or end moved) to a power-of-two fraction of the sample: keeping its end's side
        when `keepEnd`, else keeping this envelope's snapped length from the new start.
        False when the length changed (attack, decay and release are then scaled along). */
    bool fitLength (SampleEnvelope& candidate, bool keepEnd) const noexcept;

private:
    bool changed = false;
    float minimumLength = defaultMinimumLength;
};
} // namespace quelbrane_engine
