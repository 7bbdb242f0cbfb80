#pragma once

namespace control
{
class Controlled;
}

namespace quelbrane_engine
{
class Pad;

/** What the session asks of a focused pad (family 5: instance 1 follows the loop grid,
    instance 2 the drumming grid): where its target pad is, whether the target records,
    moving the focus, handing drum hits to the target's pattern recording, and clearing the
    target before the pads go. The focused pad implements it; the session owns it through
    its parts factory.

    Columns and rows are 1-based, as the focused pad's own controls count them.

    Threads: message thread, except the queries marked otherwise, which the audio thread
    and control threads call (lock-free, allocation-free). */
class SessionFocusedPad
{
public:
    virtual ~SessionFocusedPad() = default;

    /** The focused pad as a controllable (added to the device mapper and the centre). */
    virtual control::Controlled& getControlled() = 0;

    /** 1 loop, 2 drum: the kind of pad it follows. */
    virtual bool isDrum() const = 0;

    /** Whether its target is the pad at (column1, row1). Any thread. */
    virtual bool isTargetAt (int column1, int row1) const = 0;
    /** Whether the target records ("Record" or "RecordDrumPads" on). Any thread. */
    virtual bool isTargetRecording() const = 0;
    /** Whether the target waits for the beat to start recording ("RecordWait"). Any thread. */
    virtual bool isTargetWaitingToRecord() const = 0;
    /** Whether the target plays or is about to start. Audio thread. */
    virtual bool isTargetActive() const = 0;

    /** Moves the focus after the focus delay, or at once. Any control thread. */
    virtual void focusDelayed (int column1, int row1) = 0;
    virtual void focusNow (int column1, int row1) = 0;

    /** A drum press or release (drum pad index row + drum column x rows) for the target's
        pattern recording. Audio and control threads. */
    virtual void recordDrumHit (int index, bool pressed) = 0;

    /** Posts its "Overdub" state with the session's record-length-from-pad value. */
    virtual void postOverdub (bool on) = 0;
    /** Reads the target's track rows again. */
    virtual void refreshTargetTracks() = 0;
    /** Forgets the target (before the pads are deleted). */
    virtual void clearTarget() = 0;

    /** While suspended (a pad line launching its row, a take being recorded) focus
        changes are dropped. Any thread. */
    virtual void setFocusSuspended (bool on) { static_cast<void> (on); }
    virtual bool isFocusSuspended() const { return false; }
    /** The pad it follows; null when none. Message thread. */
    virtual Pad* getTarget() const { return nullptr; }
    /** Back to the first envelope property when one of properties 2..5 is selected (the
        target's edit-loop mode leaves no room for them). Message thread. */
    virtual void resetAdsrSelection() {}
};
} // namespace quelbrane_engine
