#pragma once

#include "audio_engine/clocks/BeatClock.h"
#include "control/controlled/Controlled.h"
#include "engine/graph/tap/TempoTapper.h"
#include "engine/session/SessionBeatController.h"
#include "foundation/core/TimerSource.h"
#include "framework/settings/SettingsManager.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace quelbrane_engine
{
class BeatClock;
class Session;
class SessionBeatDevice;

/** The controllable of the session's beat clock: control family 28 ("BeatClock",
    instance device index + 1). It publishes the tempo, the running state, the bar progress
    and the beat number, takes the tempo commands (set, nudge by 0.1, tap), start/stop and
    the clock reset, and makes the pads of every column blink on the beat, keeping the
    blink going at the last tempo after the clock stops.

    Made by the session's parts factory on beat device 0 of the session processor (the
    factory calls setBeatDevice right after construction) and owned by the session, which
    deletes it after the mixer channels and before the session processor that owns the
    clock.

    Threads:
    - Construction, setBeatDevice, listeners, the clock's notifications (beat, tempo and
      running state: the beat device delivers them on the message thread), the settings
      callbacks, the blink timer and destruction on the message thread; beatLengthMs,
      beatElapsedMs and blinkOn are that thread's only.
    - Control setters run on the thread that performs the action (message, MIDI input,
      remote-control threads). A clock operation off the audio thread takes the session
      processor's callback lock, as the clock asks (so it never overlaps a block); on the
      audio thread, which holds that lock for the block, it runs directly.
    - lastBeat, progressSpan, hostSync and audioInputBpm are atomics: control getters read
      them on any thread, the audio thread reads audioInputBpm. */
class BeatDeviceController : public control::Controlled,
                             public clocks::BeatClockListener,
                             public settings::SettingsListener,
                             public SessionBeatController,
                             private core::PumpedTimer
{
public:
    /** Hears the clock's progress, on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Progress within the current beat and within the current 16 beats, 0..1. */
        virtual void progressChanged (BeatDeviceController& controller, double beatProgress, double sixteenBeatProgress);
    };

    /** The controller's control numbers (family 28, instance device index + 1). */
    enum BeatClockControl : int
    {
        startStopControl = 1,
        toggleStartStopControl = 2,
        resetClockControl = 3,
        progressControl = 4,
        bpmControl = 5,
        incBpmControl = 6,
        decBpmControl = 7,
        beatControl = 8,
        tapTempoControl = 9,
        audioInputBpmControl = 10
    };

    static constexpr double minimumBpm = 20.0;
    static constexpr double maximumBpm = 999.0;
    static constexpr double bpmStep = 0.1;
    /** How long the pads stay lit for one blink. */
    static constexpr int blinkOnMs = 100;
    /** Quantise indexes of the spans "Progress" measures: 4 beats (default) and 16 beats. */
    static constexpr int fourBeatSpan = 6;
    static constexpr int sixteenBeatSpan = 8;
    /** Quantise index of one beat (the beat progress of the listeners). */
    static constexpr int oneBeatSpan = 4;

    /** Sets its identity, registers its controls (control 10 only outside the plug-in
        build), registers with the control centre and, through the session, with the
        device mapper; then listens to the session's settings, which replay every stored
        value. The tap-tempo object and the blink timer take their time from the timer
        source current now. The session outlives the controller. Message thread. */
    BeatDeviceController (Session& session, int deviceIndex);
    /** Leaves the settings' and the clock's listeners, stops the timer. Message thread. */
    ~BeatDeviceController() override;

    /** Binds the device and its clock and listens to the clock. Message thread, once. */
    void setBeatDevice (SessionBeatDevice& device);
    /** Null until bound. */
    BeatClock* getClock() const noexcept { return clock; }
    int getDeviceIndex() const noexcept { return deviceIndex; }

    /** Adds once; null is ignored. Called from the last added to the first. Message thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    //==============================================================================
    // SessionBeatController

    control::Controlled& getControlled() override { return *this; }
    /** Starts a stopped clock from its position, or stops a running one. */
    void runClock (bool run) override;
    /** Puts the clock back to beat 0 and posts "Progress". */
    void resetClock() override;
    /** Sets the clock's tempo as given (no limit, no host-sync test: the session's tempo
        parameter and the tempo analysis use it) and posts "BPM". Any thread. */
    void setTempo (double bpm) override;
    /** Posts "Progress" and tells the listeners the beat and 16-beat progress. Message
        thread, from the beat device's timer through the session. */
    void updateProgress() override;
    bool isAudioInputBpm() const override { return audioInputBpm.load(); }
    /** "AudioInputBPM" (10): nothing in the plug-in build or when unchanged; otherwise
        stores and posts it. */
    void setAudioInputBpm (bool on) override;

    //==============================================================================
    // The controls. Setters: any control thread; getters: any thread.

    /** "StartStop" (1): the session's preview bypass follows (parameter 7: 1 when stopping,
        0 when starting); posts on. */
    void setStartStop (bool on);
    /** The clock runs and the preview does not bypass it. */
    bool getStartStop() const;
    /** "ToggleStartStop" (2). */
    void toggleStartStop();
    /** "ResetClock" (3): resets the clock only while no outside position drives it. */
    void resetClockIfFree();
    /** "Progress" (4): 0..1 within the current 4 or 16 beats (progressSpan). */
    double getProgress() const;
    /** "BPM" (5): limited to 20..999; ignored while the tempo follows the plug-in host. */
    void setBpm (double bpm);
    double getBpm() const;
    /** "IncBPM", "DecBPM" (6, 7): the tempo analysis goes off first, then the tempo moves
        by 0.1 within 20..999. */
    void incrementBpm();
    void decrementBpm();
    /** "Beat" (8): the last beat seen within the clock's 64-beat period (0..63). */
    std::int32_t getBeat() const { return lastBeat.load(); }
    /** "TapTempo" (9): when the taps give a tempo, the tempo analysis goes off and the tempo
        is set through setBpm. */
    void tapTempo();

    int getProgressSpan() const noexcept { return progressSpan.load(); }
    /** What the blink last gave the pads' state display (lit or not), and the wait of its
        timer (0 while it stands). Message thread. */
    bool isBlinkLit() const noexcept { return blinkLit; }
    int getBlinkIntervalMs() const { return getTimerInterval(); }
    bool isHostSync() const noexcept { return hostSync.load(); }

    /** The blink timer's interval for a wait of ms: at least 1 ms, whatever the tempo. */
    static int blinkIntervalMs (double ms) noexcept;

    //==============================================================================
    // clocks::BeatClockListener (message thread)
    void beatClockChanged (clocks::BeatClock& changedClock, int value) override;
    void beatClockTempoChanged (clocks::BeatClock& changedClock, int value) override;
    void beatClockRunningChanged (clocks::BeatClock& changedClock) override;

    // settings::SettingsListener (message thread)
    void settingChanged (settings::SettingsManager* manager, int key) override;

private:
    void registerControls();
    void postState (int number, const control::ControlValue& value);
    /** Runs a clock operation under the session processor's callback lock, or directly on
        the audio thread (which holds it for the block). */
    template <typename Operation>
    void withClock (Operation&& operation);
    void nudgeBpm (double step);
    void showBlink (bool lit);
    /** beatLengthMs from a tempo; none (-1) for a tempo of 0. Message thread. */
    void noteTempo (double tempo);

    /** The blink (message thread). */
    void timerCallback() override;

    Session& session;
    const int deviceIndex;
    SessionBeatDevice* beatDevice = nullptr;
    BeatClock* clock = nullptr;

    std::atomic<std::int32_t> lastBeat { 0 };
    std::atomic<int> progressSpan { fourBeatSpan };
    std::atomic<bool> hostSync { false };
    std::atomic<bool> audioInputBpm { false };

    // Message thread only.
    double beatLengthMs = -1.0;
    double beatElapsedMs = 0.0;
    bool blinkOn = false;
    bool blinkLit = false;
    std::vector<Listener*> listeners;

    TempoTapper tempoTapper;

    JUCE_DECLARE_NON_COPYABLE (BeatDeviceController)
};
} // namespace quelbrane_engine
