#pragma once

#include "engine/graph/processors/SampleEnvelope.h"

namespace quelbrane_engine
{
/** The six drag points of a pad's envelope over a drawing: the start and end of the
    played part, the attack peak, the decay point and the release point along a width
    scaleX, and the sustain level along a height scaleY. With both scales 1 they are the
    envelope editor's slider values.

        auto handles = AdsrHandles::fromEnvelope (envelope, width, height);
        handles.end = x;                                  // the end point was dragged
        auto edited = handles.toEnvelope (envelope, width, height);

    A plain value: copy it freely, any thread. */
struct AdsrHandles
{
    /** The handles in the order of the editor's sliders. */
    enum Index
    {
        startHandle = 0,
        attackHandle,
        decayHandle,
        sustainHandle,
        releaseHandle,
        endHandle,
        numHandles
    };

    /** start x X, end x X, (start + attack) x X, that + decay x X, sustain x Y and
        end x X - release x X. */
    static AdsrHandles fromEnvelope (const ClampedSampleEnvelope& envelope, double scaleX, double scaleY) noexcept;

    /** The envelope the handles stand for, made on a copy of base (its flags and shortest
        region kept): the handles are first put in order (putInOrder), then start = start /
        X, end = end / X, attack = (attack - start) / X, decay = (decay - attack) / X,
        release = (end - release) / X and sustain = sustain / Y. The start and end are
        placed as they are (a start moved here does not carry the end); a region shorter
        than base's shortest one is repaired by the envelope's own rule. Scales that are
        not above 0 give base unchanged. */
    ClampedSampleEnvelope toEnvelope (const ClampedSampleEnvelope& base, double scaleX, double scaleY) const noexcept;

    /** start <= attack <= decay <= release <= end: the start and end (the played part,
        already checked by the envelope) stay; the three inner points are sorted and kept
        within them; the sustain level stays. */
    void putInOrder() noexcept;

    double get (int index) const noexcept;
    void set (int index, double value) noexcept;

    double start = 0.0;
    double attack = 0.0;
    double decay = 0.0;
    double sustain = 0.0;
    double release = 0.0;
    double end = 0.0;
};

/** The shortest played part an envelope edit may leave, as a fraction of the media: one
    beat ((60000 / bpm) / mediaLengthMs, limited to 0..1) when the tempo is known, 0 when the
    tempo is known but not the length, ClampedSampleEnvelope::defaultMinimumLength without a tempo. */
double envelopeMinimumLength (double bpm, double mediaLengthMs) noexcept;
} // namespace quelbrane_engine
