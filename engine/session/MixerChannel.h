#pragma once

#include "control/controlled/Controlled.h"
#include "engine/pads/PadChannel.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace quelbrane_engine
{
class GroupAudioProcessor;
class Pad;
class PadSession;

/** One column of the loop grid as the performer mixes it: it owns the column's N loop
    pads (10, or 8 in the video edition; pad index = row), answers under control family 2
    ("Column", instance column + 1) and lists the drum pads the drumming grid routes
    through the column, without owning them.

    Its group processors are the session processor's column processor (pad i of the
    channel plays the column processor's pad processor i) and, with the drumming grid, the
    column's drum group processor after it.

    Owned by the session, which makes one per grid column, binds it to its column
    processor at once and deletes it before the drumming grid (which owns the drum pads
    listed here) and before the session processor (which owns the group processors).

    Threads: construction, binding, drum pad listing, the settings relays and destruction
    on the message thread (relays, listings and stopPads also on controller threads). The
    loop pads never change after construction: getPad of a loop pad reads them without a
    lock from any thread, the audio thread included. The drum pad list is guarded by
    padLock, which the audio thread never takes (getPad of a drum pad index, the relays and
    stopPads take it). */
class MixerChannel : public control::Controlled, public PadChannel
{
public:
    /** Loop pads per column at most. */
    static constexpr int maxLoopPads = 10;

    /** Sets its identity, registers with the control centre and, through the session, with
        the device mapper, then makes the column's loop pads, each with its controls
        registered. The session outlives the channel. Message thread. */
    MixerChannel (PadSession& session, int column);
    /** Leaves the control centre first, then deletes its loop pads; the drum pads it lists
        stay with the drumming grid. */
    ~MixerChannel() override;

    /** Binds loop pad i to the processor's pad processor i (none when the processor has
        fewer) and keeps the processor as the channel's first group processor. */
    void addGroupProcessor (GroupAudioProcessor& processor);

    // PadChannel (the drumming grid)
    void addPad (Pad& pad) override;
    void removePad (Pad& pad) override;
    void addDrumGroupProcessor (GroupAudioProcessor& processor) override;
    void publishAllStates() override;

    /** The loop pads (index = row) followed by the listed drum pads; null past the end. */
    Pad* getPad (int index);
    int getPadCount();
    int getColumn() const noexcept { return column; }
    /** The group processors in the order they were added; null past the end. */
    GroupAudioProcessor* getGroupProcessor (int index) const noexcept;
    int getGroupProcessorCount() const noexcept { return static_cast<int> (groupProcessors.size()); }

    /** Every pad that plays stops at the session's quantise boundary (at once without a
        quantise); pads that do not play are left alone. */
    void stopPads();

    // Settings relays: the session hands each engine setting to every channel.
    /** Every pad shows its play state (on) or not (Pad::setStateDisplay, not forced). */
    void setPadsStateDisplay (bool on);
    /** Every loop pad takes it as its retrigger flag ("One Shot Retrigger Mode"). */
    void setPadsOneShotRetrigger (bool on);
    /** Every pad takes it as its velocity sensitivity ("MIDI Velocity Enabled"). */
    void setPadsVelocitySensitive (bool on);
    /** Every pad takes it as its focus-on-press flag ("Focus Pad On Play"). */
    void setPadsFocusOnPress (bool on);

private:
    void createPads();
    /** Runs f on every loop pad, then (under padLock) on every listed drum pad. */
    template <typename Function>
    void forEachPad (Function&& f);

    PadSession& session;
    const int column;
    const int loopPadCount;

    // Filled by createPads in the constructor and never changed until the destructor, so
    // any thread reads them without a lock.
    std::array<std::unique_ptr<Pad>, maxLoopPads> loopPads;

    // Drum pads listed by the drumming grid (not owned), changed on the message or a
    // controller thread; padLock orders those changes with the readers, none of which is
    // the audio thread.
    std::mutex padLock;
    std::vector<Pad*> drumPads;

    // Set while the session builds (before the control centre can reach the channel) and
    // only read afterwards.
    std::vector<GroupAudioProcessor*> groupProcessors;

    JUCE_DECLARE_NON_COPYABLE (MixerChannel)
};
} // namespace quelbrane_engine
