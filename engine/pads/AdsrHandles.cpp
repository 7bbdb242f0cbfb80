/*
 * Converts a pad's envelope between fractions of the media and six drag points on a drawing. After
 * a drag, toEnvelope() puts a copy of the points in order with putInOrder() and turns their
 * distances back into fractions on a copy of the base envelope, so the handles themselves may stay
 * out of order between drags. A separate function derives the shortest played part from the tempo.
 */
#include "engine/pads/AdsrHandles.h"

#include <algorithm>
#include <array>

namespace quelbrane_engine
{
AdsrHandles AdsrHandles::fromEnvelope (const ClampedSampleEnvelope& envelope, double scaleX, double scaleY) noexcept
{
    const auto positions = envelope.toPositions (scaleX, scaleY);
    AdsrHandles handles;
    handles.start = positions.start;
    handles.end = positions.end;
    handles.attack = positions.attack;
    handles.decay = positions.decay;
    handles.sustain = positions.sustain;
    handles.release = positions.release;
    return handles;
}

void AdsrHandles::putInOrder() noexcept
{
    // Reversed edges trade places, which also gives std::clamp below the lower bound not above the
    // upper that it requires.
    if (end < start)
        std::swap (start, end);
    std::array<double, 3> inner { attack, decay, release };
    std::sort (inner.begin(), inner.end());
    // Dragging an inner point past the start or the end never moves the played part.
    attack = std::clamp (inner[0], start, end);
    decay = std::clamp (inner[1], start, end);
    release = std::clamp (inner[2], start, end);
}

ClampedSampleEnvelope AdsrHandles::toEnvelope (const ClampedSampleEnvelope& base, double scaleX, double scaleY) const noexcept
{
    // The negated comparisons also catch a NaN scale, which returns base instead of reaching the
    // divisions.
    if (! (scaleX > 0.0) || ! (scaleY > 0.0))
        return base;
    AdsrHandles ordered = *this;
    ordered.putInOrder();

    ClampedSampleEnvelope envelope = base;
    const bool snapping = envelope.isSnapping();
    envelope.setSnapping (false);
    const double newStart = std::clamp (ordered.start / scaleX, 0.0, 1.0);
    const double newEnd = std::clamp (ordered.end / scaleX, 0.0, 1.0);
    // The side that keeps the region open first, so neither is repaired against the old other.
    if (newStart > envelope.getEnd())
    {
        // With base at 0.1 to 0.3 and new edges 0.5 and 0.8, the end goes to 0.8 first, so the
        // start of 0.5 never meets the old end of 0.3.
        envelope.setEnd (newEnd);
        envelope.setStart (newStart);
    }
    else
    {
        envelope.setStart (newStart);
        envelope.setEnd (newEnd);
    }
    envelope.setSnapping (snapping);
    envelope.setAttack (std::clamp ((ordered.attack - ordered.start) / scaleX, 0.0, 1.0));
    envelope.setDecay (std::clamp ((ordered.decay - ordered.attack) / scaleX, 0.0, 1.0));
    // Release is a length counted back from the end: with scaleX 200, an end of 180 and a release
    // point of 150 it is 0.15.
    envelope.setRelease (std::clamp ((ordered.end - ordered.release) / scaleX, 0.0, 1.0));
    envelope.setSustain (std::clamp (ordered.sustain / scaleY, 0.0, 1.0));
    return envelope;
}

double AdsrHandles::get (int index) const noexcept
{
    switch (index)
    {
        case startHandle: return start;
        case attackHandle: return attack;
        case decayHandle: return decay;
        case sustainHandle: return sustain;
        case releaseHandle: return release;
        case endHandle: return end;
        default: return 0.0;
    }
}

void AdsrHandles::set (int index, double value) noexcept
{
    switch (index)
    {
        case startHandle: start = value; break;
        case attackHandle: attack = value; break;
        case decayHandle: decay = value; break;
        case sustainHandle: sustain = value; break;
        case releaseHandle: release = value; break;
        case endHandle: end = value; break;
        default: break;
    }
}

double envelopeMinimumLength (double bpm, double mediaLengthMs) noexcept
{
    if (! (bpm > 0.0))
        return ClampedSampleEnvelope::defaultMinimumLength;
    if (! (mediaLengthMs > 0.0))
        return 0.0;
    // At 120 bpm a beat is 500 ms, a quarter of a 2000 ms media; a beat longer than the media is
    // held at 1.
    return std::clamp ((60000.0 / bpm) / mediaLengthMs, 0.0, 1.0);
}
} // namespace quelbrane_engine
