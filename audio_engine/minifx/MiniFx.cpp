/*
 * Hosts one effect chosen from a factory's preset list and swaps, powers and retunes it while
 * audio runs. Two slots carry a swap: the control side builds the next effect in the slot not
 * heard, then raises switchPending and switchChanged, and the next block flips currentSlot,
 * crossfades and clears switchPending. Until then, control requests are posted as messages and
 * replayed by the timer. State bits tell each block which fade or steady rendering to run.
 * Quantised power and period changes wait in pendingPower and pendingPeriod until the countdown
 * fires inside a block.
 */
#include "audio_engine/minifx/MiniFx.h"

#include "foundation/core/RealtimeChecks.h"

#include <cmath>

namespace vorx
{
namespace mini_fx
{
// The spacing of doubles at 1.0: positions and axis values closer than this count as unchanged.
constexpr double equalWithin = 2.220446049250313e-16;

/** A request posted to the mini-effect itself while a switch is in flight. */
struct MiniFxMessage final : juce::Message
{
    MiniFxMessage (int k, int p, double n, bool f) : kind (k), position (p), number (n), flag (f) {}
    // The kind decides which fields count: position for a selection, number for an axis value,
    // period or beat length, flag for the beat length's sync.
    int kind;
    int position;
    double number;
    bool flag;
};

const fx::TweakDescriptor& descriptor (int i)
{
    static const fx::TweakDescriptor descriptors[] {
        { "Power", 0, 0, 3, 0.0, 1 },
        { "Fx", 1, 0, 3, 0.0, 1 },
        { "Value", 1, 0, 3, 0.0, 1 },
    };
    // An index outside 0 to 2 gives the shared invalid descriptor rather than reading past the
    // table.
    return i >= 0 && i < 3 ? descriptors[i] : fx::TweakDescriptor::invalid();
}

// The effect's tail length doubles as the stretch of past input it needs before it is heard; no
// effect needs none.
double preRollMs (const fx::MultiMacroFx<2>* effect) { return effect != nullptr ? effect->getTailLength() : 0.0; }
} // namespace mini_fx

MiniFx::MiniFx (MiniFxFactory* newFactory, int newFactoryFlag)
    : fx::Fx ("MiniFx", nullptr), factory (newFactory), factoryFlag (newFactoryFlag)
{
    // The list comes first, because selectEffect turns a position into a preset through it.
    buildEffectList (true);
    selectEffect (nearestPosition (fxPosition.getDouble()));
    // Replays deferred requests and announces changes made inside blocks; without a
    // message loop there is nothing to deliver them to.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        relay.startTimer (retryIntervalMs);
}

MiniFx::~MiniFx()
{
    // The timer stops before the slots are emptied, since a replayed request could otherwise build
    // or reach an effect in them.
    relay.stopForGood();
    for (auto& slot : slots)
        dropEffect (slot);
}

// Rebuilds the list and the two maps between list positions and preset numbers. Preset numbers are
// indexes into presetKinds, which is refilled only with recordKinds, so they keep their meaning
// when another factory lists its presets in a different order.
void MiniFx::buildEffectList (bool recordKinds)
{
    effectNames.clear();
    effectPresets.clear();
    listToPreset.clear();
    presetToList.clear();
    if (recordKinds)
        presetKinds.clear();

    // Without a factory or a list everything stays empty, and selectEffect then returns null.
    auto* list = factory != nullptr ? factory->getPresetList (factoryFlag) : nullptr;
    if (list == nullptr)
        return;
    std::vector<std::int32_t> kinds;
    list->getKinds (kinds);

    auto keep = [&] (std::int32_t kind, const fx::PresetEntry& entry)
    {
        // An unlisted entry takes no position, so the positions after it close up.
        if (entry.listed == 0)
            return;
        PresetRecord record;
        record.data = entry.data;
        record.size = entry.size;
        record.name = entry.name;
        record.enabled = entry.listed != 0;
        record.neutralAtRest = entry.slotFlagA != 0;
        record.secondFlag = entry.slotFlagB;
        record.valueCount = entry.slotValue;
        record.kind = kind;
        if (recordKinds)
            presetKinds.emplace_back (record.name, kind);

        const int j = static_cast<int> (effectPresets.size());
        // The preset number is the first entry with the same name, or 0 when the name is unknown.
        // If positions 1 and 4 share a name, both map to number 1, while presetToList[1] ends up
        // as 4, the later one.
        int k = 0;
        for (std::size_t i = 0; i < presetKinds.size(); ++i)
            if (presetKinds[i].first == record.name)
            {
                k = static_cast<int> (i);
                break;
            }
        effectNames.emplace_back (record.name, record.enabled);
        effectPresets.push_back (record);
        listToPreset[j] = k;
        presetToList[k] = j;
    };
    for (auto kind : kinds)
        for (int i = 0; i < list->getPresetCount (kind); ++i)
            keep (kind, list->getPreset (kind, i));
    // Extra presets come after the regular ones of all kinds, so they do not shift the regular
    // positions.
    for (auto kind : kinds)
        for (int i = 0; i < list->getExtraPresetCount (kind); ++i)
            keep (kind, list->getExtraPreset (kind, i));
}

int MiniFx::nearestPosition (double fxValue) const
{
    // The small addend lifts exact halves, which nearbyint would by default round to the even
    // neighbour: 5 effects at 0.5 give 2.500000015 and so 3, not 2. A value of 1.0 gives the count
    // itself, one past the last position, which selectEffect answers with preset 0.
    const auto count = static_cast<double> (effectPresets.size());
    return static_cast<int> (std::nearbyint (count * fxValue + 0.000000015));
}

void MiniFx::setFactory (MiniFxFactory* newFactory, int newFactoryFlag)
{
    {
        const juce::ScopedLock hold (selectionLock);
        factory = newFactory;
        factoryFlag = newFactoryFlag;
        // The preset numbers are recorded only if there are none yet, so those already handed out
        // stay valid.
        buildEffectList (presetKinds.empty());
    }
    selectEffect (nearestPosition (fxPosition.getDouble()));
}

int MiniFx::getNumEffects() const { return static_cast<int> (effectPresets.size()); }

void MiniFx::getEffectNames (std::vector<std::pair<juce::String, bool>>& names) const
{
    // Names are appended to what the caller's vector holds. Upper case is for the caller alone;
    // presets are matched by the name as the factory gives it.
    for (const auto& [name, enabled] : effectNames)
        names.emplace_back (name.toUpperCase(), enabled);
}

// While a switch is pending this is still the outgoing effect; the block that takes over changes
// it.
fx::MultiMacroFx<2>* MiniFx::getHeardEffect() const noexcept { return heardSlot().effect.get(); }

const MiniFx::PresetRecord* MiniFx::getHeardPreset() const noexcept
{
    // The slot's preset record outlives its effect, so it counts only while an effect is there.
    return heardSlot().effect ? &heardSlot().preset : nullptr;
}

bool MiniFx::isAtRest (const Slot& slot) const noexcept
{
    // Only the axes the preset uses matter. With a count of 1, X at 0 and Y at 0.7 is at rest;
    // with a count of 0 the slot is at rest whatever the values.
    const auto count = slot.preset.valueCount;
    if (count > 3)
        return value.getDouble (0) == 0.0 && value.getDouble (1) == 0.0;
    for (int j = 0; j < std::min (count, 2); ++j)
        if (value.getDouble (j) != 0.0)
            return false;
    return true;
}

std::int32_t MiniFx::restTransition (const Slot& slot) const noexcept
{
    return isAtRest (slot) ? goingToRest : leavingRest;
}

void MiniFx::dropEffect (Slot& slot)
{
    if (! slot.effect)
        return;
    // Released and unsubscribed while the slot still holds its reference, so the effect exists for
    // both calls.
    slot.effect->release();
    slot.effect->removeListener (this);
    slot.effect = nullptr;
}

// ---------------------------------------------------------------------------------------
// Control side

fx::MultiMacroFx<2>* MiniFx::selectEffect (int p)
{
    // Builds the effect for list position p. While prepared it goes into the slot that is not
    // heard and a block takes it over later; otherwise it replaces the heard one directly. Returns
    // null if nothing could be built or the request had to wait.
    const juce::ScopedLock hold (selectionLock);
    if (followInner)
    {
        announceChange();
        return nullptr;
    }
    const int count = static_cast<int> (effectPresets.size());
    if (count == 0 || factory == nullptr)
        return nullptr;
    // Position p is stored as p / count, so with 4 effects position 2 is 0.5; asking for the
    // position already chosen rebuilds nothing.
    if (heardSlot().effect && std::abs (fxPosition.getDouble() - static_cast<double> (p) / count) <= mini_fx::equalWithin)
        return heardSlot().effect.get();
    if (switchPending.load())
    {
        // Each request made during a switch is posted, but handle acts only on the one equal to
        // latestRequest: of 3, 5 and 7 only 7 is built.
        latestRequest = p;
        post ({ selectMessage, p, 0.0, false });
        return nullptr;
    }

    // Read once, so that the choice of slot, the preparation and the flags below agree with each
    // other.
    const bool isPrepared = prepared.load();
    selectedPosition = static_cast<double> (p) / count;
    fxPosition.setDouble (selectedPosition);
    selectedIndex.store (p);

    // No switch is pending here, so the blocks render the heard slot alone and the other one can
    // be emptied and refilled.
    auto& slot = isPrepared ? otherSlot() : heardSlot();
    dropEffect (slot);

    // Built from the requested position itself (a position outside the list gives preset 0).
    const auto& preset = effectPresets[static_cast<std::size_t> (p >= 0 && p < count ? p : 0)];
    core::Ref<fx::MultiMacroFx<2>> effect (factory->createEffect (preset.kind));
    if (! effect)
        return nullptr;
    factory->loadPreset (*effect, preset.data, preset.size);
    // An effect is built bypassed (its output is its input). The slot, its owner, lets it be
    // heard while the slot is on: off, an effect without pre-roll still runs its blocks (on a
    // copy), so that it is ready, but is not heard.
    effect->setBypassed (! isPowerOn());
    // The effect's own tweak changes come back through tweakableChanged; dropEffect ends the
    // subscription.
    effect->addListener (this);
    slot.preset = preset;
    slot.hold = false;
    // Prepared before it enters the slot, with the spec prepareUnit kept for this.
    if (isPrepared)
        effect->prepare (lastSpec);
    slot.effect = effect;

    if (isPrepared && heardSlot().effect)
        heardSlot().effect->setTweak (fx::MultiMacroFx<2>::powerTweak, fx::MultiTweak<1> (0.0));

    effect->setBeatPeriod (beatLength.load(), false);
    effect->setTweak (fx::MultiMacroFx<2>::powerTweak, power);
    // A period of 0 or less means none has been set, and the effect keeps its own beat multiple.
    if (period > 0.0)
        effect->setBeatMultiple (period);

    const auto found = listToPreset.find (p);
    selectedPreset.store (found != listToPreset.end() ? found->second : 0);

    const bool on = isPowerOn();
    // A preset that is neutral at rest takes its rest bit from X and Y; for others the bit follows
    // the power. Power on, for example, gives leavingRest with switchingOn, which makes the new
    // effect fade in.
    std::int32_t flags = slot.preset.neutralAtRest ? restTransition (slot) : (on ? leavingRest : goingToRest);
    flags |= on && isPrepared ? switchingOn : switchingOff;
    // The slot and these flags are filled before switchPending and switchChanged are raised,
    // because a block that sees both flips to the slot and reads the flags.
    pendingSwitchState.store (flags);

    // The new effect takes X and Y once it is heard.
    if (isPrepared)
    {
        switchPending.store (true);
        // This message arrives while the switch is pending, joins pendingMessages and is replayed
        // by the timer after the takeover, when the heard effect is the new one.
        post ({ valueMessage, 0, 0.0, false });
    }
    else
    {
        // Nothing renders and the effect is already in the heard slot, so it gets X and Y at once.
        slot.effect->setTweak (fx::MultiMacroFx<2>::amountTweak, value);
    }

    switchChanged.store (true);
    announceChange();
    return slot.effect.get();
}

void MiniFx::setXValue (double x) { setAxis (0, x); }

void MiniFx::setYValue (double y) { setAxis (1, y); }

double MiniFx::getXValue() const
{
    const juce::ScopedLock hold (valueLock);
    return value.getDouble (0);
}

double MiniFx::getYValue() const
{
    const juce::ScopedLock hold (valueLock);
    return value.getDouble (1);
}

void MiniFx::setAxis (int axis, double v)
{
    // Comparing, storing and handing over happen under one lock, so two callers cannot mix their
    // axes.
    const juce::ScopedLock hold (valueLock);
    if (std::abs (value.getDouble (axis) - v) <= mini_fx::equalWithin)
        return;
    if (switchPending.load())
    {
        // Posted without storing the value, so the replay still sees a difference and goes all the
        // way through.
        post ({ axis == 0 ? xMessage : yMessage, 0, v, false });
        return;
    }
    const auto& slot = heardSlot();
    const bool wasAtRest = isAtRest (slot);
    value.setDouble (v, axis);
    if (slot.preset.neutralAtRest)
    {
        const bool atRest = isAtRest (slot);
        // Only crossing the rest point makes a transition. With Y at 0, X going from 0 to 0.4
        // gives leavingRest, 0.4 to 0.6 gives none, and 0.6 to 0 gives goingToRest.
        const std::int32_t transition = atRest ? goingToRest : (wasAtRest ? leavingRest : 0);
        if (transition != 0 && (state.load() & transition) == 0)
        {
            pendingSwitchState.store (transition);
            // switchPending is false here, so the block adds the rest bit to its state without
            // flipping the slots.
            switchChanged.store (true);
        }
    }
    handValueToHeard();
    announceChange();
}

void MiniFx::handValueToHeard()
{
    // Both axes travel in one tweak, so the effect gets X and Y together.
    if (auto* effect = getHeardEffect())
        effect->setTweak (fx::MultiMacroFx<2>::amountTweak, value);
}

void MiniFx::setPower (bool on, bool immediate)
{
    // A quantised change is only noted here and carried out by performQuantizedAction. This needs
    // a running sample rate, a quantise setting other than none, quantisePower and a caller that
    // does not ask for immediate.
    const bool quantised = sampleRate.load() > 0.0 && powerQuantizeIndex.load() != clocks::quantizeNone && ! immediate
                           && quantisePower;
    if (quantised)
    {
        if (on != isPowerOn() && quantizedPending.load() == 0)
        {
            quantizedPending.store (1);
            pendingPower.store (on ? 1 : 0);
            if (action.armCountdown (powerQuantizeIndex.load()))
                countdown.reset();
        }
        else if (pendingPower.load() >= 0)
        {
            // Any further power request takes the waiting one back: with power off, asking for on
            // and then for off before the beat leaves everything as it was.
            pendingPower.store (-1);
            cancelQuantized();
        }
        return;
    }

    if (isPowerOn() != on)
    {
        // Inside a block (a quantised change) the heard effect has its value already: the
        // control side hands every X/Y to it, and a switch hands it over once heard.
        if (! core::isRealtimeThread())
            handValueToHeard();
        power.setBool (on);
        powerOn.store (on, std::memory_order_release);
        const auto& slot = heardSlot();
        // The block replaces its whole state with this value instead of adding to it, so the rest
        // bit has to travel along.
        const std::int32_t rest = slot.preset.neutralAtRest ? restTransition (slot) : 0;
        pendingPowerState.store (rest | (on ? turningOn : turningOff));
        // Raised after pendingPowerState is stored, since the block reads that value once it sees
        // this flag.
        powerChanged.store (true);
    }
    announceChange();
}

void MiniFx::cancelQuantized()
{
    // Power and period share one countdown, so it keeps running while either still waits. Callers
    // clear their own slot first.
    if (pendingPower.load() >= 0 || pendingPeriod.load() >= 0.0)
        return;
    // The exchange lets the countdown be reset and disarmed once per waiting change.
    if (quantizedPending.exchange (0) != 0)
    {
        countdown.reset();
        action.disarm();
    }
}

void MiniFx::setPeriod (double newPeriod, bool immediate, bool force)
{
    if (sampleRate.load() < 0.0 || powerQuantizeIndex.load() == clocks::quantizeNone || immediate || ! isPowerOn()
        || ! quantisePower)
    {
        applyPeriodNow (newPeriod);
    }
    else
    {
        const auto* effect = getHeardEffect();
        const double current = effect != nullptr ? effect->getBeatMultiple() : -1.0;
        // Asking for the multiple already in use withdraws a waiting change, unless force is set.
        // With 1 in use, asking for 2 arms, 2 again does nothing, 4 replaces it and arms anew, and
        // 1 cancels.
        if (newPeriod == current && ! force)
        {
            pendingPeriod.store (-1.0);
            cancelQuantized();
        }
        else
        {
            const bool changed = quantizedPending.exchange (1) != 1;
            if (changed || pendingPeriod.load() != newPeriod)
            {
                pendingPeriod.store (newPeriod);
                if (action.armCountdown (powerQuantizeIndex.load()))
                    countdown.reset();
            }
        }
    }
    // Kept even while the change still waits, because selectEffect gives this value to the next
    // effect it builds.
    period = newPeriod;
}

void MiniFx::applyPeriodNow (double newPeriod)
{
    if (switchPending.load())
    {
        // Inside a block (a quantised change) nothing may be allocated or posted: the
        // period waits in its slot for the timer, which applies it once the switch is over.
        if (core::isRealtimeThread())
            deferredPeriod.store (newPeriod, std::memory_order_release);
        else
            post ({ periodMessage, 0, newPeriod, false });
        return;
    }
    if (auto* effect = getHeardEffect())
        effect->setBeatMultiple (newPeriod);
    ownPeriod = newPeriod;
    announceChange();
}

double MiniFx::getPeriod() const
{
    // A waiting period is reported as if it already applied, so the caller reads back what it set.
    // Without a heard effect the answer is -1.
    if (quantizedPending.load() == 1 && pendingPeriod.load() > 0.0)
        return pendingPeriod.load();
    const auto* effect = getHeardEffect();
    return effect != nullptr ? effect->getBeatMultiple() : -1.0;
}

void MiniFx::setBeatLength (double ms, bool sync)
{
    if (switchPending.load())
    {
        // Deferred during a switch so that the effect taking over receives it, not the one going
        // out.
        post ({ beatLengthMessage, 0, ms, sync });
        return;
    }
    if (auto* effect = getHeardEffect())
        effect->setBeatPeriod (ms, sync);
    beatLength.store (ms);
}

bool MiniFx::performQuantizedAction()
{
    // Carries out what waits, where -1 in either slot means nothing does; for power, 0 is off and
    // 1 is on.
    if (const auto newPeriod = pendingPeriod.load(); newPeriod > 0.0)
        applyPeriodNow (newPeriod);
    if (const auto newPower = pendingPower.load(); newPower >= 0)
        setPower (newPower == 1, true);
    pendingPeriod.store (-1.0);
    pendingPower.store (-1);
    quantizedPending.store (0);
    announceChange();
    return true;
}

// ---------------------------------------------------------------------------------------
// Tweaks

const fx::TweakDescriptor& MiniFx::getParameterDescriptor (int i) const { return mini_fx::descriptor (i); }

const fx::Tweak& MiniFx::getParameterTweak (int i)
{
    switch (i)
    {
        case powerTweak: return power;
        case fxTweak: return fxPosition;
        case valueTweak: return value;
        default: return fx::InvalidTweak::instance();
    }
}

void MiniFx::setParameterTweak (int i, const fx::Tweak& tweak)
{
    switch (i)
    {
        // Exactly 1.0 means on, so 0.9 is off. The change is not immediate and may wait for the
        // beat.
        case powerTweak: setPower (tweak.getDouble (0) == 1.0, false); break;
        case fxTweak: selectEffect (nearestPosition (tweak.getDouble (0))); break;
        case valueTweak:
            setXValue (tweak.getDouble (0));
            setYValue (tweak.getDouble (1));
            break;
        default: break;
    }
}

// A change in the hosted effect is passed on as a change of this one.
void MiniFx::tweakableChanged (fx::Tweakable&) { announceChange(); }

void MiniFx::announceChange()
{
    // Listeners are the control side's and not real-time safe: a change made inside a
    // block (a quantised power change, a power fade's edge, the clock's tempo) is only
    // flagged there and announced by the timer on the message thread.
    if (core::isRealtimeThread())
        changedInBlock.store (true, std::memory_order_release);
    else
        notifyTweaksChanged();
}

// ---------------------------------------------------------------------------------------
// Deferred requests (message thread)

void MiniFx::post (const Deferred& d) { postMessage (new mini_fx::MiniFxMessage (d.kind, d.position, d.number, d.flag)); }

void MiniFx::handleMessage (const juce::Message& message)
{
    const auto* m = dynamic_cast<const mini_fx::MiniFxMessage*> (&message);
    if (m == nullptr)
        return;
    const Deferred deferred { m->kind, m->position, m->number, m->flag };
    if (! prepared.load())
    {
        // Nothing renders, so a waiting switch completes here.
        if (switchPending.exchange (false))
            currentSlot.store (1 - currentSlot.load());
        // Handled after the flip above, so the request reaches the new effect.
        handle (deferred);
        return;
    }
    if (switchPending.load())
    {
        // The timer replays it once the switch has completed.
        pendingMessages.push_back (deferred);
        return;
    }
    handle (deferred);
}

void MiniFx::timerCallback()
{
    if (changedInBlock.exchange (false, std::memory_order_acq_rel))
        notifyTweaksChanged();
    // The requests stay queued in their order until a block, or handleMessage while unprepared,
    // has ended the switch.
    if (switchPending.load())
        return;
    // Taken out before the replay because a selection among them may start another switch. Axis,
    // beat length and period requests after it then find switchPending set and post themselves
    // again for the next round.
    auto messages = std::move (pendingMessages);
    pendingMessages.clear();
    for (const auto& deferred : messages)
        handle (deferred);
    // The block's period came after every request posted before it.
    if (const auto blockPeriod = deferredPeriod.exchange (-1.0, std::memory_order_acq_rel); blockPeriod > 0.0)
        applyPeriodNow (blockPeriod);
}

void MiniFx::handle (const Deferred& d)
{
    switch (d.kind)
    {
        case selectMessage:
            // Older selections are dropped, so a burst of requests builds a single effect.
            if (d.position == latestRequest)
                selectEffect (d.position);
            break;
        case xMessage: setXValue (d.number); break;
        case yMessage: setYValue (d.number); break;
        case beatLengthMessage: setBeatLength (d.number, d.flag); break;
        case periodMessage: applyPeriodNow (d.number); break;
        case valueMessage: handValueToHeard(); break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------
// Audio side

void MiniFx::describeUnit (audio::UnitPins& pins)
{
    pins.addInput ("LeftInput");
    pins.addInput ("RightInput");
    pins.addOutput ("LeftOutput");
    pins.addOutput ("RightOutput");
}

void MiniFx::prepareUnit (const audio::UnitSpec& unitSpec)
{
    // Kept for the effects that selectEffect builds later.
    lastSpec = unitSpec;
    sampleRate.store (unitSpec.sampleRate);
    countdown.setSampleRate (unitSpec.sampleRate);
    mixer.prepare (2, unitSpec.maxBlockSize);
    for (auto& slot : slots)
        if (slot.effect)
            slot.effect->prepare (unitSpec);
    // The heard effect gets beat length, power and X/Y again, since requests made while unprepared
    // may have come before this preparation.
    if (auto* effect = getHeardEffect())
    {
        effect->setBeatPeriod (beatLength.load(), false);
        effect->setTweak (fx::MultiMacroFx<2>::powerTweak, power);
        effect->setTweak (fx::MultiMacroFx<2>::amountTweak, value);
    }
    // The length follows the sample rate. If the capacity comes out the same, the history is left
    // alone and keeps the input it holds.
    const auto frames = static_cast<std::int64_t> (unitSpec.sampleRate * historyMs / 1000.0);
    if (frames != history.getCapacity())
        history.prepare (2, frames);
    // Allocated here for the largest block, so that warmUp needs no memory inside a block.
    warmBuffer.setSize (2, unitSpec.maxBlockSize, false, true, false);
    // Set last: from now on selections go to the other slot and wait for a block, which needs the
    // mixer, history and buffers above.
    prepared.store (unitSpec.sampleRate > 0.0);
}

void MiniFx::releaseUnit()
{
    // Cleared first, so that requests from here on are handled directly instead of waiting for a
    // block.
    prepared.store (false);
    for (auto& slot : slots)
        if (slot.effect)
            slot.effect->release();
    history.release();
    mixer.release();
    warmBuffer.setSize (0, 0);
}

void MiniFx::syncToClock()
{
    const auto* beatClock = clock.load();
    if (beatClock == nullptr)
        return;
    const double tempo = beatClock->getTempo();
    // A tempo of 120 gives 500 ms per beat; a tempo of 0 gives 0 instead of a division by zero.
    const double length = tempo != 0.0 ? 60000.0 / tempo : 0.0;
    auto* effect = getHeardEffect();
    if (effect != nullptr)
        effect->setBeatPeriod (length, true);
    beatLength.store (length);

    // The plain beat period follows only when it is off by more than 0.001 ms, so a steady tempo
    // does not announce a change in every block.
    if (effect != nullptr && length > 0.0 && effect->getBeatPeriod (true) > 0.0
        && std::abs (effect->getBeatPeriod (false) - length) > 0.001)
    {
        effect->setBeatPeriod (length, false);
        announceChange();
    }

    // A countdown that is already running is left to finish before the clock is consulted again.
    if (! countdown.isActive() && sampleRate.load() > 0.0)
        action.process (*beatClock, countdown);
}

void MiniFx::processUnit (audio::BlockHolder& holder)
{
    auto& block = *holder.buffer;
    const int n = block.getNumSamples();
    const double rate = sampleRate.load();
    // An empty block leaves every flag raised for the next one.
    if (n <= 0 || rate <= 0.0)
        return;

    double blockMs = n * 1000.0 / rate;
    // Fired before the flags below are read, so a change it makes is rendered in this same block.
    // A block of 480 frames at 48000 Hz counts as 10 ms.
    if (countdown.consumeMs (blockMs))
        action.fire();

    // Flipping needs both signals: switchChanged alone can also mean that X and Y crossed the rest
    // point.
    const bool takeOver = switchPending.load() && (powerChanged.load() || switchChanged.load());
    if (takeOver)
        currentSlot.store (1 - currentSlot.load());

    // A power change replaces the state, while a switch adds its bits to the steady one. If both
    // are raised, power goes first and switchChanged stays up for the next block.
    if (powerChanged.exchange (false))
        state.store (pendingPowerState.load());
    else if (switchChanged.exchange (false))
        state.store (state.load() | pendingSwitchState.exchange (0));

    // The flags have been read already, so a power change made here shows in the next block at the
    // earliest.
    const auto enable = getPowerState();
    if (enable == powerStarting && ! isPowerOn())
        setPower (true, false);
    else if (enable == powerStopping && isPowerOn())
        setPower (false, false);

    // Appended before rendering overwrites the block, so the history holds the dry input, with the
    // current block as its newest part.
    history.append (block, n);

    bool crossfaded = false;
    if (takeOver)
    {
        const auto s = state.load();
        if ((s & switchingOff) != 0)
        {
            // With the power off the new effect is not heard, so the slots change without a fade.
            state.store (steadyOff);
        }
        else if ((s & switchingOn) != 0)
        {
            warmUp (heardSlot(), n);
            // The effect that was heard fades into the new one, so the block goes on from
            // where the last one ended instead of jumping to the dry signal.
            if (slots[static_cast<std::size_t> (1 - currentSlot.load())].effect)
            {
                renderSwitch (block, true);
                state.store (steadyOn);
                crossfaded = true;
            }
        }
    }

    // After the crossfade the block is finished; 0 matches no branch, so it is not rendered twice.
    const auto s = crossfaded ? 0 : state.load();
    // Several bits can be set at once, so the order of these tests counts: steadyOn with
    // leavingRest goes to renderSteadyOn, which does the rest fade itself.
    if ((s & steadyOff) != 0)
    {
        renderSteadyOff (block);
        state.store (steadyOff);
    }
    else if ((s & steadyOn) != 0)
    {
        renderSteadyOn (block);
        // Storing the bare steady bit drops the transition bits, so a fade is requested for one
        // block only.
        state.store (steadyOn);
    }
    else if ((s & turningOn) != 0)
    {
        renderPowerOn (block);
        state.store (steadyOn);
    }
    else if ((s & turningOff) != 0)
    {
        renderPowerOff (block);
        state.store (steadyOff);
    }
    else if ((s & switchingOn) != 0)
    {
        renderSwitch (block, (s & leavingRest) != 0);
        state.store (steadyOn);
    }

    if (takeOver)
        switchPending.store (false);
}

void MiniFx::warmUp (Slot& slot, int blockLength)
{
    // Runs the effect over past input, so that it does not start from silence when it becomes
    // heard. Effects without pre-roll need nothing, and a block larger than warmBuffer is skipped.
    auto* effect = slot.effect.get();
    const double r = mini_fx::preRollMs (effect);
    if (effect == nullptr || r == 0.0 || blockLength <= 0 || warmBuffer.getNumSamples() < blockLength)
        return;
    const bool wasHeld = slot.hold;
    slot.hold = false;

    const std::int64_t b = blockLength;
    const std::int64_t filled = history.getNumFrames();
    auto m = std::min (static_cast<std::int64_t> (sampleRate.load() * std::abs (r) / 1000.0), filled);
    // Rounds up to whole blocks, adding one even to an exact multiple. At 48000 Hz, 100 ms and
    // blocks of 512, 4800 becomes 5120, or 10 blocks, of which 9 are run because the newest is the
    // current one. In the very first block this leaves 0 pieces.
    m += b - (m % b);
    m = std::min ({ m, filled, (history.getCapacity() / b) * b });
    // The pieces just before the current block, which is the newest block of the history.
    const auto pieces = m / b - 1;
    // Refers to warmBuffer's memory, so the effect's output lands there and is discarded.
    juce::AudioBuffer<float> piece (warmBuffer.getArrayOfWritePointers(), 2, blockLength);
    audio::BlockHolder holder { &piece };
    for (std::int64_t k = 0; k < pieces; ++k)
    {
        // Reads from oldest to newest: with 9 pieces of 512 the first starts 5120 frames back and
        // the last 1024 back, ending where the current block begins.
        history.read ((pieces - k + 1) * b, blockLength, piece);
        effect->process (holder);
    }
    slot.hold = wasHeld;
}

void MiniFx::renderSteadyOff (juce::AudioBuffer<float>& block)
{
    auto* effect = getHeardEffect();
    // An effect with pre-roll can rest while off, because renderPowerOn warms it up from the
    // history.
    if (effect == nullptr || mini_fx::preRollMs (effect) > 0.0)
        return;
    audio::BlockHolder holder { &block };
    effect->process (holder);
}

void MiniFx::renderSteadyOn (juce::AudioBuffer<float>& block)
{
    auto& slot = heardSlot();
    if (! slot.effect)
        return;
    const auto s = state.load();
    if ((s & (goingToRest | leavingRest)) != 0)
    {
        mixer.clearInputs();
        // Leaving rest fades from the dry signal to the effect, going to rest does the reverse; if
        // both bits are set, leaving wins.
        if ((s & leavingRest) != 0)
        {
            mixer.setInput (0, { nullptr, nullptr, TransitionMixer::fromDry });
            mixer.setInput (1, { slot.effect.get(), &slot.hold, TransitionMixer::fadeIn });
        }
        else
        {
            mixer.setInput (0, { slot.effect.get(), &slot.hold, TransitionMixer::fadeOut });
            mixer.setInput (1, { nullptr, nullptr, TransitionMixer::toDry });
        }
        mixer.render (block);
        return;
    }
    audio::BlockHolder holder { &block };
    slot.effect->process (holder);
}

void MiniFx::renderPowerOn (juce::AudioBuffer<float>& block)
{
    auto& slot = heardSlot();
    if (! slot.effect)
        return;
    // Bypass is lifted before the warm-up, so that the warm-up and the fade run the effect itself
    // and not its pass-through.
    slot.effect->setBypassed (false);
    slot.effect->switchPowerInBlock (isPowerOn());
    warmUp (slot, block.getNumSamples());
    mixer.clearInputs();
    mixer.setInput (0, { slot.effect.get(), &slot.hold, TransitionMixer::fadeIn });
    mixer.render (block);
}

void MiniFx::renderPowerOff (juce::AudioBuffer<float>& block)
{
    auto& slot = heardSlot();
    if (! slot.effect)
        return;
    mixer.clearInputs();
    mixer.setInput (0, { slot.effect.get(), &slot.hold, TransitionMixer::fadeOut });
    mixer.render (block);
    // Switched off and bypassed only after the mix, since the fade-out still needs the effect's
    // sound.
    slot.effect->switchPowerInBlock (isPowerOn());
    slot.effect->setBypassed (true);
}

void MiniFx::renderSwitch (juce::AudioBuffer<float>& block, bool fade)
{
    // The slots have been flipped by now, so the heard slot is the incoming effect and the other
    // one is on its way out.
    auto& next = heardSlot();
    auto& previous = slots[static_cast<std::size_t> (1 - currentSlot.load())];
    mixer.clearInputs();
    mixer.setInput (0, { previous.effect.get(), &previous.hold, fade ? TransitionMixer::fadeOut : TransitionMixer::runOnly });
    mixer.setInput (1, { next.effect.get(), &next.hold, fade ? TransitionMixer::fadeIn : TransitionMixer::add });
    mixer.render (block);
}
} // namespace vorx
