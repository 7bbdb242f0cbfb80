/*
 * Keeps six normalised envelope values and holds the played region to a shortest length. Writes to
 * them go through store, which raises the changed flag only on a real difference. Start and end
 * then pass through repairRegion, whose false answer says something had to be adjusted; the other
 * four values are independent and always answer true.
 */
#include "engine/pads/SampleEnvelope.h"

#include <algorithm>

namespace quelbrane_engine
{
void SampleEnvelope::reset() noexcept
{
    // These skip repairRegion, because a region of 0 to 1 satisfies any shortest length that
    // setMinimumLength allows.
    store (start, defaultStart);
    store (end, defaultEnd);
    store (attack, defaultAttack);
    store (decay, defaultDecay);
    store (sustain, defaultSustain);
    store (release, defaultRelease);
}

void SampleEnvelope::store (double& field, double value) noexcept
{
    // Nothing here lowers the flag, so one real change keeps it up until setChanged (false).
    if (field != value)
    {
        field = value;
        changed = true;
    }
}

void SampleEnvelope::setMinimumLength (double length) noexcept
{
    // The region already stored is not measured again; the new length counts from the next
    // setStart or setEnd.
    minimumLength = std::clamp (length, 0.0, 1.0);
}

bool SampleEnvelope::setStart (double value) noexcept
{
    // NaN fails this test too. True means no repair was needed, not that the value was taken.
    if (! isStorable (value))
        return true;
    // A loop keeps its length when its start moves; the end follows.
    if (enabled)
        store (end, end + (value - start));
    // Stored after the end, whose shift is measured from the old start.
    store (start, value);
    return repairRegion (true);
}

bool SampleEnvelope::setEnd (double value) noexcept
{
    if (! isStorable (value))
        return true;
    store (end, value);
    return repairRegion (false);
}

bool SampleEnvelope::repairRegion (bool startMoved) noexcept
{
    bool consistent = true;
    // Only an end carried by setStart gets past 1: moving start from 0.2 to 0.7 takes end from 0.6
    // to 1.1, cut to 1.0.
    if (end > 1.0)
    {
        store (end, 1.0);
        consistent = false;
    }
    if (end - start < minimumLength)
    {
        if (startMoved)
            store (start, std::max (0.0, end - minimumLength));
        else
            store (end, std::min (1.0, start + minimumLength));
        // At either edge of the media the other side gives way.
        if (end - start < minimumLength)
        {
            // With a shortest length of 0.01 and end at 0.005, a start of 0.5 first drops to 0,
            // then end rises to 0.01.
            if (startMoved)
                store (end, std::min (1.0, start + minimumLength));
            else
                store (start, std::max (0.0, end - minimumLength));
        }
        consistent = false;
    }
    return consistent;
}

bool SampleEnvelope::setAttack (double value) noexcept
{
    if (isStorable (value))
        store (attack, value);
    return true;
}

bool SampleEnvelope::setDecay (double value) noexcept
{
    if (isStorable (value))
        store (decay, value);
    return true;
}

bool SampleEnvelope::setSustain (double value) noexcept
{
    if (isStorable (value))
        store (sustain, value);
    return true;
}

bool SampleEnvelope::setRelease (double value) noexcept
{
    if (isStorable (value))
        store (release, value);
    return true;
}

bool SampleEnvelope::set (Value which, double value) noexcept
{
    switch (which)
    {
        case startValue: return setStart (value);
        case endValue: return setEnd (value);
        case attackValue: return setAttack (value);
        case decayValue: return setDecay (value);
        case sustainValue: return setSustain (value);
        case releaseValue: return setRelease (value);
        case numValues: break;
    }
    return true;
}

double SampleEnvelope::get (Value which) const noexcept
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
    return 0.0;
}

bool SampleEnvelope::operator== (const SampleEnvelope& other) const noexcept
{
    // The changed flag is left out, so an envelope edited and put back equals its untouched copy.
    return start == other.start && end == other.end && attack == other.attack && decay == other.decay
           && sustain == other.sustain && release == other.release && enabled == other.enabled
           && minimumLength == other.minimumLength;
}
} // namespace quelbrane_engine
