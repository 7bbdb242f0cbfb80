#pragma once

namespace quelbrane_engine
{
/** What the pad sequencer uses of the session and the drum pads: the session and its pad
    implement it; tests give a recording double. It outlives the sequencers that use it.

    The operations marked "audio thread" are called from the sequencer's block operation and
    must neither block nor allocate. */
class SequencerServices
{
public:
    /** Play mode of a drum pad whose releases matter (held notes). */
    static constexpr int gatePlayMode = 2;

    virtual ~SequencerServices() = default;

    /** The drum quantize of the loaded pack in beats, 0.125 without a pack. Audio thread. */
    virtual double getDrumQuantize() = 0;

    /** Whether recordings take their length from a pad (pass counting goes on at a loop
        boundary) rather than stopping there. Audio and message thread. */
    virtual bool isRecordLengthFromPad() = 0;

    /** The play mode of the drum pad with that index; anything but gatePlayMode when there is
        no such pad. Audio thread. */
    virtual int getDrumPadPlayMode (int padIndex) = 0;

    /** Presses or releases the drum pad with that index by its play mode (a release only in
        GATE mode); nothing when there is no such pad. Audio thread (playback) and message
        thread (stopping playback). */
    virtual void replayDrumPad (bool pressed, int padIndex) = 0;

    /** An overdub recording starts: the session starts its beat clock if needed, sets its
        play state off and refreshes at its next block. Message thread. */
    virtual void overdubRecordingStarted() = 0;
};
} // namespace quelbrane_engine
