/*
 * Converts a pad sample's play region and envelope between fractions of the sample and positions
 * on one axis, where their order can be checked by plain comparisons. A setter of the clamped type
 * takes a value within 0..1 and ends in normalise, which builds the positions, orders them and
 * writes them back as durations if that changed something. With snapping on, a moved start or end
 * is first tried on a copy in fitLength, and the result decides what reaches the fields. Nothing
 * here locks, so the owner must keep an envelope to one thread at a time.
 */
#include "engine/graph/processors/SampleEnvelope.h"

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
namespace
{
    // Lengths closer than one step of a float's mantissa at 1 count as equal.
    constexpr float lengthTolerance = 1.0f / 8388608.0f;
} // namespace

bool isUnitValue (float x) noexcept
{
    return x >= 0.0f && x <= 1.0f;
}

//==============================================================================
SampleEnvelope::SampleEnvelope (bool relativeForm) noexcept : relative (relativeForm ? 1 : 0)
{
}

void SampleEnvelope::set (float newStart, float newEnd, float newAttack, float newDecay, float newSustain, float newRelease) noexcept
{
    relative = 1;
    start = newStart;
    end = newEnd;
    attack = newAttack;
    decay = newDecay;
    sustain = newSustain;
    release = newRelease;
    snapping = true;
}

bool SampleEnvelope::operator== (const SampleEnvelope& other) const noexcept
{
    return relative == other.relative && start == other.start && end == other.end && attack == other.attack
           && decay == other.decay && sustain == other.sustain && release == other.release;
}

// An envelope that differs in snapping alone counts as equal and is not copied, because operator==
// leaves snapping out.
bool SampleEnvelope::assignIfDifferent (const SampleEnvelope& other) noexcept
{
    if (*this == other)
        return false;
    *this = other;
    return true;
}

// Decay counts from where the attack ends and release counts back from the end. With start 0.2,
// end 0.6, attack 0.1, decay 0.1, release 0.2 and a scale of 1000, the positions are start 200,
// attack 300, decay 400, release 400 and end 600.
SampleEnvelope SampleEnvelope::toPositions (double scale, double sustainScale) const noexcept
{
    SampleEnvelope p (false);
    p.snapping = snapping;
    const double s = static_cast<double> (start) * scale;
    const double e = static_cast<double> (end) * scale;
    const double a = s + static_cast<double> (attack) * scale;
    p.start = static_cast<float> (s);
    p.end = static_cast<float> (e);
    p.attack = static_cast<float> (a);
    p.decay = static_cast<float> (a + static_cast<double> (decay) * scale);
    p.sustain = static_cast<float> (static_cast<double> (sustain) * sustainScale);
    p.release = static_cast<float> (e - static_cast<double> (release) * scale);
    return p;
}

// Takes p by value, so ordering it leaves the caller's positions alone. Both scales are divisors
// and must not be 0. Snapping keeps its present value.
void SampleEnvelope::fromPositions (SampleEnvelope p, double scale, double sustainScale, bool orderFirst) noexcept
{
    if (orderFirst)
        orderPositions (p);
    relative = 1;
    start = static_cast<float> (p.start / scale);
    end = static_cast<float> (p.end / scale);
    release = static_cast<float> ((static_cast<double> (p.end) - p.release) / scale);
    attack = static_cast<float> ((static_cast<double> (p.attack) - p.start) / scale);
    decay = static_cast<float> ((static_cast<double> (p.decay) - p.attack) / scale);
    sustain = static_cast<float> (p.sustain / sustainScale);
}

// One correction can break a rule checked earlier, hence the repeated passes. With start 0.2,
// attack 0.7, decay 0.75, release 0.5 and end 0.6, the first pass cuts attack to 0.6 and decay to
// 0.5, raises release to 0.6 and lowers attack to 0.5; the second pass finds nothing to change.
bool SampleEnvelope::orderPositions (SampleEnvelope& p) noexcept
{
    bool clean = true;
    for (;;)
    {
        bool changedInPass = false;
        if (p.attack < p.start)
        {
            p.attack = p.start;
            changedInPass = true;
        }
        if (p.decay < p.start)
            p.decay = p.start;
        if (p.attack > p.end)
        {
            p.attack = p.end;
            changedInPass = true;
        }
        if (p.release > p.end)
        {
            p.release = p.end;
            changedInPass = true;
        }
        if (p.decay > p.release)
        {
            p.decay = p.release;
            changedInPass = true;
        }
        if (p.attack > p.release)
        {
            p.release = p.attack;
            changedInPass = true;
        }
        if (p.attack > p.decay)
        {
            p.attack = p.decay;
            changedInPass = true;
        }
        if (p.start > p.end)
        {
            p.start = p.end;
            changedInPass = true;
        }
        if (! changedInPass)
            return clean;
        clean = false;
    }
}

bool SampleEnvelope::isValid() const noexcept
{
    if (relative == 0)
        return start <= attack && attack <= decay && decay <= release && release <= end;
    return isUnitValue (start) && isUnitValue (attack) && isUnitValue (decay) && isUnitValue (sustain) && isUnitValue (release)
           && isUnitValue (end);
}

void SampleEnvelope::reset() noexcept
{
    // The assignment below replaces every field of the record, so snapping has to be saved across
    // it.
    const bool keptSnapping = snapping;
    *this = SampleEnvelope (true);
    snapping = keptSnapping;
}

float SampleEnvelope::get (Value which) const noexcept
{
    switch (which)
    {
        case startValue: return start;
        case endValue: return end;
        case attackValue: return attack;
        case decayValue: return decay;
        case sustainValue: return sustain;
        case releaseValue: return release;
        case numValues: break;
    }
    return 0.0f;
}

//==============================================================================
ClampedSampleEnvelope::ClampedSampleEnvelope() noexcept : SampleEnvelope (true)
{
}

ClampedSampleEnvelope::ClampedSampleEnvelope (const SampleEnvelope& envelope) noexcept : SampleEnvelope (envelope)
{
}

void ClampedSampleEnvelope::setMinimumLength (float x) noexcept
{
    minimumLength = std::clamp (x, 0.0f, 1.0f);
}

bool ClampedSampleEnvelope::normalise (bool writeBack) noexcept
{
    auto positions = toPositions (1.0);
    const bool clean = orderPositions (positions);
    if (! clean && writeBack)
        fromPositions (positions, 1.0, 1.0, false);
    // The region is widened even when writeBack is false. With a minimum of 0.01, a region from
    // 0.995 to 0.997 would end at 1.005, so it becomes 0.99 to 1.
    if (getLength() < minimumLength - lengthTolerance)
    {
        end = start + minimumLength;
        if (end > 1.0f)
        {
            end = 1.0f;
            start = 1.0f - minimumLength;
        }
        return false;
    }
    return clean;
}

bool ClampedSampleEnvelope::fitLength (SampleEnvelope& candidate, bool keepEnd) const noexcept
{
    if (! snapping)
        return true;
    const float length = getLength();
    // An inverted region (set directly, never by the setters) has no length to snap to.
    if (length <= 0.0f)
    {
        candidate.attack = 0.0f;
        candidate.decay = 0.0f;
        candidate.release = 0.0f;
        return true;
    }
    // The power of two, at most 1, that the length rounds to.
    float c = 1.0f;
    // Halving c while the length is below three quarters of it rounds to the nearer power of two:
    // a length of 0.4 is below 0.75 but not below 0.375, so c stops at 0.5.
    while (0.75f * c > length)
        c *= 0.5f;
    const float m = std::max (minimumLength, c);

    float f;
    if (keepEnd)
    {
        const float candidateLength = candidate.end - candidate.start;
        f = 1.0f;
        // f stops at 0 for a candidate of no (or negative) length.
        while (f > 0.0f && (0.75f * f > candidateLength || candidate.start + f > 1.0f))
            f *= 0.5f;
    }
    else
    {
        // A region of length 0.5 whose start moves to 0.8 would pass 1 with 0.5 and with 0.25, so
        // f stops at 0.125 and the region becomes 0.8 to 0.925.
        f = m;
        while (f > 0.0f && candidate.start + f > 1.0f)
            f *= 0.5f;
    }

    const float d = std::max (minimumLength, f);
    candidate.end = candidate.start + d;
    if (candidate.end > 1.0f)
    {
        candidate.end = 1.0f;
        candidate.start = 1.0f - d;
    }
    if (std::abs (m - d) <= lengthTolerance)
        return true;
    // The durations are fractions of the whole sample, so they must shrink or grow with the region
    // to keep the envelope's shape: from a length of 0.5 to 0.125 the ratio is 0.25.
    const float ratio = d / m;
    candidate.attack *= ratio;
    candidate.decay *= ratio;
    candidate.release *= ratio;
    return false;
}

bool ClampedSampleEnvelope::setEnd (float x) noexcept
{
    if (! isUnitValue (x))
        return normalise (true);
    bool adjusted = false;
    if (start > x)
    {
        x = start + minimumLength;
        adjusted = true;
    }
    if (snapping)
    {
        SampleEnvelope candidate = self();
        candidate.end = x;
        // The candidate is stored when its snapped length is a new one. With start 0 and end 0.5,
        // an end of 0.45 snaps to 0.5 again, so the candidate is dropped and the stored end stays.
        if (! fitLength (candidate, true))
        {
            self() = candidate;
            adjusted = true;
        }
    }
    else
    {
        end = x;
    }
    return normalise (true) && ! adjusted;
}

bool ClampedSampleEnvelope::setStart (float x) noexcept
{
    if (! isUnitValue (x))
        return normalise (true);
    bool adjusted = false;
    if (x > end)
    {
        x = end - minimumLength;
        adjusted = true;
    }
    if (snapping && x != start)
    {
        SampleEnvelope candidate = self();
        candidate.start = x;
        // The region keeps its snapped length and moves with its start, or shrinks to fit
        // before 1; whether the length changed is of no interest here.
        fitLength (candidate, false);
        // The end travels with the start here, so a start kept exactly as given still makes the
        // setter answer false: the caller has to read the other values again.
        if (assignIfDifferent (candidate))
            adjusted = true;
    }
    else
    {
        start = x;
    }
    return normalise (true) && ! adjusted;
}

bool ClampedSampleEnvelope::setAttack (float x) noexcept
{
    // A value outside 0..1, or not a number, is skipped, but the repair still runs. In a region
    // from 0 to 0.5 with decay 0.5 and release 0, an attack of 0.8 is cut to 0.5 and the decay
    // becomes 0.
    if (isUnitValue (x))
        attack = x;
    return normalise (true);
}

bool ClampedSampleEnvelope::setDecay (float x) noexcept
{
    if (isUnitValue (x))
        decay = x;
    return normalise (true);
}

bool ClampedSampleEnvelope::setSustain (float x) noexcept
{
    if (isUnitValue (x))
        sustain = x;
    return normalise (true);
}

bool ClampedSampleEnvelope::setRelease (float x) noexcept
{
    if (isUnitValue (x))
        release = x;
    return normalise (true);
}

bool ClampedSampleEnvelope::setValue (Value which, float x) noexcept
{
    switch (which)
    {
        case startValue: return setStart (x);
        case endValue: return setEnd (x);
        case attackValue: return setAttack (x);
        case decayValue: return setDecay (x);
        case sustainValue: return setSustain (x);
        case releaseValue: return setRelease (x);
        case numValues: break;
    }
    return true;
}
} // namespace quelbrane_engine
