#pragma once

#include "audio_engine/recorder/Recorder.h"
#include "control/controlled/Controlled.h"
#include "foundation/core/TimerSource.h"
#include "framework/settings/SettingsManager.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace quelbrane_engine
{
class DeviceMapper;
class Session;

/** The session's stem recorder on the control bus: control family 30 ("Recorder",
    instance 1). "Record" (1) starts and stops the recording of the session's master
    output; "RecordState" (2: 0 idle, 1 recording, 2 waiting for its start beat),
    "RecordLitState" (3, the record light: on while recording, blinking while waiting) and
    "RecordElapsedTimePrecisionUpToSeconds" (4, hidden: the elapsed time as "mm:ss",
    "h:mm:ss" or "hh:mm:ss") tell what the recorder does; "RecordProblem" (5) says what went
    wrong with the last finished recording (lost audio, a full disk, a failing stem), empty
    after a clean take, so the skin can warn that a take is incomplete. It hears the
    recorder, hands each finished stem file to the session for the sample database (with
    the recording's problems), and passes the recording folder and audio format settings to
    the recorder.

    Made by the session's parts factory with the session's device mapper and owned by the
    session, which unregisters it from the control centre before deleting it. The recorder
    (the process-wide one in the program) and the settings outlive it.

    Threads:
    - Construction, destruction, the recorder's notifications, the light timer and the
      settings callbacks run on the message thread; the elapsed text being built and the
      seconds it was built from are that thread's only.
    - setRecord runs on the thread that performs the action; starting and stopping the
      recorder belong to the message thread, so from any other thread the request is
      posted there.
    - The control getters run on any thread: the flags are atomics, the last posted text
      is read under a small lock. */
class RecorderControllable : public control::Controlled,
                             public vorx::RecorderListener,
                             public settings::SettingsListener,
                             private core::PumpedTimer
{
public:
    /** The control numbers of family 30, instance 1. */
    enum RecorderControl : int
    {
        recordControl = 1,
        recordStateControl = 2,
        recordLitStateControl = 3,
        recordElapsedTextControl = 4,
        recordProblemControl = 5
    };

    /** "RecordState" values. */
    enum RecordState : int
    {
        idleState = 0,
        recordingState = 1,
        armedState = 2
    };

    static constexpr int familyByte = 30;
    static constexpr int instanceByte = 1;
    /** The light timer's period after a start request, and while recording. */
    static constexpr int startRequestTimerMs = 500;
    static constexpr int recordingTimerMs = 1000;

    /** Registers the five controls with the centre and the device mapper, hears the
        recorder (which tells its state at once), lets the video edition's video object hear
        it too, sets the recorder's outputs to the master pair, then listens to the settings
        (which replay the stored folder and format). Message thread. */
    RecorderControllable (DeviceMapper& mapper, Session& session, vorx::Recorder& recorder, settings::SettingsManager* settings);
    /** Leaves the settings, stops the light timer and leaves the recorder. Message thread. */
    ~RecorderControllable() override;

    //==============================================================================
    // The controls

    /** "Record": true while the recorder neither records nor waits asks the session to
        start and starts the light timer at 500 ms; anything else (false, or true while
        waiting for the start beat) asks the session to stop. Posts nothing: the recorder's
        state notification does. Any thread (carried out on the message thread). */
    void setRecord (bool on);
    bool isRecording() const;
    std::int32_t getRecordState() const;
    bool isLit() const noexcept { return lit.load(); }
    /** The elapsed text last posted; empty before the first. */
    juce::String getElapsedText() const;
    /** What went wrong with the last finished recording; empty after a clean take. */
    juce::String getProblemText() const;

    /** Stops a running recording, or one waiting for its start beat ("Record" false). The
        session calls it when it goes. Message thread. */
    void stopIfRecording();

    /** Takes the session's video object off the recorder's listeners; the session calls it
        before the video object goes (this controllable outlives it). Message thread. */
    void detachVideo();

    /** The elapsed-time text of a number of seconds: "mm:ss", with "h:" from one hour and
        "hh:" from ten hours on; the hours wrap at 100. */
    static juce::String formatElapsedText (std::int64_t seconds);

    bool isLightTimerRunning() const { return isTimerRunning(); }
    int getLightTimerInterval() const { return getTimerInterval(); }

    //==============================================================================
    // vorx::RecorderListener (message thread)

    void recorderStateChanged (const vorx::RecorderState& state) override;
    /** Each stem of the finished recording becomes a recording row through the session,
        with the recorder's duration and the recording's problems; in the video edition no
        row when the video object keeps the recordings itself. The problems (or their
        absence) become "RecordProblem" unless nothing was recorded at all. */
    void recordingFinished (const vorx::FinishedRecording& finished) override;
    /** With this controllable present a start-on-beat recording waits for its beat. */
    bool wantsStartOnBeat() override { return true; }

    // settings::SettingsListener (message thread)
    void settingChanged (settings::SettingsManager* manager, int key) override;

private:
    void registerControls (DeviceMapper& mapper);
    void carryOutRecord (bool on);
    void updateElapsedText();
    void setLit (bool on);
    void postState (int number, const control::ControlValue& value);
    void timerCallback() override;

    Session& session;
    vorx::Recorder& recorder;
    settings::SettingsManager* const settingsManager;
    vorx::RecorderListener* videoListener = nullptr;
    // Requests posted to the message thread hold it and find null once this object has gone
    // (written and read on the message thread only).
    const std::shared_ptr<RecorderControllable*> liveSelf = std::make_shared<RecorderControllable*> (this);

    // Written on the message thread, read by the control getters on any thread.
    std::atomic<bool> recording { false };
    std::atomic<std::int32_t> recordState { idleState };
    std::atomic<bool> lit { false };
    mutable std::mutex elapsedTextLock;
    juce::String elapsedText;
    juce::String problemText; // under elapsedTextLock

    // Shared by every instance of the process; message thread only.
    inline static juce::String sharedElapsedText { "00:00" };
    inline static std::int64_t sharedElapsedSeconds = 0;

    JUCE_DECLARE_NON_COPYABLE (RecorderControllable)
};
} // namespace quelbrane_engine
