/*
 * Checks six fractions, widens a play range that is too narrow and multiplies the result by a
 * length to get sample positions.
 */
#include "engine/graph/processors/ClampedSampleEnvelope.h"

#include <algorithm>

namespace quelbrane_engine
{
namespace
{
    bool envelopeValueInRange (double v) noexcept { return v >= 0.0 && v <= 1.0; }
} // namespace

ClampedSampleEnvelope::ClampedSampleEnvelope (double s, double e, double a, double d, double sus, double r)
    : start (s), end (e), attack (a), decay (d), sustain (sus), release (r)
{
    valid = envelopeValueInRange (s) && envelopeValueInRange (e) && envelopeValueInRange (a) && envelopeValueInRange (d)
            && envelopeValueInRange (sus) && envelopeValueInRange (r);
    // An invalid envelope keeps the raw values it was given until reset is called.
    if (! valid)
        return;
    // A range narrower than the minimum grows towards the end, then towards the start.
    if (end - start < minimumSpan)
    {
        // With start and end both 0.995, end becomes 1.0 and start moves back to 0.99. An end
        // before the start is replaced too: 0.8 and 0.2 give 0.8 and 0.81.
        end = std::min (1.0, start + minimumSpan);
        start = std::max (0.0, end - minimumSpan);
    }
}

void ClampedSampleEnvelope::reset() noexcept
{
    *this = ClampedSampleEnvelope();
}

ClampedSampleEnvelope::Positions ClampedSampleEnvelope::scaledBy (double length) const noexcept
{
    Positions p;
    p.start = start * length;
    p.end = end * length;
    // Nothing is clipped against the end: a start of 0, attack 0.8 and decay 0.5 over 1000 samples
    // put decayEnd at 1300.
    p.attackEnd = p.start + attack * length;
    p.decayEnd = p.attackEnd + decay * length;
    p.releaseStart = p.end - release * length;
    p.sustain = sustain;
    return p;
}
} // namespace quelbrane_engine
