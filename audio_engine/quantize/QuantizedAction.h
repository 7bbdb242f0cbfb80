#pragma once

#include "audio_engine/clocks/BeatClock.h"
#include "audio_engine/quantize/QuantizeCountdown.h"
#include "audio_engine/quantize/QuantizedActionTarget.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace vorx
{
/** One action that must happen on the next boundary of a beat grid (quantise index 0 = a
    sixteenth of a beat up to 10 = 64 beats; 11 = none), fired from the audio thread.

    A control thread arms it; each audio block its owner runs runQuantizedActionBlock (or
    the same steps by hand: process when its countdown is idle, then consumeMs and fire),
    which fires the action on the boundary's sample or, when the clock stands still or the
    action was armed less than 10 ms after a boundary, at the start of the block.

        // control thread
        if (action.arm (quantizeIndex, offsetMs))
            countdown.reset();
        // audio thread, each block
        const int firedAt = runQuantizedActionBlock (action, clock, countdown, numSamples);

    Threads: every arming operation and disarm may be called from any control thread; they
    publish the whole arming at once under a short spin lock. process and fire run on the
    audio thread and only try that lock: a block that finds it taken leaves the action for
    the next block (the arming in progress then resets the countdown anyway). An arming or
    disarm made on the audio thread (a target re-arming itself, a replayed press) only tries
    the lock too: when a control thread holds it, the arming waits in a slot of the audio
    thread's own and is stored by the next process or fire, unless a control thread arms or
    disarms in between (that later arming wins). The target is called with no lock held. */
class QuantizedAction
{
public:
    /** Which target operation firing makes. */
    enum class FireOperation
    {
        none,
        positionAndBoundary, ///< positionAction, then boundaryAction
        secondPosition,      ///< secondPositionAction
        reverse,             ///< setReverse
        position,            ///< positionAction
        quantized            ///< performQuantizedAction; disarms only when it returns true
    };

    /** Unarmed; the target is not owned and must outlive the action. */
    explicit QuantizedAction (QuantizedActionTarget& target);
    QuantizedAction (const QuantizedAction&) = delete;
    QuantizedAction& operator= (const QuantizedAction&) = delete;

    /** Each arming stores its fire operation and values, clears the lateness, and returns
        whether the timing changed: the index, position or offset (beyond 2^-52) or the
        countdown-only flag. */
    bool armPositionAndBoundary (int quantizeIndex, double position, double offsetMs);
    bool armSecondPosition (int quantizeIndex, double position, double offsetMs);
    bool armReverse (int quantizeIndex, double position, double offsetMs, bool reversed);
    bool armPosition (int quantizeIndex, double position, double offsetMs);
    bool arm (int quantizeIndex, double offsetMs);
    bool armCountdown (int quantizeIndex);

    /** Back to unarmed: index 11, no fire operation, all values 0. */
    void disarm();

    /** Makes the fire operation, if any; returns whether there was one. Audio thread. */
    bool fire();

    /** Once per block at the block's start, audio thread: fires the action when the clock
        stands still or stands less than 10 ms past a boundary (unless countdown-only), and
        otherwise loads the countdown with the time to the next boundary. Returns whether
        the action fired. */
    bool process (const clocks::BeatClock& clock, QuantizeCountdown& countdown);

    bool isArmed() const;
    /** Audio thread: whether a process now would surely find nothing to fire (no arming and
        none kept aside). Only tries the lock: a lock held elsewhere answers false. */
    bool isSurelyIdle() const noexcept;
    FireOperation getFireOperation() const;
    int getQuantizeIndex() const;
    double getPosition() const;
    double getOffsetMs() const;
    bool isCountdownOnly() const;
    bool getReverse() const;
    /** Milliseconds past the boundary at which the action last fired; readable from the
        target while it is being called. */
    double getLateness() const noexcept { return lateness.load(); }

    /** A normal action fires at the block start while the clock stands less than this past
        its boundary. */
    static constexpr double latenessLimitMs = 10.0;

private:
    // Tests hold the lock as a control thread would, to show the audio thread never waits.
    friend struct QuantizedActionLockProbe;

    struct Arming
    {
        FireOperation fireOperation = FireOperation::none;
        std::int32_t quantizeIndex = clocks::quantizeNone;
        double position = 0.0;
        double offsetMs = 0.0;
        bool countdownOnly = false;
        bool reverse = false;
    };

    bool store (const Arming&);
    bool storeLocked (const Arming&);
    void takeDeferredLocked();
    Arming read() const;
    bool fireArming (const Arming&, std::uint64_t generation);

    Arming arming;
    std::atomic<double> lateness { 0.0 };
    QuantizedActionTarget& target;
    // Counts every stored change, so a fire only disarms the arming it fired.
    std::uint64_t generation = 0;
    mutable juce::SpinLock lock;
    // An audio-thread arming that found the lock taken: written by the audio thread only,
    // taken under the lock by the audio thread; a control thread's arming drops it.
    Arming deferredArming;
    std::atomic<bool> deferred { false };
};

/** One block of an action's owner, audio thread: while the countdown is idle the action is
    processed (which may fire it or load the countdown); then a loaded countdown consumes
    the block and the action fires when its boundary lies in it. Returns the sample of the
    block from which the fired action takes effect, or -1 when nothing fired. The countdown's
    sample rate must be set. */
int runQuantizedActionBlock (QuantizedAction& action, const clocks::BeatClock& clock,
                             QuantizeCountdown& countdown, int numSamples);
} // namespace vorx
