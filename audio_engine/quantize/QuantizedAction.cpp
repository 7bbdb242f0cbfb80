/*
 * Holds one pending action and runs it on its target when a clock boundary arrives. The arm
 * methods all go through store, and runQuantizedActionBlock drives the rest once per block:
 * process either fires at once or loads the countdown, and fire runs the action when the countdown
 * ends. The arming is guarded by a spin lock that process and fire only try to take. The target is
 * called with the lock released, and a generation number tells whether the action was armed again
 * meanwhile.
 */
#include "audio_engine/quantize/QuantizedAction.h"

#include "foundation/core/RealtimeChecks.h"

#include <algorithm>
#include <cmath>

namespace vorx
{
namespace
{
    // Positions and offsets closer than this are the same arming.
    constexpr double armingTolerance = 2.220446049250313e-16; // 2^-52

    bool armingValueChanged (double a, double b) noexcept { return std::abs (a - b) > armingTolerance; }
}

QuantizedAction::QuantizedAction (QuantizedActionTarget& t) : target (t) {}

bool QuantizedAction::store (const Arming& next)
{
    if (core::isRealtimeThread())
    {
        // The audio thread never waits for a control thread's arming: when that holds the
        // lock, this arming is kept aside and stored by the action's next process or fire,
        // unless a control thread arms again first (the later arming wins).
        const juce::SpinLock::ScopedTryLockType attempt (lock);
        if (! attempt.isLocked())
        {
            deferredArming = next;
            deferred.store (true);
            return true;
        }
        // This arming is newer than one set aside earlier, so the older one is dropped before it
        // could overwrite this one.
        deferred.store (false);
        return storeLocked (next);
    }
    const juce::SpinLock::ScopedLockType hold (lock);
    deferred.store (false);
    return storeLocked (next);
}

// Call with the lock held. The exchange clears the flag as it reads it, so an arming set aside is
// stored once.
void QuantizedAction::takeDeferredLocked()
{
    if (deferred.exchange (false))
        storeLocked (deferredArming);
}

// Call with the lock held. The result says whether the timing changed, not whether anything was
// stored: swapping only the fire operation at the same index, position and offset stores the new
// arming but answers false.
bool QuantizedAction::storeLocked (const Arming& next)
{
    const bool changed = next.quantizeIndex != arming.quantizeIndex
                         || armingValueChanged (next.position, arming.position)
                         || armingValueChanged (next.offsetMs, arming.offsetMs)
                         || next.countdownOnly != arming.countdownOnly;
    // Compares exactly, so a position that moved by less than the tolerance is still stored
    // although it is not reported as changed.
    const bool differs = changed || next.fireOperation != arming.fireOperation || next.reverse != arming.reverse
                         || next.position != arming.position || next.offsetMs != arming.offsetMs;
    if (differs)
        arming = next;
    // Every arming is a new action, also one equal to the armed one: a fire under way
    // then leaves it armed instead of disarming it with the arming it fired.
    ++generation;
    lateness.store (0.0);
    return changed;
}

bool QuantizedAction::armPositionAndBoundary (int quantizeIndex, double position, double offsetMs)
{
    return store ({ FireOperation::positionAndBoundary, quantizeIndex, position, offsetMs, false, false });
}

bool QuantizedAction::armSecondPosition (int quantizeIndex, double position, double offsetMs)
{
    return store ({ FireOperation::secondPosition, quantizeIndex, position, offsetMs, false, false });
}

// Arms as countdown-only, so process never fires it late for a boundary just passed; while the
// clock runs it waits for the next one. The position is kept for comparison and getPosition, but
// the target receives only the direction.
bool QuantizedAction::armReverse (int quantizeIndex, double position, double offsetMs, bool reversed)
{
    return store ({ FireOperation::reverse, quantizeIndex, position, offsetMs, true, reversed });
}

bool QuantizedAction::armPosition (int quantizeIndex, double position, double offsetMs)
{
    return store ({ FireOperation::position, quantizeIndex, position, offsetMs, false, false });
}

bool QuantizedAction::arm (int quantizeIndex, double offsetMs)
{
    return store ({ FireOperation::quantized, quantizeIndex, 0.0, offsetMs, false, false });
}

bool QuantizedAction::armCountdown (int quantizeIndex)
{
    return store ({ FireOperation::quantized, quantizeIndex, 0.0, 0.0, true, false });
}

// Goes through store like any arming, so a disarm also advances the generation, and on the audio
// thread it may be set aside until the next process or fire.
void QuantizedAction::disarm()
{
    store ({});
}

// Waits for the lock and copies the whole arming, so its fields belong together. An arming still
// set aside is not visible here.
QuantizedAction::Arming QuantizedAction::read() const
{
    const juce::SpinLock::ScopedLockType hold (lock);
    return arming;
}

bool QuantizedAction::isArmed() const { return read().fireOperation != FireOperation::none; }

// Never waits. A busy lock or an arming set aside answers false, so false means "perhaps armed",
// and only true can be relied on.
bool QuantizedAction::isSurelyIdle() const noexcept
{
    const juce::SpinLock::ScopedTryLockType attempt (lock);
    if (! attempt.isLocked() || deferred.load())
        return false;
    return arming.quantizeIndex == clocks::quantizeNone || arming.fireOperation == FireOperation::none;
}
QuantizedAction::FireOperation QuantizedAction::getFireOperation() const { return read().fireOperation; }
int QuantizedAction::getQuantizeIndex() const { return read().quantizeIndex; }
double QuantizedAction::getPosition() const { return read().position; }
double QuantizedAction::getOffsetMs() const { return read().offsetMs; }
bool QuantizedAction::isCountdownOnly() const { return read().countdownOnly; }
bool QuantizedAction::getReverse() const { return read().reverse; }

bool QuantizedAction::fire()
{
    Arming armed;
    std::uint64_t armedGeneration = 0;
    {
        const juce::SpinLock::ScopedTryLockType attempt (lock);
        if (! attempt.isLocked())
            return false;
        // Taken before the copy, so that an arming set aside by the audio thread is the one that
        // fires.
        takeDeferredLocked();
        armed = arming;
        armedGeneration = generation;
    }
    return fireArming (armed, armedGeneration);
}

// Runs without the lock, because the target may arm this action again and the spin lock is not
// re-entrant. The answer is false only when nothing was armed.
bool QuantizedAction::fireArming (const Arming& armed, std::uint64_t armedGeneration)
{
    bool done = true;
    switch (armed.fireOperation)
    {
        case FireOperation::none:
            return false;
        case FireOperation::positionAndBoundary:
            target.positionAction (armed.position, lateness.load());
            target.boundaryAction();
            break;
        case FireOperation::secondPosition:
            target.secondPositionAction (armed.position, lateness.load());
            break;
        case FireOperation::reverse:
            target.setReverse (armed.reverse);
            break;
        case FireOperation::position:
            target.positionAction (armed.position, lateness.load());
            break;
        case FireOperation::quantized:
            // The one operation that can decline: when the target answers false the action stays
            // armed, though the call still counts as a fire.
            done = target.performQuantizedAction();
            break;
    }

    if (done)
    {
        // An arming made while the target ran (from the target itself or a control thread)
        // is a new action and stays.
        const juce::SpinLock::ScopedTryLockType attempt (lock);
        if (attempt.isLocked() && generation == armedGeneration)
        {
            arming = {};
            ++generation;
        }
    }
    return true;
}

bool QuantizedAction::process (const clocks::BeatClock& clock, QuantizeCountdown& countdown)
{
    Arming armed;
    std::uint64_t armedGeneration = 0;
    {
        const juce::SpinLock::ScopedTryLockType attempt (lock);
        if (! attempt.isLocked())
            return false;
        takeDeferredLocked();
        armed = arming;
        armedGeneration = generation;
    }
    if (armed.quantizeIndex == clocks::quantizeNone || armed.fireOperation == FireOperation::none)
        return false;

    // A stopped clock has no boundary to wait for, so the action fires at once with no lateness.
    if (! clock.isRunning())
    {
        lateness.store (0.0);
        return fireArming (armed, armedGeneration);
    }

    // The distance to the previous boundary is negative once it has passed, so it is negated: -3
    // ms becomes 3 ms late. If that is under the limit, the action fires now and position
    // operations receive the 3 ms along with the position.
    const double since = std::max (0.0, -clock.getPreviousBoundaryDistance (armed.quantizeIndex, armed.offsetMs));
    const double until = clock.getNextBoundaryDistance (armed.quantizeIndex, armed.offsetMs);
    if (! armed.countdownOnly && since < latenessLimitMs)
    {
        lateness.store (since);
        return fireArming (armed, armedGeneration);
    }
    // A countdown-only action standing on its boundary must still fire there.
    countdown.setRemainingMs (until > 0.0 ? until : QuantizeCountdown::boundaryAtBlockStartMs);
    return false;
}

// Answers the sample offset at which the action fired, or -1 when it did not fire in this block.
int runQuantizedActionBlock (QuantizedAction& action, const clocks::BeatClock& clock,
                             QuantizeCountdown& countdown, int numSamples)
{
    if (numSamples <= 0 || ! (countdown.getSampleRate() > 0.0))
        return -1;
    // The clock is consulted only while no wait is loaded. A wait loaded here is consumed below in
    // the same block, so a boundary inside this block is not missed.
    if (! countdown.isActive() && action.process (clock, countdown))
        return 0;

    // process loads its wait in milliseconds, which leaves samples mode, so this branch serves
    // counts set with setRemainingSamples.
    if (countdown.isSamplesMode())
    {
        std::int32_t offset = numSamples;
        return countdown.consumeSamples (offset) && action.fire() ? static_cast<int> (offset) : -1;
    }
    // At 48 kHz a 480-sample block is 10 ms. A boundary 2.5 ms ahead turns offsetMs into 2.5, and
    // a successful fire answers sample 120.
    double offsetMs = numSamples * 1000.0 / countdown.getSampleRate();
    if (! countdown.consumeMs (offsetMs))
        return -1;
    return action.fire() ? countdown.toSampleOffset (offsetMs) : -1;
}
} // namespace vorx
