// Pad recording: the record controls, the arming and start on a quantise boundary, the
// countdown, the ends of a take, the pattern editing controls and the sequence replay.

#include "engine/pads/Pad.h"

#include "database/core/Database.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/PadSession.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quelbrane_engine
{
namespace pad_recording_detail
{
constexpr int recordLengthBeats[] { 1, 2, 4, 8, 16 };
} // namespace pad_recording_detail

//==============================================================================
int Pad::recordCountdownFor (double beatPosition, double quantizeBeats)
{
    const auto length = std::floor (quantizeBeats);
    if (length < 1.0 || ! std::isfinite (beatPosition))
        return -1;
    auto inGrid = std::fmod (beatPosition, length);
    if (inGrid < 0.0)
        inGrid += length;
    // A position within the clock's rounding tolerance of a whole beat counts as on it, so
    // a beat just crossed inside a block is not counted twice.
    const auto left = static_cast<int> (std::ceil (length - inGrid - BeatClock::beatRoundingTolerance));
    return left > 0 ? left : -1;
}

int Pad::recordLengthBeatsOf (int index)
{
    if (index < firstRecordLengthIndex || index > lastRecordLengthIndex)
        return 0;
    return pad_recording_detail::recordLengthBeats[index - firstRecordLengthIndex];
}

int Pad::recordLengthIndexOf (int beats)
{
    for (int i = firstRecordLengthIndex; i <= lastRecordLengthIndex; ++i)
        if (recordLengthBeatsOf (i) == beats)
            return i;
    return -1;
}

//==============================================================================
// Controls

void Pad::setRecord (bool on)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, on] { setRecord (on); });
    if (on)
        suspendFocus();
    toggleRecord (on, audioRecordMode);
    if (! recordOn.load() && ! recordDrumPadsOn.load() && recordTarget.load() == recordIdle)
        liftFocus();
    sendOutputValue (recordControl, control::ControlValue::logic (recordOn.load()));
}

void Pad::setRecordDrumPads (bool on)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, on] { setRecordDrumPads (on); });
    const auto setting = session.getDrumPadRecordingModeSetting();
    const auto mode = (setting == patternRecordMode || setting == drumAudioRecordMode) ? setting : patternRecordMode;
    toggleRecord (on, mode);
    sendOutputValue (recordDrumPadsControl, control::ControlValue::logic (recordDrumPadsOn.load()));
}

void Pad::setOverdub (bool on)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, on] { setOverdub (on); });
    session.setOverdubSetting (on);
    sendOutputValue (overdubControl, control::ControlValue::logic (getOverdub()));
    if (getOverdub() && mediaBeats > 0)
        setRecordLengthIndex (getRecordLengthIndex());
}

bool Pad::getOverdub() const
{
    return session.isRecordLengthFromPad();
}

void Pad::setRecordLengthIndex (std::int32_t index)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, index] { setRecordLengthIndex (index); });
    if (session.isRecordLengthFromPad() && mediaBeats > 0)
        if (const auto fromPad = recordLengthIndexOf (mediaBeats); fromPad >= 0)
            index = fromPad;
    index = std::clamp<std::int32_t> (index, firstRecordLengthIndex, lastRecordLengthIndex);
    session.setRecordLength (recordLengthBeatsOf (index));
    postString (recordLengthStringControl, juce::String (session.getRecordLength()));
    sendOutputValue (recordLengthControl, control::ControlValue::integer (getRecordLengthIndex()));
}

std::int32_t Pad::getRecordLengthIndex() const
{
    const auto index = recordLengthIndexOf (session.getRecordLength());
    return index >= 0 ? index : firstRecordLengthIndex;
}

void Pad::undoRecordEvents()
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this] { undoRecordEvents(); });
    if (sequencer == nullptr)
        return;
    sequencer->undoLastPass();
    const bool possible = sequencer->canUndo();
    if (possible != undoPossible)
    {
        undoPossible = possible;
        sendOutputValue (recordEventsUndoPossibleControl, control::ControlValue::logic (possible));
    }
}

void Pad::clearRecordEvents()
{
    // The sequencer acts on a clear inside a recording pass: asked while nothing records it
    // would wait there and empty the next take, so it is asked only of a take under way.
    if (sequencer != nullptr && sequencer->isRecording())
        sequencer->requestClear();
}

void Pad::setReplaySequenceQuantizeValue (double beats)
{
    if (! isOnMessageThread())
        return callOnMessageThread ([this, beats] { setReplaySequenceQuantizeValue (beats); });
    const bool follow = beats < 0.0;
    replayQuantizeFromPack.store (follow);
    if (sequencer != nullptr)
        sequencer->setQuantize (follow ? session.getDrumQuantize() : beats);
    if (padRow != nullptr && getPersist() && padRow->setReplaySequenceQuantize (beats, false))
        padRow->saveNow();
    sendOutputValue (replaySequenceQuantizeValueControl, control::ControlValue::real (getReplaySequenceQuantizeValue()));
}

double Pad::getReplaySequenceQuantizeValue() const
{
    if (replayQuantizeFromPack.load() || sequencer == nullptr)
        return -1.0;
    return sequencer->getQuantize();
}

void Pad::refreshReplayQuantize()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! replayQuantizeFromPack.load() || sequencer == nullptr)
        return;
    sequencer->setQuantize (session.getDrumQuantize());
    sendOutputValue (replaySequenceQuantizeValueControl, control::ControlValue::real (-1.0));
}

//==============================================================================
// Arming and start

void Pad::toggleRecord (bool on, int mode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool recording = recordOn.load() || recordDrumPadsOn.load();
    if (on && recordTarget.load() == recordIdle && ! recording)
    {
        // The previous take is still being written: its description and file stay its own,
        // so a new one is refused until it has finished.
        if (processor == nullptr || takeFinishing)
            return;
        // The mode is taken only by a starting take: a press that stops stops the kind
        // that runs.
        recordMode.store (mode);
        session.setDrummingRecordMode (mode);
        const auto beats = session.getRecordLength();
        prepareRecordingDescription (beats, mode == patternRecordMode);
        if (mode != patternRecordMode)
        {
            // The recorder starts its take on the boundary's sample itself: it renders before
            // the columns, so a start made by this pad's action later in the block would
            // come a block late.
            auto* clock = session.getBeatClock();
            const auto index = getQuantizeIndex();
            const bool quantized = clock != nullptr && clock->isRunning() && isQuantized (index);
            auto stream = createRecordingFile();
            if (stream == nullptr
                || ! session.startPadRecorder (*processor, std::move (stream), beats, isRecordLengthFromPad(),
                                               quantized ? index : quantizeNone, recordMarginClockMs()))
            {
                // Nothing can record: the pad stays idle and no empty file is left behind.
                recordingFile.deleteFile();
                recordingFile = juce::File();
                return;
            }
        }
        recordTarget.store (recordAsked);
        beginRecording();
        return;
    }

    setBeatCountDown (-1);
    const auto previousTarget = recordTarget.exchange (recordIdle);
    const bool wasWaiting = previousTarget != recordIdle;
    if (wasWaiting)
    {
        cancelArmed();
        setRecordWait (false);
    }
    // The pattern's start action is gone with the arm: its held timing is released here,
    // or the pass it waits for would never end.
    if (previousTarget == recordAwaitingPatternStart && sequencer != nullptr)
        sequencer->clearRestart();
    if (recordOn.load() || recordDrumPadsOn.load())
    {
        setRecording (false);
    }
    else if (wasWaiting)
    {
        // Cancelled before its start: an audio recorder waiting for the boundary lets go of
        // its take, and a pattern take started for the boundary is dropped.
        if (recordMode.load() == patternRecordMode)
        {
            if (sequencer != nullptr && sequencer->isRecording())
            {
                // Its timing held at the start would never reach the pass's end: released,
                // the emptied take ends there and nothing of it is kept or played.
                patternDropped = true;
                takeFinishing = true;
                sequencer->requestClear();
                sequencer->clearRestart();
                sequencer->requestStopAtEnd();
            }
        }
        else
        {
            // The recorder answers this take's end, at once or once its file is written.
            takeFinishing = true;
            session.setPadRecorderRunning (false);
        }
        closeRecording();
    }
}

void Pad::beginRecording()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = getQuantizeIndex();
    // A play action waiting for its boundary gives way to the recording.
    if (isActionArmed() && getTargetState() != -1)
        cancelArmed();
    storeTarget (-1);
    applyExclusivity (index);

    auto* clock = session.getBeatClock();
    if (clock != nullptr && clock->isRunning() && processor != nullptr && isQuantized (index))
    {
        if (! armRecordAction (index, recordMarginClockMs()))
        {
            // A second press while waiting aborts.
            recordTarget.store (recordIdle);
            cancelArmed();
            return;
        }
        recordQuantizeIndex.store (index);
        lastWholeBeat = static_cast<std::int32_t> (std::floor (clock->getBeatPositionInPeriod()));
        setBeatCountDown (recordCountdownFor (clock->getBeatPositionInPeriod(), clocks::getQuantizeBeats (index)));
        setRecordWait (true);
        const auto mode = recordMode.load();
        if (mode == patternRecordMode)
        {
            // The sequencer records from now, its timing held at the start until the
            // boundary (clearRestart); presses reach it only once the start has fired.
            if (sequencer != nullptr)
                sequencer->startRecording (makeRecordingFile (".mid"), session.getRecordLength(), true);
        }
        else
        {
            session.setPadRecorderRunning (true);
        }
        return;
    }

    recordQuantizeIndex.store (quantizeNone);
    setRecording (true);
    session.startClockOnPlay();
}

bool Pad::armRecordAction (int index, double offsetMs)
{
    auto word = launchWord.load();
    for (;;)
    {
        if (isArmedWord (word))
            return false;
        armedQuantizeIndex.store (index);
        armedOffsetMs.store (offsetMs);
        if (launchWord.compare_exchange_weak (word, packLaunchWord (true, -1)))
            break;
    }
    syncArming();
    return true;
}

double Pad::recordMarginClockMs() const
{
    auto* clock = session.getBeatClock();
    if (clock == nullptr || ! (clock->getTempo() > 0.0))
        return 0.0;
    const auto marginMs = std::min (session.getDrumQuantize() * 60000.0 / clock->getTempo(), maxRecordMarginMs);
    // The clock takes offsets in its own milliseconds: real time scaled by its rate.
    return std::max (0.0, marginMs) * clock->getRateFactor();
}

bool Pad::performRecordAction()
{
    const auto target = recordTarget.load();
    const auto mode = recordMode.load();
    if (target == recordAsked)
    {
        setRecordWait (false);
        if (playing.load() || startRequested.load())
            applyPlayState (false);
        // The audio recorder was started with the arming and begins its own take on this
        // boundary; here only the pad's states change.
        if (mode == audioRecordMode)
            recordOn.store (true);
        else
            recordDrumPadsOn.store (true);
        // A cancel on a control thread that took the target between the word and here finds
        // either the flag set (and stops the recording) or, when it looked first, the flag
        // taken back here: the recording never stays on with its target gone.
        if (recordTarget.load() == recordIdle)
        {
            recordOn.store (false);
            recordDrumPadsOn.store (false);
            return true;
        }
        postRecordState();
        setBeatCountDown (-1);
        requestProgressTimer (startTimerRequest);
        // Audio thread -> message thread: the focused pad's suspension (the relay delivers it).
        recordEventsPending.fetch_or (recordFocusSuspend);
        if (mode == patternRecordMode && recordQuantizeIndex.load() != quantizeNone)
        {
            // Fired early by the margin, so presses just before the boundary count; the
            // pattern's own start waits for the boundary itself.
            auto asked = static_cast<std::int32_t> (recordAsked);
            if (recordTarget.compare_exchange_strong (asked, recordAwaitingPatternStart))
                armRecordAction (recordQuantizeIndex.load(), 0.0);
        }
        return true;
    }
    if (target == recordAwaitingPatternStart)
    {
        if (mode == patternRecordMode && sequencer != nullptr)
            sequencer->clearRestart();
        recordTarget.store (recordIdle);
    }
    return true;
}

void Pad::setRecording (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (on && (playing.load() || startRequested.load()))
        applyPlayState (false);
    if (on)
        suspendFocus();
    else
        liftFocus();
    const auto mode = recordMode.load();
    if (mode == patternRecordMode)
    {
        if (sequencer != nullptr)
        {
            if (on)
            {
                sequencer->startRecording (makeRecordingFile (".mid"), session.getRecordLength(), recordQuantizeIndex.load() != quantizeNone);
            }
            else
            {
                // The sequencer answers at its pass's end (saveSequence or sequenceRecorded).
                takeFinishing = recordDrumPadsOn.load() || takeFinishing;
                sequencer->requestStopAtEnd();
            }
        }
        recordDrumPadsOn.store (on);
    }
    else
    {
        // The recorder answers a stopped take (sampleRecordingWritten), at once when
        // nothing was recorded.
        if (! on)
            takeFinishing = recordOn.load() || recordDrumPadsOn.load() || takeFinishing;
        session.setPadRecorderRunning (on);
        if (mode == audioRecordMode)
            recordOn.store (on);
        else
            recordDrumPadsOn.store (on);
    }
    postRecordState();
    // A pad left playing after its take keeps its progress outputs going.
    requestProgressTimer (on || playing.load() || startRequested.load() ? startTimerRequest : stopTimerRequest);
    setBeatCountDown (-1);
}

void Pad::recordDrumHit (int index, bool pressed)
{
    // Presses count from the recording's start (the margin before its boundary), not
    // during the countdown.
    if (sequencer != nullptr && recordDrumPadsOn.load() && recordMode.load() == patternRecordMode)
        sequencer->recordHit (index, pressed);
}

void Pad::playSequencedHit (bool pressedNow)
{
    const auto mode = playModeId.load();
    if (mode < loopMode || mode > oneShotRestartMode)
        return;
    if (! pressedNow && mode != gateMode)
        return;
    bool play = ! playing.load();
    if (mode == gateMode)
        play = pressedNow;
    else if (mode == oneShotRestartMode)
        play = true;
    applyExclusivity (quantizeNone);
    if (play && linkLauncher.load() && linkGroup.load() > 0)
        session.launchLinkGroup (*this, linkGroup.load(), quantizeNone);
    applyPlayState (play);
}

//==============================================================================
// Countdown

void Pad::beatClockChanged (clocks::BeatClock&, int)
{
    auto* clock = session.getBeatClock();
    if (clock == nullptr || ! clock->isRunning())
        return;
    const auto position = clock->getBeatPositionInPeriod();
    const auto whole = static_cast<std::int32_t> (std::floor (position));
    if (whole == lastWholeBeat)
        return;
    lastWholeBeat = whole;
    const auto length = clocks::getQuantizeBeats (recordQuantizeIndex.load());
    if (recordWait.load() && length >= 1.0 && beatCountDown.load() >= 0)
        setBeatCountDown (recordCountdownFor (position, length));
    else
        setBeatCountDown (-1);
}

void Pad::setRecordWait (bool on)
{
    if (recordWait.exchange (on) == on)
        return;
    // The processor's waiting indicator keeps the session's clock going for the boundary.
    if (processor != nullptr)
        processor->setWaitingQuantize (on);
    sendOutputValue (recordWaitControl, control::ControlValue::logic (on));
}

void Pad::setBeatCountDown (std::int32_t value)
{
    if (beatCountDown.exchange (value) != value)
        sendOutputValue (recordBeatCountDownControl, control::ControlValue::integer (value));
}

void Pad::postRecordState()
{
    if (recordMode.load() == audioRecordMode)
        sendOutputValue (recordControl, control::ControlValue::logic (recordOn.load()));
    else
        sendOutputValue (recordDrumPadsControl, control::ControlValue::logic (recordDrumPadsOn.load()));
}

void Pad::deliverRecordEvents (std::uint32_t events)
{
    if ((events & recordFocusSuspend) != 0 && (recordOn.load() || recordDrumPadsOn.load()))
        suspendFocus();
}

void Pad::suspendFocus()
{
    // Each recording suspends its kind's focused pad once and lifts it once, so another
    // pad of the kind still recording keeps it suspended.
    if (! focusSuspendHeld.exchange (true))
        session.setFocusSuspended (kind, true);
}

void Pad::liftFocus()
{
    if (focusSuspendHeld.exchange (false))
        session.setFocusSuspended (kind, false);
}

//==============================================================================
// Ends of a recording

void Pad::saveSequence (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    patternDropped = false;
    takeFinishing = false;
    if (auto* description = recordingDescription.getDynamicObject())
    {
        description->setProperty ("filePath", file.getFullPathName());
        description->setProperty ("mediaTypeId", samples::SampleTrack::sequenceMedia);
    }
    loadRecordedTrack (true);
}

void Pad::sampleRecordingWritten (bool written)
{
    JUCE_ASSERT_MESSAGE_THREAD
    takeFinishing = false;
    if (! written)
    {
        // Nothing was written (cancelled before its start, or the write failed part-way):
        // the take's file, empty or partial, goes; the pad keeps its media.
        if (recordingFile.existsAsFile())
            recordingFile.deleteFile();
        closeRecording();
        return;
    }
    if (auto* description = recordingDescription.getDynamicObject())
        description->setProperty ("filePath", recordingFile.getFullPathName());
    loadRecordedTrack (false);
}

void Pad::loadRecordedTrack (bool pattern)
{
    const auto id = insertRecordedTrack();
    if (id > 0)
    {
        if (auto* database = getPadDatabase())
        {
            if (const auto item = database->getTrackItem (id))
            {
                if (undoPossible)
                {
                    undoPossible = false;
                    sendOutputValue (recordEventsUndoPossibleControl, control::ControlValue::logic (false));
                }
                if (clearPossible)
                {
                    clearPossible = false;
                    sendOutputValue (recordEventsClearPossibleControl, control::ControlValue::logic (false));
                }
                if (applyElement (item, true) && pattern && padRow != nullptr && getPersist()
                    && padRow->setReplaySequenceQuantize (session.getDrumQuantize(), false))
                    padRow->saveNow();
            }
        }
    }
    refreshMediaStates();
    closeRecording();
}

void Pad::sequenceRecorded (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool dropped = std::exchange (patternDropped, false);
    takeFinishing = false;
    if (text.isEmpty() && ! dropped && sequencer != nullptr && sequencer->getNumPlaybackEvents() > 0)
    {
        resumePosition.store (std::max (0.0, lastRecordProgress));
        resumePending.store (true);
        launchState (true, quantizeNone);
    }
    refreshMediaStates();
    closeRecording();
    if (undoPossible)
    {
        undoPossible = false;
        sendOutputValue (recordEventsUndoPossibleControl, control::ControlValue::logic (false));
    }
    if (clearPossible)
    {
        clearPossible = false;
        sendOutputValue (recordEventsClearPossibleControl, control::ControlValue::logic (false));
    }
}

void Pad::closeRecording()
{
    JUCE_ASSERT_MESSAGE_THREAD
    recordOn.store (false);
    recordDrumPadsOn.store (false);
    recordTarget.store (recordIdle);
    // A recording's start still armed (its target is none) goes with it.
    if (isActionArmed() && getTargetState() == -1)
        cancelArmed();
    setRecordWait (false);
    setBeatCountDown (-1);
    liftFocus();
    if (! playing.load())
        requestProgressTimer (stopTimerRequest);
    postRecordState();
}
} // namespace quelbrane_engine
