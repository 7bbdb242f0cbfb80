#pragma once

#include "control/controlled/Controlled.h"
#include "engine/pads/Pad.h"
#include "engine/pads/PadLaunchBatch.h"
#include "engine/pads/SessionPadLine.h"

#include <array>
#include <vector>

namespace quelbrane_engine
{
class PadSession;

/** The controllable of one row of the loop grid (family 4, instance row + 1, "Line"): its
    one control "LineState" reads whether the row plays and, when set, starts or stops the
    whole row as if each pad had been pressed and released. It keeps no play state of its
    own: the state is computed from the pads each time it is asked for.

    The session owns one line per grid row through its parts factory, which hands it the
    row's pads in column order; the pads outlive the line. It listens to none of them.

    Threads: setLineState on the thread that performs the control (message thread, MIDI
    input, remote server); it presses the pads through their own "State", whose launch word
    keeps concurrent presses apart. What the presses ask of the processors and of the
    session's pad-state table is gathered into one of the line's launch batches and handed
    to the audio thread as one command (lock-free, nothing allocated there), which carries
    it out at the start of one block: the row is never split by a block, and a quantised
    row arms every pad from the same clock position. isLineOn reads the pads' atomics only
    (any thread). The pad list is complete before the line is registered and never changes
    after, so control threads read it without a lock. The line outlives the blocks (the
    session stops its audio before deleting its parts), so a batch on its way stays
    valid. */
class PadLine : public control::Controlled, public Pad::Listener, public SessionPadLine
{
public:
    static constexpr int lineFamily = 4;
    static constexpr int lineStateControl = 2;

    /** Takes the row's pads (one per column in column order; nulls are left out), then
        registers "LineState" under family 4, instance row + 1, with the control centre and
        the session's device mapper, last. row is 0-based. Message thread. */
    PadLine (PadSession& session, int row, const std::vector<Pad*>& rowPads);
    ~PadLine() override;

    const std::vector<Pad*>& getPads() const noexcept { return pads; }
    int getRow() const noexcept { return row; }

    /** The first C pads (C = the loaded pack's column count), GATE pads skipped: false when
        one is neither playing nor about to start, or plays with an action pending; true
        otherwise, also when C is 0. */
    bool isLineOn() const override;
    /** The row launch; answers isLineOn as it was before (false when the session refuses to
        play; true for a release, which does nothing). */
    bool setLineState (bool on) override;

    control::Controlled& getControlled() override { return *this; }

    /** Whether the row launch counts the pad as on: about to start, or playing with nothing
        pending. */
    static bool countsAsOn (const Pad& pad) noexcept;

private:
    void setLineStateControl (bool on) { setLineState (on); }
    int countedColumns() const;
    /** A batch free for a launch; null when every one is still on its way to the audio
        thread (launches faster than blocks), and the presses then reach the processors at
        once, as single presses do. */
    PadLaunchBatch* claimLaunchBatch() noexcept;

    PadSession& session;
    const int row;
    // Filled by the constructor before registration, then only read (any thread).
    const std::vector<Pad*> pads;
    // Claimed by a launching thread, handed to the audio thread, given back by it.
    std::array<PadLaunchBatch, 3> launchBatches;

    JUCE_DECLARE_NON_COPYABLE (PadLine)
};
} // namespace quelbrane_engine
