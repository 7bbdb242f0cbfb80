#pragma once

#include "engine/pads/SessionFeatures.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace control
{
class Controlled;
}

namespace quelbrane_engine
{
class BeatClock;
class GraphSessionServices;
class Pad;
class PadAudioProcessor;
class PadEventRelay;
class PadLaunchCommand;
class SequencerServices;
class SessionListener;

/** The session as pads see it: what a pad (and the pad-family objects beside it) asks of
    the session that owns it. The session implements it; pads are given it at construction
    and it outlives them. Pad tests give a double.

    Each operation names the threads it may be called on. Those marked "any thread" are
    reached from control threads (message, MIDI input, remote) and from the audio thread
    (a quantised launch firing inside the block, the sequencer replaying drum pads), so
    they neither block, nor allocate, nor post text. */
class PadSession
{
public:
    virtual ~PadSession() = default;

    /** The build variants. Any thread. */
    virtual const SessionFeatures& getFeatures() const = 0;

    /** Hands an engine object to the device mapper under its family and instance byte.
        Message thread, while the session is built. */
    virtual void addControlled (control::Controlled& controlled, int family, int instance) = 0;

    /** The relay that runs the pads' deferred notifications on the message thread.
        Message thread. */
    virtual PadEventRelay& getPadEventRelay() = 0;

    /** The session's beat clock; null while it has none. Any thread. */
    virtual BeatClock* getBeatClock() = 0;
    /** The plug-in build follows its host's transport. Any thread. */
    virtual bool isHostClockSynced() = 0;
    virtual SequencerServices& getSequencerServices() = 0;
    /** What the pads' processors use of the session (media sources, the callback lock). */
    virtual GraphSessionServices& getGraphServices() = 0;

    // Any thread, the audio thread included: lock-free and allocation-free.

    /** False while the focused loop pad's target records or waits to record, or while the
        autopilot runs. */
    virtual bool canPlay() = 0;
    /** The exclusive-play and choke rule for a pad that starts. */
    virtual void applyExclusivePlay (int column, int row, int quantizeIndex, int chokeGroup) = 0;
    /** The same rule when the pad's start has been taken by its processor (audio thread):
        the other pads of its group that still play stop at once (Pad::stopExcluded). */
    virtual void enforceExclusivePlay (int column, int row, int chokeGroup) = 0;
    /** Launches the other drum pads of the link group. */
    virtual void launchLinkGroup (Pad& pad, int linkGroup, int quantizeIndex) = 0;
    /** A drum pad's press for the focused loop pad's pattern recording. */
    virtual void recordDrumHit (int column, int row, bool pressed) = 0;
    /** Whether focused pad `index` (0 loop, 1 drum) targets the pad at (column, row): the
        pad's own column (drum pads after the loop columns) and row, 0-based. */
    virtual bool isPadFocused (int index, int column, int row) = 0;
    virtual bool isFocusedPadRecording() = 0;
    virtual bool isAutopilotRunning() = 0;
    virtual int getDrummingRecordMode() = 0;
    /** The pack's quantize in beats (0 none). */
    virtual double getQuantize() = 0;
    /** The pack's drum quantize in beats. */
    virtual double getDrumQuantize() = 0;
    virtual double getPackBpm() = 0;
    /** The pad's state in the session processor's per-pad table. */
    virtual void setPadPlayState (int column, int row, bool play, bool clockStopped) = 0;
    /** The clock start rules of a pad that starts playing directly. */
    virtual void startClockOnPlay() = 0;
    /** The colour id of a mixer channel (-1 none) and the channel a pad sounds on. */
    virtual int getColumnColorId (int channel) = 0;
    virtual int getMixerChannelOfPad (const Pad& pad) = 0;
    virtual bool isRecordLengthFromPad() = 0;

    // Message thread.

    /** The delayed focus of the focused pads; 1-based column and row. */
    virtual void focusPad (int column1, int row1) = 0;
    /** The immediate focus; 1-based column and row. */
    virtual void focusPadNow (int column1, int row1) = 0;
    /** While the clock is stopped and no loop pad plays or waits to start: back to beat 0. */
    virtual void rewindClockWhenIdle() = 0;
    /** A pad's media was installed; 1-based grid column and row. */
    virtual void notifyPadChanged (Pad& pad, int column1, int row1) = 0;
    virtual void addMissingFile (const juce::String& path) = 0;
    virtual void stopPadRecorder() = 0;
    /** The samplePads grid of the loaded pack for loop pads (kind 0) or drum pads (1); -1 none. */
    virtual std::int64_t getGridId (int kind) = 0;

    // Message thread; the bodies here answer for a session without a grid of pads.

    /** The pad at 0-based (column, row), drum pads after the loop columns; null when none. */
    virtual Pad* findPad (int column, int row)
    {
        juce::ignoreUnused (column, row);
        return nullptr;
    }
    /** A pad's placement moved to another place of its grid; 0-based, drum columns + 10. */
    virtual void padMoved (int sourceColumn, int sourceRow, int targetColumn, int targetRow)
    {
        juce::ignoreUnused (sourceColumn, sourceRow, targetColumn, targetRow);
    }
    /** A pad's media turned out unreadable once its load ran (load error `errorCode`, see
        vorx::getLoadErrorText); 1-based grid column and row. The pad has let it go. */
    virtual void mediaLoadFailed (int column1, int row1, const juce::String& path, int errorCode)
    {
        juce::ignoreUnused (column1, row1, path, errorCode);
    }
    /** The loaded pack's column count; 0 without a pack. */
    virtual int getLoadedColumnCount() { return 0; }
    /** The engine setting "ADSR edit snap" (an index, 0..4), the nudge step of a pad's
        envelope; this body answers the setting's default. */
    virtual int getAdsrEditSnap() { return 1; }

    // The rows, solo, recording, focus and preview services of the pad family (focused,
    // preview pads and pad lines). Each body answers as a session without that part would.

    // Any thread, lock-free and allocation-free.

    /** The loaded pack's row count; 0 without a pack. */
    virtual int getLoadedRowCount() { return 0; }
    /** Whether the performer holds the row-launch gesture (Shift, Ctrl or Alt with a mouse
        button down): a loop pad's press then launches its whole row. */
    virtual bool isRowGestureHeld() { return false; }
    /** Whether the mixer channel `column` (0-based) is the soloed one. */
    virtual bool isSoloColumn (int column)
    {
        juce::ignoreUnused (column);
        return false;
    }
    /** The record length in beats (the "recLengthInBeats" setting). */
    virtual int getRecordLength() { return 16; }
    /** Whether the preview starts at once (the preview bypasses the clock, or the clock stands). */
    virtual bool isPreviewImmediate() { return false; }

    // Control threads (message, MIDI input, remote).

    /** Launches (on) or stops every pad of row `row` (0-based) through its pad line; answers
        whether the row was on before. */
    virtual bool launchRow (int row, bool on)
    {
        juce::ignoreUnused (row, on);
        return false;
    }
    /** Hands a launch of several pads (a row launch's gathered requests) to the audio
        thread as one command, carried out at the start of its next block; false when no
        block is coming (nothing renders), and the caller carries it out itself. Never
        waits, allocates nothing. */
    virtual bool queuePadLaunch (PadLaunchCommand& command)
    {
        juce::ignoreUnused (command);
        return false;
    }
    /** Solos mixer channel `column` (0-based), or lifts its solo. */
    virtual void setSoloColumn (int column, bool on) { juce::ignoreUnused (column, on); }
    /** While held, a pad that starts asks for the clock start without starting it; the
        release starts the clock once when asked meanwhile. */
    virtual void holdClockStart (bool held) { juce::ignoreUnused (held); }
    /** Suspends or resumes the focus changes of focused pad `kind` (0 loop, 1 drum). */
    virtual void setFocusSuspended (int kind, bool suspended) { juce::ignoreUnused (kind, suspended); }

    // Message thread.

    /** Adds or removes a hearer of the session's pad and grid changes (not owned; added once). */
    virtual void addSessionListener (SessionListener& listener) { juce::ignoreUnused (listener); }
    virtual void removeSessionListener (SessionListener& listener) { juce::ignoreUnused (listener); }
    /** Routes drum pad `pad` to mixer channel `channel` from the next block on; answers the
        channel the pad is routed through (the grid may bound it to the loaded columns). */
    virtual int assignDrumPad (Pad& pad, int channel)
    {
        juce::ignoreUnused (pad);
        return channel;
    }
    /** The folder pad recordings are written to; none without a collection. */
    virtual juce::File getRecordingsFolder() { return {}; }
    /** The engine setting "Drum Pad Recording Mode" (0 pattern, 1 sample). */
    virtual int getDrumPadRecordingModeSetting() { return 0; }
    /** Writes the engine setting "recOverdub". */
    virtual void setOverdubSetting (bool on) { juce::ignoreUnused (on); }
    /** Stores the record length and writes its setting. */
    virtual void setRecordLength (int beats) { juce::ignoreUnused (beats); }
    virtual void setDrummingRecordMode (int mode) { juce::ignoreUnused (mode); }
    /** Focused pad `kind` (0 loop, 1 drum) selects its first envelope property again. */
    virtual void resetFocusedAdsrSelection (int kind) { juce::ignoreUnused (kind); }
    /** Arms the sample recorder for a pad's take of `beats` beats into destination: it starts
        on the next boundary of quantise index `quantizeIndex` (none: at once) and answers
        whether it was armed. marginMs is the early-press margin of the pad's quantised start. */
    virtual bool startPadRecorder (PadAudioProcessor& processor, std::unique_ptr<juce::OutputStream> destination, int beats,
                                   bool recordLengthFromPad, int quantizeIndex, double marginMs)
    {
        juce::ignoreUnused (processor, destination, beats, recordLengthFromPad, quantizeIndex, marginMs);
        return false;
    }
    virtual void setPadRecorderRunning (bool on) { juce::ignoreUnused (on); }
    /** The preview pad starts (playing) or stops; free play ignores the clock. Answers
        whether the session took it. */
    virtual bool setPreviewPlayState (bool playing, bool free)
    {
        juce::ignoreUnused (playing, free);
        return false;
    }
};
} // namespace quelbrane_engine
