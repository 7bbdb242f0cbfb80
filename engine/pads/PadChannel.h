#pragma once

namespace quelbrane_engine
{
class GroupAudioProcessor;
class Pad;

/** A column of the loop grid as the drumming grid sees it: the mixer channel that drum
    pads are routed through. The session's mixer channels implement it; the drumming grid
    holds the first N of them (not owned) and never includes the session.

    Message thread, except where an implementation says otherwise. */
class PadChannel
{
public:
    virtual ~PadChannel() = default;

    /** Lists a drum pad with the column's pads; a pad already listed stays where it is.
        The channel never owns it: the drumming grid does. */
    virtual void addPad (Pad& pad) = 0;
    /** Takes the first listing of the pad off; nothing when it is not listed. */
    virtual void removePad (Pad& pad) = 0;
    /** The column's drum group processor (not owned), kept after the column's own group
        processor; the channel neither listens to it nor binds pads to it. */
    virtual void addDrumGroupProcessor (GroupAudioProcessor& processor) = 0;
    /** Posts the current state of each of the channel's outputs. */
    virtual void publishAllStates() = 0;
};
} // namespace quelbrane_engine
