#pragma once

#include "engine/pads/SessionFeatures.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace control
{
class Controlled;
}

namespace quelbrane_engine
{
class BeatClock;
class GraphSessionServices;
class Pad;
class PadEventRelay;
class SequencerServices;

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
    /** The loaded pack's column count; 0 without a pack. */
    virtual int getLoadedColumnCount() { return 0; }
    /** The engine setting "ADSR edit snap" (an index, 0..4), the nudge step of a pad's
        envelope; this body answers the setting's default. */
    virtual int getAdsrEditSnap() { return 1; }
};
} // namespace quelbrane_engine
