/*
 * Connects a stem recorder to the control bus in both directions. A record request goes through
 * the session on the message thread and posts no state itself. The recorder's notifications, and a
 * timer that drives the record light, then compare the recorder's state with the values last kept
 * here and post the differences. Finished stems go to the session as rows unless its video object
 * handles them, and stored settings set the recorder's folder and format. Flags are atomics and
 * both texts sit under one mutex, so the getters need no message thread.
 */
#include "engine/session/RecorderControllable.h"

#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "engine/session/DeviceMapper.h"
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/Session.h"
#include "engine/session/SessionVideo.h"

#include <cmath>
#include <utility>

namespace quelbrane_engine
{
RecorderControllable::RecorderControllable (DeviceMapper& mapper, Session& owner, vorx::Recorder& stemRecorder,
                                            settings::SettingsManager* settings)
    : session (owner), recorder (stemRecorder), settingsManager (settings)
{
    JUCE_ASSERT_MESSAGE_THREAD
    registerControls (mapper);
    // Both cached values are seeded before the recorder is told about this listener. Its immediate
    // first notification then finds no difference and posts no "Record" or "RecordState" that
    // merely repeats the starting state.
    recording = recorder.isRecording();
    recordState = getRecordState();
    // The recorder answers a new listener with its state at once.
    recorder.addListener (this);
    // The video object is added only if it also implements the recorder's listener interface.
    // Otherwise the cast leaves videoListener null, and detachVideo has nothing to remove.
    if (session.getFeatures().videoEdition)
        if ((videoListener = dynamic_cast<vorx::RecorderListener*> (session.getVideo())) != nullptr)
            recorder.addListener (videoListener);
    // The session records its master pair: output A.
    recorder.setOutputs (core::Flags (1));
    if (settingsManager != nullptr)
    {
        // A new listener starts from the stored folder and format: every key is replayed.
        settingsManager->addListener (this);
        settingsManager->sendAllTo (this);
    }
}

RecorderControllable::~RecorderControllable()
{
    // Clearing the shared pointer cell comes first: queued requests own a copy of the cell, not of
    // this object, so they read null from here on.
    JUCE_ASSERT_MESSAGE_THREAD
    *liveSelf = nullptr;
    if (settingsManager != nullptr)
        settingsManager->removeListener (this);
    stopTimerForGood();
    detachVideo();
    recorder.removeListener (this);
}

void RecorderControllable::detachVideo()
{
    // The exchange empties the member as it removes the listener, so a second call does nothing.
    // The session may therefore call this early and the destructor again later.
    JUCE_ASSERT_MESSAGE_THREAD
    if (videoListener != nullptr)
        recorder.removeListener (std::exchange (videoListener, nullptr));
}

void RecorderControllable::registerControls (DeviceMapper& mapper)
{
    using Recorder = RecorderControllable;
    setControlIdentity (control::ControlFamily (familyByte), control::ControlInstance (instanceByte), "Recorder");
    // "Record" is the only control with a setter; the other four only report through their
    // getters.
    registerControl (new control::LogicMethodValueControl<Recorder> (*this, &Recorder::isRecording, &Recorder::setRecord),
                     control::ControlNumber (recordControl), "Record", "Record", control::InOut, false);
    registerControl (new control::IntegerMethodOutputControl<Recorder> (*this, &Recorder::getRecordState),
                     control::ControlNumber (recordStateControl), "RecordState", "Record State", control::Out, false);
    registerControl (new control::LogicMethodOutputControl<Recorder> (*this, &Recorder::isLit),
                     control::ControlNumber (recordLitStateControl), "RecordLitState", "Record Lit State", control::Out, false);
    registerControl (new control::StringMethodOutputControl<Recorder> (*this, &Recorder::getElapsedText),
                     control::ControlNumber (recordElapsedTextControl), "RecordElapsedTimePrecisionUpToSeconds",
                     "Record Elapsed Time Precision Up To Seconds", control::Out, true);
    registerControl (new control::StringMethodOutputControl<Recorder> (*this, &Recorder::getProblemText),
                     control::ControlNumber (recordProblemControl), "RecordProblem", "Record Problem", control::Out, false);
    // Without a running control centre this registration is skipped, and postState likewise drops
    // its posts, but the mapper still gets the object.
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->registerControllable (this);
    mapper.addControlled (*this, familyByte, instanceByte);
}

//==============================================================================
void RecorderControllable::setRecord (bool on)
{
    // The recorder starts and stops on the message thread only: a MIDI or remote-control
    // thread hands the request over. The control centre and the mapper keep control
    // threads out of this object once its teardown begins, and a request still queued then
    // finds the object gone and does nothing.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        carryOutRecord (on);
        return;
    }
    // The lambda captures the shared cell instead of this, so it can run after the destructor. The
    // check needs no lock because the cell is cleared and read on the same thread.
    juce::MessageManager::callAsync ([target = liveSelf, on] {
        if (auto* self = *target)
            self->carryOutRecord (on);
    });
}

void RecorderControllable::carryOutRecord (bool on)
{
    // A start that is still pending sends even a true request to the stop branch, so pressing
    // record again during the wait cancels it.
    if (on && ! recorder.isStartPending())
    {
        session.startRecording();
        startTimer (startRequestTimerMs);
    }
    else
    {
        session.stopRecordingIfRunning();
    }
}

bool RecorderControllable::isRecording() const
{
    return recorder.isRecording();
}

std::int32_t RecorderControllable::getRecordState() const
{
    // Pending is tested first, so a recorder that reports both pending and recording still reads
    // as 2, waiting for its beat.
    if (recorder.isStartPending())
        return armedState;
    return recorder.isRecording() ? recordingState : idleState;
}

juce::String RecorderControllable::getElapsedText() const
{
    // The same mutex guards the elapsed text and the problem text, despite its name.
    const std::lock_guard<std::mutex> lock (elapsedTextLock);
    return elapsedText;
}

juce::String RecorderControllable::getProblemText() const
{
    const std::lock_guard<std::mutex> lock (elapsedTextLock);
    return problemText;
}

void RecorderControllable::stopIfRecording()
{
    // On this thread setRecord acts directly instead of queueing, so the stop request has reached
    // the session before this returns.
    JUCE_ASSERT_MESSAGE_THREAD
    // A recording still waiting for its start beat holds its files open too, and so does
    // one stalled by a full disk or a failing stem.
    if (recorder.isRecording() || recorder.isStartPending() || recorder.holdsOpenStems())
        setRecord (false);
}

//==============================================================================
juce::String RecorderControllable::formatElapsedText (std::int64_t seconds)
{
    const auto digit = [] (std::int64_t value) { return juce::String (static_cast<int> (value % 10)); };
    const auto secondsOfMinute = seconds % 60;
    const auto minutesOfHour = (seconds / 60) % 60;
    const auto hoursUnits = (seconds / 3600) % 10;
    // Example: 3725 seconds give tens 0, units 1, minutes 2 and seconds 5, so "1:02:05". At 363600
    // seconds (101 hours) tens is 10, which is above zero but prints as digit 0, giving
    // "01:00:00".
    const auto hoursTens = (seconds / 36000) % 10;

    juce::String text;
    if (hoursTens > 0)
        text << digit (hoursTens) << digit (hoursUnits) << ":";
    else if (hoursUnits > 0)
        text << digit (hoursUnits) << ":";
    text << digit (minutesOfHour / 10) << digit (minutesOfHour) << ":" << digit (secondsOfMinute / 10) << digit (secondsOfMinute);
    return text;
}

void RecorderControllable::updateElapsedText()
{
    // Whole seconds elapsed, counted down from the recorded milliseconds (the recorder's
    // own seconds are rounded and would show "00:01" half a second in).
    const bool running = recorder.isRecording() || recorder.isStartPending();
    // 1500 ms floors to 1 second. Once the recorder is neither recording nor pending the last
    // value is kept, so the final time stays on display after a stop.
    const auto seconds = running ? static_cast<std::int64_t> (std::floor (recorder.getElapsedMilliseconds() / 1000.0))
                                 : sharedElapsedSeconds;
    if (seconds != sharedElapsedSeconds)
    {
        sharedElapsedSeconds = seconds;
        sharedElapsedText = formatElapsedText (seconds);
    }

    {
        const std::lock_guard<std::mutex> lock (elapsedTextLock);
        // The shared text may already have been brought up to date by another instance, so each
        // one compares it with its own copy to decide whether to post. A new instance starts with
        // an empty copy and so posts even "00:00".
        if (sharedElapsedText == elapsedText)
            return;
        elapsedText = sharedElapsedText;
    }
    // Posted after the lock is released, because the mutex is not recursive and a receiver reading
    // the text back on this thread would block.
    postState (recordElapsedTextControl, control::ControlValue::string (sharedElapsedText));
}

void RecorderControllable::setLit (bool on)
{
    // Stored before posting, so the getter already agrees with the posted value. Nothing here
    // filters out an unchanged value.
    lit = on;
    postState (recordLitStateControl, control::ControlValue::logic (on));
}

void RecorderControllable::postState (int number, const control::ControlValue& value)
{
    if (auto* centre = control::ControlCenter::getInstanceWithoutCreating())
        centre->postControlState (control::ControlState (control::ControlAddress (control::ControlFamily (familyByte),
                                                                                  control::ControlInstance (instanceByte),
                                                                                  control::ControlSubIndex (0),
                                                                                  control::ControlNumber (static_cast<std::uint16_t> (number))),
                                                         value));
}

//==============================================================================
void RecorderControllable::recorderStateChanged (const vorx::RecorderState& state)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const bool nowRecording = isRecording();
    // exchange stores the new value and returns the old one, so repeated notifications with the
    // same state post nothing.
    if (recording.exchange (nowRecording) != nowRecording)
        postState (recordControl, control::ControlValue::logic (nowRecording));

    const auto nowState = getRecordState();
    if (recordState.exchange (nowState) != nowState)
        postState (recordStateControl, control::ControlValue::integer (nowState));

    if (state.recording)
    {
        // A light started by a start request keeps its faster period.
        if (! isTimerRunning())
            startTimer (recordingTimerMs);
    }
    else if (! state.pending)
    {
        // Reached only when neither recording nor pending; a pending state leaves timer and light
        // alone so the blinking goes on.
        stopTimer();
        setLit (false);
    }

    updateElapsedText();
}

void RecorderControllable::timerCallback()
{
    if (recorder.isRecording())
    {
        if (! lit.load())
            setLit (true);
        updateElapsedText();
    }
    else if (recorder.isStartPending())
    {
        // At the 500 ms period the light is on for one tick and off for the next, one full blink
        // per second. When recording begins, the branch above turns it on and holds it.
        setLit (! lit.load());
    }
    else if (lit.load())
    {
        setLit (false);
    }
}

void RecorderControllable::recordingFinished (const vorx::FinishedRecording& finished)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! finished.paths.isEmpty() || ! finished.problems.isEmpty())
    {
        // Several problems become one text, such as "a; b". A clean take has paths but no
        // problems, so the empty text clears the previous warning; a result with neither leaves it
        // standing.
        const auto text = finished.problems.joinIntoString ("; ");
        bool changed = false;
        {
            const std::lock_guard<std::mutex> lock (elapsedTextLock);
            changed = problemText != text;
            problemText = text;
        }
        if (changed)
            postState (recordProblemControl, control::ControlValue::string (text));
    }

    if (session.getFeatures().videoEdition)
        if (auto* video = session.getSessionVideo(); video != nullptr && video->handlesRecordings())
            return;

    // Read once, so every stem of the take gets the same duration and the same problem list.
    const auto durationMs = recorder.getElapsedMilliseconds();
    for (const auto& path : finished.paths)
        if (path.isNotEmpty())
            session.addRecordingRow (path, durationMs, false, finished.problems);
}

void RecorderControllable::settingChanged (settings::SettingsManager* manager, int key)
{
    // Runs both for later changes and for the replay started in the constructor. Keys other than
    // the two below are ignored.
    JUCE_ASSERT_MESSAGE_THREAD
    if (manager == nullptr)
        return;

    if (key == engine_settings::recordBasePath)
    {
        // The folder comes from the settings file: only an absolute path is a folder (a
        // relative or empty text would put the stems beside the program).
        const auto path = manager->getValue (key).getString().trim();
        // A path that fails this test leaves the recorder's current folder unchanged.
        if (juce::File::isAbsolutePath (path))
            recorder.setOutputFolder (juce::File (path).getFullPathName());
    }
    else if (key == engine_settings::recordAudioFormat)
    {
        recorder.setAudioFormat (manager->getValue (key).getInt());
    }
}
} // namespace quelbrane_engine
