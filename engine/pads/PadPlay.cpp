// The pad's play modes, its state machine and the quantised launch.

#include "engine/pads/Pad.h"

#include "control/centre/ControlCenter.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/processors/PadAudioProcessor.h"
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
        if (actionArmed.load() == 1)
        {
            const auto target = targetState.load();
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

    if (actionArmed.load() != 1)
    {
        switch (mode)
        {
            case gateMode: targetState.store (down ? 1 : 0); break;
            case oneShotMode:
            case oneShotRestartMode: targetState.store (retrigger.load() ? 1 : (playing.load() ? 0 : 1)); break;
            case loopMode: targetState.store (playing.load() ? 0 : 1); break;
            default: break;
        }
    }

    if (targetState.load() == 1 && linkLauncher.load() && linkGroup.load() > 0)
        session.launchLinkGroup (*this, linkGroup.load(), index);

    launch (index);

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

void Pad::launch (int index)
{
    if (! hasMedia() || processor == nullptr)
        return;
    if (kind == drumPad)
        index = quantizeIndexOf (session.getDrumQuantize());

    auto* clock = session.getBeatClock();
    if (clock != nullptr && clock->isRunning() && isQuantized (index))
    {
        // One compare-and-swap decides whether this launch arms or cancels: a press is
        // never both, and two presses never both arm.
        auto armed = actionArmed.load();
        for (;;)
        {
            if (armed == 0)
            {
                const auto target = targetState.load();
                if (target == -1)
                    return; // a fire took the target meanwhile: nothing left to arm
                double offsetMs = 0.0;
                if (target == 0 && ! session.isHostClockSynced())
                    offsetMs = stopLeadBlocks * processor->getBlockLengthMs();
                armedQuantizeIndex.store (index);
                armedOffsetMs.store (offsetMs);
                if (actionArmed.compare_exchange_weak (armed, 1))
                    break;
            }
            else if (actionArmed.compare_exchange_weak (armed, 0))
            {
                // A second launch while one waits cancels it.
                targetState.store (-1);
                break;
            }
        }
        syncArming();
        return;
    }

    const auto target = targetState.exchange (-1);
    if (target != -1)
        applyPlayState (target == 1);
}

void Pad::syncArming()
{
    // The processor's arming and "QuantizePending" follow actionArmed. Each thread that
    // changed actionArmed applies the value it reads and reads again until the value it
    // applied is still current, so whichever thread applies last applies the final value:
    // the processor and the flag never stay apart from actionArmed. Arming an identical
    // arming again changes nothing, nor does disarming an unarmed action.
    auto armed = actionArmed.load();
    for (;;)
    {
        if (armed == 1)
            processor->scheduleQuantizedStart (armedQuantizeIndex.load(), armedOffsetMs.load());
        else
            processor->cancelQuantizedAction();
        setQuantizePending (armed == 1);
        const auto now = actionArmed.load();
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
    // A cancel that came first took actionArmed: then nothing is left to do. Otherwise the
    // target is taken in one exchange, so a late cancel finds nothing to cancel.
    if (actionArmed.exchange (0) != 1)
        return true;
    setQuantizePending (false);
    const auto target = targetState.exchange (-1);
    if (target != -1)
        applyPlayState (target == 1);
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
    processor->setParameterValue (PadAudioProcessor::volumeParameter, static_cast<float> (level), false);

    const auto mode = playModeId.load();
    const bool restart = play && playing.load() && (retrigger.load() || mode == gateMode);
    if (restart)
    {
        processor->requestRestart();
    }
    else if (play)
    {
        if (resumePending.exchange (false))
        {
            processor->seek (resumePosition.load());
        }
        else
        {
            resumePosition.store (processor->getParameterValue (PadAudioProcessor::startOffsetParameter));
            processor->seek (resumePosition.load());
        }
        processor->cancelStop();
    }

    if (sequencer != nullptr)
    {
        // The sequencer's playback is the message thread's (it locks and copies).
        if (isOnMessageThread() && ! core::isRealtimeThread())
        {
            if (! play)
                sequencer->stopPlayback();
            else if (sequencer->hasLoadedSequence())
                sequencer->startPlayback();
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
        if (clockRunning)
        {
            if (play)
                processor->start (true);
            else
                processor->stop (true);
        }
        session.setPadPlayState (column, row, play, ! clockRunning);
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
    targetState.store (-1);
    cancelPendingAction();
    if (! playing.load() && targetState.load() != 1)
        return;
    if (index == quantizeNone)
    {
        applyPlayState (false);
        return;
    }
    targetState.store (0);
    launch (index);
}

void Pad::launchState (bool play, int index)
{
    const std::int32_t wanted = play ? 1 : 0;
    if (actionArmed.load() == 1)
    {
        const auto target = targetState.load();
        if (target == wanted || target == -1)
            return;
        auto armed = std::int32_t { 1 };
        if (actionArmed.compare_exchange_strong (armed, 0))
            syncArming();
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
    targetState.store (wanted);
    launch (index);
}

void Pad::cancelPendingAction()
{
    if (targetState.load() != -1 || recordTarget.load() != -1)
        return;
    auto armed = std::int32_t { 1 };
    if (actionArmed.compare_exchange_strong (armed, 0))
        syncArming();
}

void Pad::firePendingAction()
{
    if (actionArmed.load() != 1 || processor == nullptr)
        return;
    processor->cancelQuantizedAction();
    performQuantizedAction();
}

void Pad::stopNow()
{
    targetState.store (-1);
    cancelPendingAction();
    if (processor == nullptr)
        return;
    processor->stop (true);
    session.setPadPlayState (column, row, false, false);
}

void Pad::launchIfLoaded (int index)
{
    if (padStateValue.load() == emptyPadState)
        return;
    targetState.store (1);
    applyExclusivity (index);
    launch (index);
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
    return playing.load() || (targetState.load() == 1 && quantizePending.load());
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
    if (running)
    {
        stopQuantized (getQuantizeIndex());
    }
    else
    {
        targetState.store (1);
        launch (getQuantizeIndex());
    }

    sendOutputValue (playPauseControl, control::ControlValue::logic (getPlayPause()));
    if (on)
    {
        if (padRow != nullptr)
            postString (playingPackTrackIdControl, padRow->uniqueKey());
        if (trackRow != nullptr)
            postString (playingTrackIdControl, trackRow->uniqueKey());
    }
    else
    {
        postString (playingPackTrackIdControl, {});
        postString (playingTrackIdControl, {});
    }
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
        if (padRow != nullptr && getPersist())
            padRow->setPlayModeId (clamped, true);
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
    else if (! playing.load() || (quantizePending.load() && targetState.load() == 0))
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
    if (playing.exchange (false))
    {
        notifyPlayingChanged();
        if (sequencer == nullptr || ! sequencer->isRecording())
            requestProgressTimer (stopTimerRequest);
        playingChangedPending.store (true);
    }
    stateValue.store (false);
    sendOutputValue (playControl, control::ControlValue::logic (false));
    sendOutputValue (stateControl, control::ControlValue::logic (false));
    publishPadState (false);
    // A launch armed while the pad faded out keeps its flag: it still waits.
    if (actionArmed.load() == 0)
        setQuantizePending (false);
}

void Pad::playbackRunning()
{
    if (! playing.exchange (true))
    {
        notifyPlayingChanged();
        requestProgressTimer (startTimerRequest);
        playingChangedPending.store (true);
    }
    stateValue.store (true);
    if (actionArmed.load() == 0)
        setQuantizePending (false);
    sendOutputValue (stateControl, control::ControlValue::logic (true));
    publishPadState (false);
}
} // namespace quelbrane_engine
