/*
 * Runs the message-thread side of a pad: its construction and teardown, the posting of its states,
 * and the delivery of what other threads left behind. A change made off the message thread is kept
 * in an atomic flag, bit set or request slot; the relay later calls deliverDeferred, which takes
 * each one and does the work there. Output goes through sendOutputValue and postState to the
 * control centre, with texts cached first by postString, while progressTick polls the processor
 * and sequencer and posts only what changed. An owner binds the processor with setAudioProcessor,
 * at most once, and the destructor undoes those registrations before the rows go.
 */
#include "engine/pads/Pad.h"

#include "control/centre/ControlCenter.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "engine/graph/clocks/BeatClock.h"
#include "engine/graph/processors/GraphSessionServices.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/PadEventRelay.h"
#include "engine/pads/PadSession.h"
#include "foundation/core/RealtimeChecks.h"

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
void Pad::Listener::playPositionChanged (Pad&, double) {}
void Pad::Listener::playingChanged (Pad&, bool) {}
void Pad::Listener::mediaChanged (Pad&) {}
void Pad::Listener::videoSettingsChanged (Pad&) {}
void Pad::Listener::generatorStateChanged (Pad&) {}

int quantizeIndexOf (double beats)
{
    return PadAudioProcessor::quantizeIndexOfBeats (beats);
}

//==============================================================================
Pad::Pad (PadSession& owningSession, int padColumn, int padKind, int padRow)
    : session (owningSession),
      column (padColumn),
      kind (padKind),
      row (padRow),
      gridSize (owningSession.getFeatures().getGridSize()),
      postingFamily (padColumn + firstPadFamily),
      postingInstance (padRow + 1)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (kind == drumPad)
    {
        // A drum pad starts with its envelope off and unsnapped; this comes before mirrorEnvelope.
        envelopeEnabled = false;
        envelope.setSnapping (false);
    }
    mirrorEnvelope();
    if (kind == loopPad && session.getFeatures().drumming)
        sequencer = std::make_unique<Sequencer> (*this, session.getSequencerServices());
    // Last, so that the relay gets a pad whose sequencer already exists if it is to have one.
    session.getPadEventRelay().add (*this);
}

Pad::~Pad()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Out of the centre first: once this returns no delivery check or registration pass
    // uses the pad any more.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->unregisterControllable (this);
    // The timers call back into the pad, and the relay calls deliverDeferred on it, so both are
    // cut off before the processor, sequencer and rows are taken apart.
    progressTimer.stop();
    seekTimer.stop();
    envelopeTimer.stop();
    session.getPadEventRelay().remove (*this);

    if (processor != nullptr)
    {
        // A take still waiting for its boundary is armed for this processor too: the
        // recorder must not start it into a pad that is gone.
        const bool takeWaits = recordTarget.load() == recordAsked && recordMode.load() != patternRecordMode;
        if (processor->isRecording() || takeWaits)
            session.stopPadRecorder();
        if (auto* clock = session.getBeatClock())
        {
            // setAudioProcessor registered two listeners with the clock, the pad and its
            // processor, so both are taken off.
            clock->removeListener (this);
            clock->removeListener (processor);
        }
        {
            // Under the callback lock no block runs, so no armed action can be firing into
            // this pad while it is disarmed and the processor stops telling it its events.
            const juce::ScopedLock blockLock (session.getGraphServices().getCallbackLock());
            processor->cancelQuantizedAction();
        }
        processor->removePadListener (this);
        if (hasMedia())
            unload (false);
    }
    // The sequencer was built with this pad as its owner, so it goes while the pad is still whole
    // and before the rows are released.
    sequencer.reset();
    trackRow.reset();
    substituteRow.reset();
    padRow.reset();
}

//==============================================================================
void Pad::registerControls()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::String familyName;
    // Names count columns from 1, and drum pads count them within their own grid. With a grid size
    // of 8, a drum pad in absolute column 9 is "DrummingPadColumn2" but has family 15, since the
    // family uses the absolute column.
    if (kind == loopPad)
        familyName = "PadColumn" + juce::String (column + 1);
    else if (kind == drumPad)
        familyName = "DrummingPadColumn" + juce::String (getGridColumn() + 1);

    const auto family = column + firstPadFamily;
    const auto instance = row + 1;
    // The identity must be set before addControls, which registers the control rows under it.
    // Family and instance are narrowed to 8 bits, so column + 6 and row + 1 must stay at or below
    // 255.
    setControlIdentity (control::ControlFamily (static_cast<std::uint8_t> (family)),
                        control::ControlInstance (static_cast<std::uint8_t> (instance)), familyName);
    addControls();
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    session.addControlled (*this, family, instance);
}

void Pad::setAudioProcessor (PadAudioProcessor* newProcessor)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (processor == nullptr);
    processor = newProcessor;
    // A null processor leaves the pad unbound: no listener, action or clock registration is made,
    // and a later call may still bind one.
    if (processor == nullptr)
        return;

    processor->addPadListener (this);
    {
        // The processor's blocks use its action: it is replaced while none runs.
        const juce::ScopedLock blockLock (session.getGraphServices().getCallbackLock());
        processor->createQuantizedAction (*this);
    }
    if (sequencer != nullptr)
        processor->setSequencer (sequencer.get());
    if (auto* clock = session.getBeatClock())
    {
        clock->addListener (processor);
        clock->addListener (this);
    }
}

//==============================================================================
void Pad::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void Pad::removeListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void Pad::callListeners (int slot, double value)
{
    // Last registered first; a listener may remove itself (or others) during its call.
    for (auto i = listeners.size(); i > 0; --i)
    {
        // A call may have shortened the list below the current index. If the last of three
        // listeners removes itself and the second, the size is 1: index 2 is skipped and index 1
        // is still called.
        if (i > listeners.size())
            continue;
        auto& listener = *listeners[i - 1];
        switch (slot)
        {
            case 0: listener.playPositionChanged (*this, value); break;
            case 1: listener.playingChanged (*this, value != 0.0); break;
            case 2: listener.mediaChanged (*this); break;
            case 3: listener.videoSettingsChanged (*this); break;
            // Any slot other than 0 to 3 lands here, not only 4.
            default: listener.generatorStateChanged (*this); break;
        }
    }
}

//==============================================================================
void Pad::sendOutputValue (int number, const control::ControlValue& value)
{
    // The identity is fixed at construction; reading it from the registry would take its lock.
    postState (control::ControlAddress (control::ControlFamily (static_cast<std::uint8_t> (postingFamily)),
                                        control::ControlInstance (static_cast<std::uint8_t> (postingInstance)), control::ControlSubIndex (0),
                                        control::ControlNumber (static_cast<std::uint16_t> (number))),
               value);
}

void Pad::postState (const control::ControlAddress& address, const control::ControlValue& value)
{
    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr)
        return;
    centre->postControlState (control::ControlState (address, value));
    // The focused pad's controls are a second copy of the state: same number and value, but family
    // 5 and instance kind + 1, so 1 for a loop pad and 2 for a drum pad.
    if (session.isPadFocused (kind, column, row))
    {
        auto mirrored = address;
        mirrored.setFamily (control::ControlFamily (static_cast<std::uint8_t> (focusedPadFamily)));
        mirrored.setInstance (control::ControlInstance (static_cast<std::uint8_t> (kind + 1)));
        centre->postControlState (control::ControlState (mirrored, value));
    }
}

void Pad::postString (int number, const juce::String& text)
{
    jassert (! core::isRealtimeThread());
    {
        // The lock covers only the cache and is released before posting. The mutex is not
        // recursive, so a receiver that read the cached text on this thread during the post would
        // deadlock.
        const std::lock_guard<std::mutex> guard (cachedStringsLock);
        auto& cached = cachedStrings[static_cast<std::uint16_t> (number)];
        // An empty cache entry never suppresses a post, so clearing a text that is already empty
        // is sent again.
        if (cached.isNotEmpty() && cached == text)
            return;
        cached = text;
    }
    sendOutputValue (number, control::ControlValue::string (text));
}

juce::String Pad::getCachedString (int number) const
{
    // The text is copied out under the lock; a number that was never posted gives an empty string.
    const std::lock_guard<std::mutex> guard (cachedStringsLock);
    const auto found = cachedStrings.find (static_cast<std::uint16_t> (number));
    return found != cachedStrings.end() ? found->second : juce::String();
}

void Pad::notifyPlayingChanged()
{
    sendOutputValue (directPlayStateControl, control::ControlValue::logic (playing.load()));
    // Listeners belong to the message thread; from any other the relay calls them.
    if (isOnMessageThread())
        callListeners (1, playing.load() ? 1.0 : 0.0);
    else
        listenersPlayingPending.store (true);
}

void Pad::setPostingAddress (int family, int instance) noexcept
{
    postingFamily = family;
    postingInstance = instance;
}

bool Pad::isOnMessageThread() const
{
    // A test that renders on the message thread marks it real-time for the block: inside
    // the block it counts as the audio thread.
    return ! core::isRealtimeThread() && juce::MessageManager::existsAndIsCurrentThread();
}

//==============================================================================
int Pad::getGridColumn() const noexcept
{
    return kind == drumPad ? column - gridSize : column;
}

int Pad::getPadIndex() const noexcept
{
    // With a grid size of 8, the loop pad at column 2, row 3 has index 19. A drum pad's index
    // leaves out its column, so it is unique only within that column.
    return kind == drumPad ? row : row + column * gridSize;
}

std::int32_t Pad::getPackedPosition() const noexcept
{
    // Column 2, row 3 packs to 0x20003. The row must fit in 16 bits, or it would run into the
    // column; the shift is done unsigned.
    return static_cast<std::int32_t> ((static_cast<std::uint32_t> (getGridColumn()) << 16) | static_cast<std::uint32_t> (row));
}

bool Pad::isReverse() const
{
    return processor != nullptr && processor->getParameterValue (PadAudioProcessor::reverseParameter) >= 0.5f;
}

bool Pad::showsGridDisplay() const
{
    return (sequencer == nullptr || ! sequencer->hasLoadedSequence()) && ! session.getFeatures().videoEdition;
}

samples::SampleTrack* Pad::getPlayingRow() const noexcept
{
    return substituteRow != nullptr ? substituteRow.get() : trackRow.get();
}

bool Pad::isRecordLengthFromPad()
{
    return session.isRecordLengthFromPad();
}

void Pad::setRetrigger (bool on)
{
    if (kind == loopPad)
        retrigger.store (on);
}

void Pad::setVelocitySensitive (bool on)
{
    velocitySensitive.store (on);
    if (! on)
        setVolume (1.0);
}

juce::String Pad::formatPlayPosition (std::int64_t seconds)
{
    // Negative times show as "0:00". 75 seconds give "1:15" and 3675 give "1:01:15": minutes are
    // padded only when hours precede them.
    seconds = std::max<std::int64_t> (0, seconds);
    const auto hours = seconds / 3600;
    const auto minutes = (seconds / 60) % 60;
    const auto secs = seconds % 60;
    const auto twoDigits = [] (std::int64_t v) { return juce::String (v).paddedLeft ('0', 2); };
    if (hours == 0)
        return juce::String (seconds / 60) + ":" + twoDigits (secs);
    return juce::String (hours) + ":" + twoDigits (minutes) + ":" + twoDigits (secs);
}

//==============================================================================
// The pad's play state follows its own processor's events, so the end of a replayed
// sequence needs nothing here; the ends of a pattern take belong to pad recording.
void Pad::sequencePlaybackEnded() {}
void Pad::sequenceTakeWritten (const juce::File& file) { saveSequence (file); }
void Pad::sequenceTakeEnded (const juce::String& message) { sequenceRecorded (message); }

//==============================================================================
void Pad::writeRow (std::uint32_t columns)
{
    if (! isOnMessageThread())
    {
        // Bits add up until the relay's next round, so a play mode change (1) and a choke group
        // change (8) wait as 9. Only the columns are remembered: the values are read from the
        // atomics when written, so the latest one is stored.
        rowWritesPending.fetch_or (columns);
        return;
    }
    // Without a pad row, or with persistence off, the change stays in the atomics and is not
    // written later.
    if (padRow == nullptr || ! getPersist())
        return;
    if ((columns & rowWritePlayMode) != 0)
        padRow->setPlayModeId (playModeId.load(), true);
    if ((columns & rowWriteLinkGroup) != 0)
        padRow->setLinkGroup (linkGroup.load(), true);
    if ((columns & rowWriteLinkLauncher) != 0)
        padRow->setLinkLauncher (linkLauncher.load() ? 1 : 0, true);
    if ((columns & rowWriteChokeGroup) != 0)
        padRow->setChokeGroup (chokeGroup.load(), true);
}

void Pad::postPlayingIds (bool on)
{
    if (! on)
    {
        postString (playingPackTrackIdControl, {});
        postString (playingTrackIdControl, {});
        return;
    }
    // A missing row posts nothing, so its output keeps the text it had; only the off case clears
    // both.
    if (padRow != nullptr)
        postString (playingPackTrackIdControl, padRow->uniqueKey());
    if (trackRow != nullptr)
        postString (playingTrackIdControl, trackRow->uniqueKey());
}

//==============================================================================
void Pad::requestProgressTimer (TimerRequest request)
{
    if (isOnMessageThread())
    {
        timerRequest.store (noTimerRequest);
        if (request == startTimerRequest)
        {
            progressTimer.startTimer (progressTimerMs);
        }
        else
        {
            // The extra tick after stopping posts the final positions, which no later timer call
            // would bring.
            progressTimer.stopTimer();
            progressTick();
        }
        return;
    }
    timerRequest.store (request);
}

void Pad::deliverDeferred()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto request = static_cast<TimerRequest> (timerRequest.exchange (noTimerRequest));
    // Each pending item is taken with an exchange before it is handled, so work raised again
    // during its handling stays for the next round.
    if (request != noTimerRequest)
        requestProgressTimer (request);
    handleAsyncUpdate();
    // 2 stops and any other non-zero value starts. It is a single slot, so a later request
    // replaces an earlier one, and a start without a loaded sequence is dropped.
    if (const auto sequence = sequencerRequest.exchange (0); sequence != 0 && sequencer != nullptr)
    {
        if (sequence == 2)
            sequencer->stopPlayback();
        else if (sequencer->hasLoadedSequence())
            sequencer->startPlayback (playsSequenceLooping());
    }
    if (const auto columns = rowWritesPending.exchange (0); columns != 0)
        writeRow (columns);
    if (const auto ids = playingIdsPending.exchange (0); ids != 0)
        postPlayingIds (ids == 1);
    // Runs after handleAsyncUpdate, which clears this flag when it tells the listeners itself;
    // otherwise they would hear the same change twice.
    if (listenersPlayingPending.exchange (false))
        callListeners (1, playing.load() ? 1.0 : 0.0);
    // Pads with a negative row are never focused. The session takes 1-based positions, and the
    // column here is the absolute one, which tells drum pads from loop pads.
    if (delayedFocusPending.exchange (false) && row >= 0)
        session.focusPad (column + 1, row + 1);
    if (const auto events = rowEventsPending.exchange (0); events != 0)
        deliverRowEvents (events);
    deliverHandedOffSettings();
    runQueuedCalls();
    if (const auto events = recordEventsPending.exchange (0); events != 0)
        deliverRecordEvents (events);
    deliverDerivedEvents();
}

void Pad::handleAsyncUpdate()
{
    if (playingChangedPending.exchange (false))
    {
        sendOutputValue (playControl, control::ControlValue::logic (playing.load()));
        // The listeners hear this change here, once.
        listenersPlayingPending.store (false);
        notifyPlayingChanged();
        // Asked only once the stop has been posted and the listeners told.
        if (! playing.load())
            session.rewindClockWhenIdle();
    }
    if (focusPending.exchange (false) && row >= 0)
        session.focusPadNow (column + 1, row + 1);
    // The exchange comes first, so the event is used up even when the processor has no media
    // source by now.
    if (mediaInstalledPending.exchange (false) && processor != nullptr && processor->getMediaSource() != nullptr)
    {
        refreshMediaStates();
        // Unlike the focus calls, this passes the column within the pad's own grid.
        session.notifyPadChanged (*this, getGridColumn() + 1, row + 1);
    }
}

void Pad::progressTick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (processor == nullptr)
        return;
    double beat = processor->getParameterValue (PadAudioProcessor::beatProgressParameter);
    // -1 stands for no recording, which keeps it apart from a recording at position 0.
    double record = -1.0;
    if (sequencer != nullptr && sequencer->isRecording())
    {
        record = sequencer->getRecordingProgress();
        const bool undo = sequencer->canUndo();
        if (undo != undoPossible)
        {
            undoPossible = undo;
            sendOutputValue (recordEventsUndoPossibleControl, control::ControlValue::logic (undo));
        }
        const bool clear = sequencer->getNumTakeEvents() > 0;
        if (clear != clearPossible)
        {
            clearPossible = clear;
            sendOutputValue (recordEventsClearPossibleControl, control::ControlValue::logic (clear));
        }
        // During a recording the beat output rests at 0 and the position goes to the record output
        // instead.
        beat = 0.0;
    }
    else if (processor->isRecording())
    {
        // For an audio take the processor's beat progress is the take's own progress: 0.7 here
        // posts 0.7 as record progress and 0 as beat progress.
        record = beat;
        beat = 0.0;
    }

    const double media = processor->getParameterValue (PadAudioProcessor::progressParameter);
    if (std::abs (media - mediaProgress.load()) > sameValueTolerance)
    {
        mediaProgress.store (media);
        sendOutputValue (mediaProgressControl, control::ControlValue::normal (media));
        callListeners (0, media);
    }
    if (std::abs (beat - beatProgress.load()) > sameValueTolerance)
    {
        beatProgress.store (beat);
        sendOutputValue (beatProgressControl, control::ControlValue::normal (beat));
    }
    // Kept before recordProgress is overwritten. When a take at 0.8 ends, recordProgress becomes
    // -1 and 0 is posted, while lastRecordProgress holds 0.8.
    if (recordProgress >= 0.0)
        lastRecordProgress = recordProgress;
    if (std::abs (record - recordProgress) > sameValueTolerance)
    {
        recordProgress = record;
        sendOutputValue (recordProgressControl, control::ControlValue::normal (std::max (0.0, record)));
    }
    // Whole seconds, cut off rather than rounded: 200000 ms at 0.5 give 100, shown as "1:40". The
    // text is rebuilt only when this number changes, not on each tick, and the initial -1 lets
    // position 0 through the first time.
    const auto seconds = static_cast<std::int32_t> (processor->getLengthMs() * mediaProgress.load() / 1000.0);
    if (seconds != playPositionSeconds)
    {
        playPositionSeconds = seconds;
        postString (playPositionControl, formatPlayPosition (seconds));
    }
}
} // namespace quelbrane_engine
