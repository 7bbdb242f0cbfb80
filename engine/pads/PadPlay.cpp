// The pad's play modes, its state machine and the quantised launch.

#include "engine/pads/Pad.h"

#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/PadLaunchBatch.h"
#include "engine/pads/PadSession.h"
#include "foundation/core/RealtimeChecks.h"

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
namespace pad_play_detail
{
constexpr bool isDown (double value) noexcept { return value > Pad::sameValueTolerance || value < -Pad::sameValueTolerance; }
} // namespace pad_play_detail

//==============================================================================
int Pad::getQuantizeIndex() const
{
    if (followPackQuantize.load())
        return quantizeIndexOf (session.getQuantize());
    return quantizeIndex.load();
}

bool Pad::isQuantized (int index) const
{
    if (index == quantizeNone)
        return false;
    if (kind == drumPad && session.isFocusedPadRecording() && session.getDrummingRecordMode() == 0)
        return false;
    const bool packQuantized = followPackQuantize.load() && std::abs (session.getQuantize()) > sameValueTolerance;
    return packQuantized || ownQuantizeOn.load() || kind == drumPad || session.isAutopilotRunning();
}

void Pad::setOwnQuantize (int index, bool followPack)
{
    quantizeIndex.store (std::clamp (index, 0, static_cast<int> (quantizeNone)));
    ownQuantizeOn.store (quantizeIndex.load() != quantizeNone);
    followPackQuantize.store (followPack);
}

//==============================================================================
void Pad::handlePress (bool down)
{
    if (kind == drumPad)
    {
        const auto word = launchWord.load();
        if (isArmedWord (word))
        {
            const auto target = targetOfWord (word);
            if ((down && target == 1) || (! down && target == 0))
                return;
        }
        if (down != keyHeld.load())
            session.recordDrumHit (column, row, down);
    }
    keyHeld.store (down);

    const auto mode = playModeId.load();
    if (! down && mode != gateMode)
        return;

    const auto index = getQuantizeIndex();
    applyExclusivity (index);

    // The target this press asks for; it is stored with the arming itself (launchWith), so
    // that a press racing another one arms with its own target or cancels.
    int wanted = keepTarget;
    switch (mode)
    {
        case gateMode: wanted = down ? 1 : 0; break;
        case oneShotMode:
        case oneShotRestartMode: wanted = retrigger.load() ? 1 : (playing.load() ? 0 : 1); break;
        case loopMode: wanted = playing.load() ? 0 : 1; break;
        default: break;
    }
    const auto word = launchWord.load();
    const int target = isArmedWord (word) || wanted == keepTarget ? targetOfWord (word) : wanted;

    if (target == 1 && linkLauncher.load() && linkGroup.load() > 0)
        session.launchLinkGroup (*this, linkGroup.load(), index);

    launchWith (index, wanted);

    if (row >= 0 && focusOnPress.load())
    {
        // The focused pads are the message thread's; from another thread the relay asks.
        if (isOnMessageThread())
            session.focusPad (column + 1, row + 1);
        else
            delayedFocusPending.store (true);
    }
}

void Pad::applyExclusivity (int index)
{
    if (hasMedia() && column >= 0 && row >= 0)
        session.applyExclusivePlay (column, row, index, chokeGroup.load());
}

void Pad::storeTarget (int target)
{
    auto word = launchWord.load();
    while (! launchWord.compare_exchange_weak (word, packLaunchWord (isArmedWord (word), target)))
    {
    }
}

bool Pad::cancelArmed()
{
    const bool wasArmed = isArmedWord (launchWord.exchange (packLaunchWord (false, -1)));
    if (wasArmed)
        syncArming();
    return wasArmed;
}

void Pad::launch (int index)
{
    launchWith (index, keepTarget);
}

void Pad::launchWith (int index, int wanted)
{
    // The arm belongs to a recording waiting for its start, which stops the pad there.
    if (! hasMedia() || processor == nullptr || isRecordArmWaiting())
        return;
    if (kind == drumPad)
        index = quantizeIndexOf (session.getDrumQuantize());

    auto* clock = session.getBeatClock();
    if (clock != nullptr && clock->isRunning() && isQuantized (index))
    {
        // One compare-and-swap decides whether this launch arms (with its target) or
        // cancels: a press is never both, and two presses never both arm.
        auto word = launchWord.load();
        for (;;)
        {
            if (! isArmedWord (word))
            {
                const int target = wanted == keepTarget ? targetOfWord (word) : wanted;
                if (target == -1)
                    return;
                // A stop is armed three blocks ahead of its boundary so its fade is over by
                // then. The clock takes offsets in its own milliseconds (500 per beat at
                // every tempo): the real lead is scaled by the clock's rate, so it stays
                // three blocks at any tempo.
                double offsetMs = 0.0;
                if (target == 0 && ! session.isHostClockSynced())
                    offsetMs = stopLeadBlocks * processor->getBlockLengthMs() * clock->getRateFactor();
                armedQuantizeIndex.store (index);
                armedOffsetMs.store (offsetMs);
                if (launchWord.compare_exchange_weak (word, packLaunchWord (true, target)))
                    break;
            }
            else if (launchWord.compare_exchange_weak (word, packLaunchWord (false, -1)))
            {
                break; // a second launch while one waits cancels it
            }
        }
        syncArming();
        return;
    }

    // Applied at once: the target is taken, so nothing is left to fire later.
    auto word = launchWord.load();
    int target = -1;
    for (;;)
    {
        target = wanted == keepTarget ? targetOfWord (word) : wanted;
        if (launchWord.compare_exchange_weak (word, packLaunchWord (isArmedWord (word), -1)))
            break;
    }
    if (target != -1)
        applyPlayState (target == 1);
}

void Pad::syncArming()
{
    // The processor's arming and "QuantizePending" follow the launch word. Each thread that
    // changed the word applies the armed flag it reads and reads again until the flag it
    // applied is still current, so whichever thread applies last applies the final value:
    // the processor and the flag never stay apart from the word. Arming an identical arming
    // again changes nothing, nor does disarming an unarmed action.
    auto armed = isArmedWord (launchWord.load());
    for (;;)
    {
        if (armed)
            PadLaunchBatch::arm (*processor, armedQuantizeIndex.load(), armedOffsetMs.load());
        else
            PadLaunchBatch::cancelArm (*processor);
        setQuantizePending (armed);
        const auto now = isArmedWord (launchWord.load());
        if (now == armed)
            return;
        armed = now;
    }
}

void Pad::setQuantizePending (bool on)
{
    if (quantizePending.exchange (on) != on)
        sendOutputValue (quantizePendingControl, control::ControlValue::logic (on));
}

bool Pad::performQuantizedAction()
{
    // Armed flag and target are taken together; a cancel that came first left nothing.
    auto word = launchWord.load();
    do
    {
        if (! isArmedWord (word))
            return true;
    } while (! launchWord.compare_exchange_weak (word, packLaunchWord (false, -1)));
    setQuantizePending (false);
    const auto target = targetOfWord (word);
    if (target != -1)
        applyPlayState (target == 1);
    else if (recordTarget.load() != recordIdle)
        return performRecordAction();
    return true;
}

void Pad::applyPlayState (bool play)
{
    if (processor == nullptr)
        return;

    double level = 1.0;
    if (! play)
    {
        velocity.store (0.0);
    }
    else
    {
        level = velocity.load();
        if (! pad_play_detail::isDown (level))
        {
            level = 1.0;
            velocity.store (1.0);
        }
    }
    // What reaches the processor and the session's table goes through the row launch being
    // gathered on this thread, if any, so that the whole row takes it in one block.
    PadLaunchBatch::setVolume (*processor, static_cast<float> (level));

    const auto mode = playModeId.load();
    const bool restart = play && playing.load() && (retrigger.load() || mode == gateMode);
    if (restart)
    {
        PadLaunchBatch::restart (*processor);
    }
    else if (play)
    {
        if (resumePending.exchange (false))
        {
            PadLaunchBatch::seek (*processor, resumePosition.load());
        }
        else
        {
            resumePosition.store (processor->getParameterValue (PadAudioProcessor::startOffsetParameter));
            PadLaunchBatch::seek (*processor, resumePosition.load());
        }
        PadLaunchBatch::cancelStop (*processor);
    }

    if (sequencer != nullptr)
    {
        // The sequencer's playback is the message thread's (it locks and copies).
        if (isOnMessageThread() && ! core::isRealtimeThread())
        {
            if (! play)
                sequencer->stopPlayback();
            else if (sequencer->hasLoadedSequence())
                sequencer->startPlayback (playsSequenceLooping());
        }
        else
        {
            sequencerRequest.store (play ? 1 : 2);
        }
    }

    if (! restart)
    {
        auto* clock = session.getBeatClock();
        const bool clockRunning = clock != nullptr && clock->isRunning();
        // Set before the start is handed over and cleared by the processor's events, so a
        // press that comes in between sees a pad about to play.
        startRequested.store (play);
        if (clockRunning)
        {
            if (play)
                PadLaunchBatch::start (*processor, true);
            else
                PadLaunchBatch::stop (*processor, true);
        }
        PadLaunchBatch::setPadPlayState (session, column, row, play, ! clockRunning);
    }

    if (play)
        applyPlayModeFlag (mode);
}

void Pad::applyPlayModeFlag (int mode)
{
    if (processor != nullptr && mode != noPlayMode)
        processor->setLooping (mode == loopMode || mode == gateMode);
}

void Pad::stopQuantized (int index)
{
    // A recording waiting for its start keeps its arm; a stop at once still stops the pad,
    // and one on a boundary is left to the recording's start.
    const bool recordArmWaiting = isRecordArmWaiting();
    if (! recordArmWaiting)
        cancelArmed();
    if (! playing.load() && ! startRequested.load())
        return;
    if (index == quantizeNone)
    {
        applyPlayState (false);
        return;
    }
    if (! recordArmWaiting)
        launchWith (index, 0);
}

bool Pad::isRecordArmWaiting() const noexcept
{
    const auto target = recordTarget.load();
    return target == recordAwaitingPatternStart || (target == recordAsked && ! recordOn.load() && ! recordDrumPadsOn.load());
}

void Pad::stopExcluded()
{
    if (playing.load() || startRequested.load())
        applyPlayState (false);
}

void Pad::enforceExclusivity()
{
    if (hasMedia() && column >= 0 && row >= 0)
        session.enforceExclusivePlay (column, row, chokeGroup.load());
}

void Pad::launchState (bool play, int index)
{
    const int wanted = play ? 1 : 0;
    auto word = launchWord.load();
    if (isArmedWord (word))
    {
        const auto target = targetOfWord (word);
        if (target == wanted || target == -1)
            return;
        if (launchWord.compare_exchange_strong (word, packLaunchWord (false, -1)))
            syncArming();
        // With the opposite request cancelled, a start of a playing pad or a stop of a
        // stopped one has nothing left to do (armed, it would restart the playing pad).
        if (play == playing.load())
            return;
        if (play)
            applyExclusivity (index);
    }
    else
    {
        setQuantizePending (false);
        if (play == playing.load())
            return;
        if (play)
            applyExclusivity (index);
    }
    launchWith (index, wanted);
}

void Pad::cancelPendingAction()
{
    if (recordTarget.load() != -1)
        return;
    auto word = launchWord.load();
    while (isArmedWord (word) && targetOfWord (word) == -1)
    {
        if (launchWord.compare_exchange_weak (word, packLaunchWord (false, -1)))
        {
            syncArming();
            return;
        }
    }
}

void Pad::firePendingAction()
{
    if (! isActionArmed() || processor == nullptr)
        return;
    PadLaunchBatch::cancelArm (*processor);
    performQuantizedAction();
}

void Pad::stopNow()
{
    if (! isRecordArmWaiting())
        cancelArmed();
    if (processor == nullptr)
        return;
    PadLaunchBatch::stop (*processor, true);
    PadLaunchBatch::setPadPlayState (session, column, row, false, false);
}

void Pad::launchIfLoaded (int index)
{
    if (padStateValue.load() == emptyPadState)
        return;
    applyExclusivity (index);
    launchWith (index, 1);
}

//==============================================================================
void Pad::playAndVolume (double value)
{
    const bool down = pad_play_detail::isDown (value);
    const double current = volume.load();
    double target = current;
    if (down && ! pressed.load())
        target = value;
    else if (down)
        target = (playModeId.load() == gateMode || value > current) ? value : current;

    const bool changed = pressed.exchange (down) != down;

    if (! session.canPlay() && kind == loopPad)
    {
        sendOutputValue (playDeniedControl, control::ControlValue::trigger());
        return;
    }
    if (changed)
    {
        handlePress (down);
        sendOutputValue (playControl, control::ControlValue::logic (playing.load()));
        sendOutputValue (pressedControl, control::ControlValue::logic (down));
        publishPadState (true);
    }
    if (velocitySensitive.load() && target >= 0.0 && std::abs (target - current) > sameValueTolerance)
        setVolume (target);
}

void Pad::setNormalPlay (double value)
{
    const bool down = pad_play_detail::isDown (value);
    if (down)
        velocity.store (value);
    setPlay (down);
}

void Pad::setPlay (bool on)
{
    playAndVolume (on ? 1.0 : 0.0);
}

void Pad::setState (bool on)
{
    // The row gesture launches the pad's whole row instead; the row launch holds the guard
    // while it runs the row's pads' own "State", so the row is not launched again from them.
    if (kind == loopPad && row >= 0 && session.isRowGestureHeld() && ! isRowLaunchRunning())
    {
        session.launchRow (row, on);
        return;
    }
    setPlay (on);
    stateValue.store (playing.load());
    sendOutputValue (stateControl, control::ControlValue::logic (stateValue.load()));
    publishPadState (false);
}

void Pad::setDirectPlayState (bool on)
{
    applyExclusivity (quantizeNone);
    applyPlayState (on);
    session.startClockOnPlay();
}

bool Pad::getPlayPause() const noexcept
{
    if (freePlay.load())
        return false;
    return playing.load() || (getTargetState() == 1 && quantizePending.load());
}

void Pad::setPlayPause (bool on)
{
    const bool running = getPlayPause();
    if (! session.canPlay())
    {
        sendOutputValue (playDeniedControl, control::ControlValue::trigger());
        return;
    }
    if (running == on)
        return;
    // A preview playing freely reads off; its "PlayPause" starts it anew under the play mode.
    if (on && freePlay.load())
        freePlay.store (false);
    if (running)
    {
        stopQuantized (getQuantizeIndex());
    }
    else
    {
        launchWith (getQuantizeIndex(), 1);
    }

    sendOutputValue (playPauseControl, control::ControlValue::logic (getPlayPause()));
    // The rows are the message thread's: from another thread the relay posts their texts.
    if (isOnMessageThread())
        postPlayingIds (on);
    else
        playingIdsPending.store (on ? 1 : 2);
    notifyPlayingChanged();
}

void Pad::setPlayModeId (int mode)
{
    int clamped = noPlayMode;
    if (mode != noPlayMode)
    {
        if (kind == loopPad)
            clamped = std::clamp (mode, static_cast<int> (loopMode), static_cast<int> (gateMode));
        else if (kind == drumPad)
            clamped = std::clamp (mode, static_cast<int> (oneShotMode), static_cast<int> (oneShotRestartMode));
    }
    if (kind == drumPad)
        retrigger.store (clamped == oneShotRestartMode);

    if (playModeId.exchange (clamped) != clamped)
    {
        writeRow (rowWritePlayMode);
        if (processor != nullptr && clamped != noPlayMode)
        {
            applyPlayModeFlag (clamped);
            processor->setPlayMode (clamped);
        }
        if (clamped == gateMode && ! keyHeld.load() && playing.load())
            handlePress (false);
    }
    sendOutputValue (playModeIdControl, control::ControlValue::integer (clamped));
}

//==============================================================================
std::int32_t Pad::computePadState() const
{
    if (processor == nullptr || ! hasMedia())
        return emptyPadState;
    if (playing.load())
        return playingPadState;
    if (stateValue.load())
        return waitingPadState;
    return loadedPadState;
}

int Pad::getColumnColorId() const
{
    return session.getColumnColorId (session.getMixerChannelOfPad (*this));
}

std::int32_t Pad::getPadColorState() const
{
    switch (padStateValue.load())
    {
        case emptyPadState: return 0;
        case waitingPadState:
        case playingPadState: return 1;
        default: return getColumnColorId() + 2;
    }
}

void Pad::publishPadState (bool force)
{
    const auto state = computePadState();
    if (padStateValue.exchange (state) != state || force)
    {
        sendOutputValue (padStateControl, control::ControlValue::integer (state));
        sendOutputValue (padColorStateControl, control::ControlValue::integer (getPadColorState()));
    }
}

void Pad::setStateDisplay (bool on, bool force)
{
    bool value = stateValue.load();
    if (isStartPending())
        value = on;
    else if (! playing.load() || (quantizePending.load() && getTargetState() == 0))
        value = false;
    if (force)
        value = on;
    if (stateValue.exchange (value) != value)
        sendOutputValue (stateControl, control::ControlValue::logic (value));
    publishPadState (false);
}

//==============================================================================
void Pad::audioProcessorParameterChanged (juce::AudioProcessor* source, int index, float value)
{
    if (processor == nullptr || source != processor)
        return;
    if (processor->padParameterIndexOf (index) != PadAudioProcessor::playbackStateParameter)
        return;
    const auto code = static_cast<int> (value * 8.0f);
    switch (code)
    {
        case PadAudioProcessor::stopping:
        case PadAudioProcessor::stopped:
            if (! processor->isRecording())
                playbackEnded();
            break;
        case PadAudioProcessor::playing:
        case PadAudioProcessor::starting:
        case PadAudioProcessor::resuming:
        case PadAudioProcessor::changing:
            playbackRunning();
            break;
        default:
            break;
    }
}

void Pad::playbackEnded()
{
    startRequested.store (false);
    if (playing.exchange (false))
    {
        notifyPlayingChanged();
        // Timer 0 goes on while the pad records (its progress and the take's outputs).
        if ((sequencer == nullptr || ! sequencer->isRecording()) && ! recordOn.load() && ! recordDrumPadsOn.load())
            requestProgressTimer (stopTimerRequest);
        playingChangedPending.store (true);
    }
    stateValue.store (false);
    sendOutputValue (playControl, control::ControlValue::logic (false));
    sendOutputValue (stateControl, control::ControlValue::logic (false));
    publishPadState (false);
    // A launch armed while the pad faded out keeps its flag: it still waits.
    if (! isActionArmed())
        setQuantizePending (false);
}

void Pad::playbackRunning()
{
    startRequested.store (false);
    if (! playing.exchange (true))
    {
        // Presses on two threads at once may both have started: the later start decides.
        if (core::isRealtimeThread())
            enforceExclusivity();
        notifyPlayingChanged();
        requestProgressTimer (startTimerRequest);
        playingChangedPending.store (true);
    }
    stateValue.store (true);
    if (! isActionArmed())
        setQuantizePending (false);
    sendOutputValue (stateControl, control::ControlValue::logic (true));
    publishPadState (false);
}
} // namespace quelbrane_engine
