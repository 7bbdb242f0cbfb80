/*
 * Turns a beat period into times for those effect parameters that follow the beat. The constructor
 * reads the wrapper's parameter list once and fixes the tweak numbering; each parameter then has a
 * record with its switches, its table positions and its free value. Tweak writes and new periods
 * or multiples change that state first and then push the resulting times through the wrapper.
 * Tweak writes push with the main period, while a new beat multiple pushes with the second one.
 */
#include "effects/fx/TimeTweaks.h"

#include "effects/fx/BeatFractions.h"
#include "foundation/core/RealtimeChecks.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace fx
{
namespace
{
// The index 0 to 3 is the tweak's kind, an order that find() and the switches on kind rely on.
constexpr const char* timeTweakSuffixes[] = { "SyncOnBeat", "DiscardOddBeats", "BeatDivisions", "SyncOnBeatContinuous" };
constexpr std::int32_t timeTweakTypes[] = { TweakDescriptor::switchType, TweakDescriptor::switchType,
                                            TweakDescriptor::continuousType, TweakDescriptor::switchType };
constexpr double timeTweaksDivisionsTolerance = 2.220446049250313e-16;
constexpr double timeTweaksPeriodTolerance = 0.001;
constexpr double timeTweaksDefaultPeriodMs = 500.0;
} // namespace

TimeTweaks::TimeTweaks (Tweakable& effectToTell, ParametersWrapper& parametersWrapper)
    : effect (effectToTell), wrapper (parametersWrapper)
{
    std::vector<ParameterEntry> entries;
    wrapper.getParameterList (entries);
    parameterCount = (int) entries.size();
    records.resize (entries.size());
    // Maps each time tweak back to its parameter. Sized as if every parameter were a time; places
    // that are not needed stay at -1.
    descriptorOwner.assign (entries.size() * 4, -1);

    std::size_t next = 0;
    for (int p = 0; p < parameterCount; ++p)
    {
        const auto& entry = entries[(std::size_t) p];
        auto& record = records[(std::size_t) p];
        record.syncable = entry.isTime == 1;
        record.freeValue = entry.value;
        if (! record.syncable)
            continue;

        for (int kind = 0; kind < 4; ++kind)
        {
            descriptors.push_back ({ entry.name + timeTweakSuffixes[kind], timeTweakTypes[kind], 1,
                                     TweakDescriptor::readWriteStyle, entry.value, 0 });
            descriptorOwner[next++] = p;
        }
    }
}

TimeTweaks::~TimeTweaks() = default;

int TimeTweaks::getNumTweaks() const
{
    return (int) descriptors.size();
}

const TweakDescriptor& TimeTweaks::getTweakDescriptor (int i) const
{
    const auto j = (long) i - parameterCount;
    if (j < 0 || j >= (long) descriptors.size())
        throw std::out_of_range ("time tweak index");
    return descriptors[(std::size_t) j];
}

// In an effect with four parameters of which number 1 is the time, tweak 6 gives j = 2, so kind 2
// and parameter 1. The range check comes before the read of descriptorOwner, so a -1 is not used
// as an index.
TimeTweaks::Record* TimeTweaks::find (int i, int& kind, int& parameter) noexcept
{
    const auto j = (long) i - parameterCount;
    if (j < 0 || j >= (long) descriptors.size())
        return nullptr;
    kind = (int) (j % 4);
    parameter = descriptorOwner[(std::size_t) j];
    return &records[(std::size_t) parameter];
}

const Tweak& TimeTweaks::getTweak (int i)
{
    int kind = 0, p = 0;
    auto* record = find (i, kind, p);
    if (record == nullptr)
        return InvalidTweak::instance();

    switch (kind)
    {
        case 0: return record->syncOnBeat;
        case 1: return record->discardOddBeats;
        case 2: return record->beatDivisions;
        default: return record->syncOnBeatContinuous;
    }
}

void TimeTweaks::setTweak (int i, const Tweak& value)
{
    int kind = 0, p = 0;
    auto* record = find (i, kind, p);
    if (record == nullptr)
        return;

    const bool sync = record->syncOnBeat.getBool();
    switch (kind)
    {
        case 0:
        {
            const bool on = value.getBool (0);
            if (on == sync)
                return;
            record->syncOnBeat.setBool (on);
            // Turning sync on pushes the time for the main period; turning it off brings back the
            // remembered free value.
            if (on)
                pushSynced (p);
            else
                pushFree (p);
            return;
        }
        case 1:
        {
            const bool discard = value.getBool (0);
            if (discard == record->discardOddBeats.getBool())
                return;
            // The stored positions stay as they are but are now looked up in the other table, so
            // the synced time can change.
            record->discardOddBeats.setBool (discard);
            if (sync)
                pushSynced (p);
            else
                pushFree (p);
            return;
        }
        case 2:
        {
            const double division = value.getDouble (0);
            if (std::abs (division - record->beatDivisions.getDouble()) <= timeTweaksDivisionsTolerance)
                return;
            record->beatDivisions.setDouble (division);
            // While sync is off the division is kept for later and changes no time.
            if (! sync)
                return;
            // Only parameters that follow the beat take a synced time: one whose sync is off
            // keeps its free value.
            for (int q = 0; q < parameterCount; ++q)
                if (records[(std::size_t) q].syncable && records[(std::size_t) q].syncOnBeat.getBool())
                    pushSynced (q);
            return;
        }
        default:
        {
            const bool continuous = value.getBool (0);
            // This switch is stored and pushes no time.
            if (continuous != record->syncOnBeatContinuous.getBool())
                record->syncOnBeatContinuous.setBool (continuous);
            return;
        }
    }
}

juce::String TimeTweaks::getTweakText (int i, int)
{
    int kind = 0, p = 0;
    auto* record = find (i, kind, p);
    if (record == nullptr)
        return {};

    switch (kind)
    {
        case 0: return record->syncOnBeat.getBool() ? "On" : "Off";
        case 1: return record->discardOddBeats.getBool() ? "On" : "Off";
        case 3: return record->syncOnBeatContinuous.getBool() ? "On" : "Off";
        default: break;
    }

    const auto& table = BeatFractionTable::select (record->discardOddBeats.getBool());
    return juce::String (table.labelOf (record->beatMultiple)) + " x " + table.labelOf (record->beatDivisions.getDouble());
}

// beatMultiple and beatDivisions hold table positions, not beats. With a period of 500 ms, a
// multiple of 1 and a division of 1/4 the time starts at 125 ms; if the range begins at 200 ms and
// the next multiple is 2, one step up gives 250 ms.
double TimeTweaks::syncedTime (int parameter, double period) const noexcept
{
    const auto& record = records[(std::size_t) parameter];
    const auto& table = BeatFractionTable::select (record.discardOddBeats.getBool());
    int e = table.indexOf (record.beatMultiple);
    const double f = table.valueOf (record.beatDivisions.getDouble());
    double t = period * table.values[e] * f;

    double minMs = 0.0, maxMs = 0.0;
    // Without a range both limits are 0, so a positive time ends up as 0.
    if (! wrapper.getTimeRange (parameter, minMs, maxMs))
        minMs = maxMs = 0.0;

    // Walk along the beat multiples until the time fits the parameter's range.
    while ((t < minMs && e < table.steps) || (t > maxMs && e > 0))
    {
        e += t < minMs ? 1 : -1;
        t = period * table.values[e] * f;
    }

    // The time can still be outside the range when the table ends first; the limit it missed is
    // then used.
    return t < minMs ? minMs : std::min (maxMs, t);
}

double TimeTweaks::getSyncedTime (int parameter, bool alt) const noexcept
{
    if (parameter < 0 || parameter >= parameterCount)
        return 0.0;
    return syncedTime (parameter, alt ? altPeriod : mainPeriod);
}

// The last argument tells the wrapper how to read the value: false for milliseconds, true in
// pushFree for a value on the parameter's own scale.
void TimeTweaks::pushSynced (int parameter) noexcept
{
    wrapper.setTimeParameter (parameter, syncedTime (parameter, mainPeriod), false);
}

void TimeTweaks::pushFree (int parameter) noexcept
{
    wrapper.setTimeParameter (parameter, records[(std::size_t) parameter].freeValue, true);
}

void TimeTweaks::applyAll (bool alt)
{
    const double period = alt ? altPeriod : mainPeriod;
    bool pushed = false;
    for (int p = 0; p < parameterCount; ++p)
    {
        const auto& record = records[(std::size_t) p];
        // A tempo change moves only the times that follow the beat; free times stay.
        if (! record.syncable || ! record.syncOnBeat.getBool())
            continue;
        wrapper.setTimeParameter (p, syncedTime (p, period), false);
        pushed = true;
    }

    // Told once after the loop, however many times were pushed.
    if (pushed)
        tellEffect();
}

void TimeTweaks::tellEffect() noexcept
{
    // The tempo check runs on the audio thread, where listeners must not run and JUCE's
    // message queue must not be touched: they hear of it on the message thread instead.
    if (! core::isRealtimeThread() && juce::MessageManager::existsAndIsCurrentThread())
        effect.notifyTweaksChanged();
    else
        effectUpdate.triggerAsyncUpdate();
}

void TimeTweaks::setBeatPeriod (double ms, bool alt)
{
    // The negated comparison also catches NaN, which a test for ms <= 0 would let through.
    if (! (ms > 0.0))
        ms = timeTweaksDefaultPeriodMs;

    if (alt)
    {
        if (std::abs (ms - altPeriod) <= timeTweaksPeriodTolerance)
            return;
        altPeriod = ms;
        applyAll (true);
        return;
    }

    // A main period also replaces the second one, and does so before the tolerance test, so the
    // second follows even when no time is pushed. Setting the second period leaves the main one
    // alone.
    altPeriod = ms;
    if (std::abs (ms - mainPeriod) <= timeTweaksPeriodTolerance)
        return;
    mainPeriod = ms;
    applyAll (false);
}

void TimeTweaks::setBeatMultiple (double beats)
{
    // Each record needs the position in the table it uses, so both are worked out once before the
    // loop.
    const double inFull = BeatFractionTable::full().positionOf (beats);
    const double inEven = BeatFractionTable::even().positionOf (beats);
    for (auto& record : records)
        record.beatMultiple = std::clamp (record.discardOddBeats.getBool() ? inEven : inFull, 0.0, 1.0);

    if (altPeriod > 0.0)
        applyAll (true);
}

double TimeTweaks::getBeatMultiple() const noexcept
{
    if (records.empty())
        return -1.0;
    // Record 0 will do even if its parameter is no time, since setBeatMultiple writes every
    // record.
    const auto& first = records.front();
    return BeatFractionTable::select (first.discardOddBeats.getBool()).valueOf (first.beatMultiple);
}

int TimeTweaks::getBeatDivisionsTweak (int parameter) const noexcept
{
    if (parameter < 0 || parameter >= parameterCount || ! records[(std::size_t) parameter].syncable)
        return -1;
    // Counts the time parameters before this one. With four parameters and times at 1 and 3,
    // parameter 3 has k = 1 and gets 4 + 4 + 2 = 10.
    int k = 0;
    for (int q = 0; q < parameter; ++q)
        if (records[(std::size_t) q].syncable)
            ++k;
    return parameterCount + 4 * k + 2;
}

void TimeTweaks::setFreeValue (int parameter, double value) noexcept
{
    // Stores without pushing, so a synced parameter keeps its beat time until sync is turned off.
    if (parameter >= 0 && parameter < parameterCount)
        records[(std::size_t) parameter].freeValue = value;
}
} // namespace fx
