#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quelbrane_engine
{
class GroupAudioProcessor;
class Pad;
class PadAudioProcessor;
class PadChannel;
class PadSession;
class SessionAudioProcessor;

/** The finger-drumming pads: a second grid of N x N pads (100, or 64 in the video edition)
    after the loop grid's columns, built only with the drumming switch. Drum pad n lies in
    drum column n / N, row n % N; as a pad it is built with column N + n / N, kind 1 and row
    n % N, so it answers under control family N + n / N + 6, instance row + 1. Each has a
    pad audio processor of its own, named "DrummingPad" + (n + 1), that plays without time
    stretch.

    Each drum pad is routed through one of the loop grid's mixer channels (-1: none until
    assigned): the channel lists it, and the channel's drum group processor (the column
    "Hand" + (channel + 1)) sounds its processor, so a hit passes that column's strip. The
    grid keeps the assignment, hands changes to the audio thread, gives empty pads their
    default channel after a pack load, and follows the audio graph's drum pad swaps.

    The grid owns every drum pad and every drum pad processor for its whole life, whatever
    channel a pad is routed through: mixer channels and drum group processors only list
    them, and the grid empties the drum group processors' lists (under the callback lock)
    before it deletes anything, so each pad and processor is deleted exactly once, here.

    It also keeps which pads lie inside the loaded pack's grid (the active area: drum column
    below the pack's column count and row below its row count); the drum columns skip the
    others.

    Owned by the session, built right after its mixer channels and deleted after them in
    the same teardown step (no timer callback runs in between), so it calls no channel after
    the channels go.
    Threads:
    - Construction, destruction, assignPad, assignDefaultChannels, prepareProcessors and
      releaseProcessors on the message thread; setActiveSize also on a controller thread.
    - applyQueuedChanges and swapPads on the audio thread inside the session's block (under
      its callback lock): fixed arrays only, no allocation, no blocking lock.
    - getPad, indexOf, getPadProcessor, getChannel, isProcessorActive on any thread (the
      lists never change after construction; the map and the area are atomics). */
class DrummingGrid
{
public:
    /** Pads per grid at most (10 x 10). */
    static constexpr int maxPads = 100;
    /** Changes queued between two blocks at most; more make the next block rebuild the
        whole routing from the channel map. */
    static constexpr int queueCapacity = 256;

    /** channels: the session's first N mixer channels (not owned; they outlive the grid).
        Hands drum group processor N + i of the session processor to channel i, makes the
        N x N processors and pads (each registered and bound to its processor, without a
        channel), then has channel 0 publish its states. */
    DrummingGrid (PadSession& session, const std::vector<PadChannel*>& channels, SessionAudioProcessor& processor);
    /** Empties the drum group processors' routed lists under the callback lock, then
        deletes the pads (each unregisters from the control centre, its processor and the
        session clock), then their processors. */
    ~DrummingGrid();

    /** P of the last grid built in this process (what parts without a grid at hand read);
        -1 before any. Any thread. */
    static int getProcessPadCount() noexcept { return processPadCount.load(); }

    /** N: rows, and drum columns. */
    int getRows() const noexcept { return rows; }
    /** P = N x N. */
    int getPadCount() const noexcept { return padCount; }

    /** Pad n; null when n is negative or not below P. */
    Pad* getPad (int index) const noexcept;
    /** The index of a drum pad of this grid, -1 for any other pad. */
    int indexOf (const Pad* pad) const noexcept;
    /** The processor of pad n; null outside 0..P-1. */
    PadAudioProcessor* getPadProcessor (int index) const noexcept;

    /** The mixer channel pad n is routed through: -1 for an index outside 0..P-1, for a pad
        outside the active area, and for a pad without a channel (every pad until channels
        are assigned). */
    int getChannel (int index) const noexcept;
    /** getChannel of a drum pad's index; 0 for a pad that is not a drum pad of this grid. */
    int getChannelOfPad (const Pad* pad) const noexcept;

    /** Routes a drum pad of this grid through mixer channel `channel` (bounded by the loaded
        pack's last column, then limited to 0..N-1); the channels' lists follow at once, the
        audio graph at the next block. The same channel again changes nothing; other pads are
        ignored. Answers the channel the pad is routed through (for a pad not of this grid,
        `channel` unchanged). Message thread. */
    int assignPad (Pad& pad, int channel);
    /** After a pack load: every empty pad inside the active area gets channel 0 (left half
        of the loaded columns, rounded half to even) or the loaded grid's last column, through
        its "MixerChannel" setter. Message thread. */
    void assignDefaultChannels();

    /** At each block's start: the queued changes reach the drum group processors. Audio
        thread, under the callback lock. */
    void applyQueuedChanges() noexcept;
    /** Pads a and b exchanged places in the audio graph: their channels are exchanged in the
        map and in the drum group processors at once; the mixer channels' lists follow on
        the message thread. Audio thread, under the callback lock. */
    void swapPads (int a, int b) noexcept;

    /** Prepares or releases every drum pad processor with the session processor. Message
        thread, while no block runs. */
    void prepareProcessors (double sampleRate, int maximumBlockSize);
    void releaseProcessors();

    /** The loaded pack's column and row counts (0 and 0 without a pack). Both take effect
        together: readers see the old area or the new one, never half of each. */
    void setActiveSize (int columns, int rows);
    int getActiveColumns() const noexcept;
    int getActiveRows() const noexcept;
    /** Whether the processor belongs to a pad inside the active area; false for a
        processor that is not one of the grid's. Audio thread. */
    bool isProcessorActive (const PadAudioProcessor& processor) const noexcept;

    /** The mixer channels' lists catch up with swaps the audio thread made (the relay's
        work, every 10 ms). Message thread. */
    void relistChannels();

private:
    class Relay;

    bool isIndexActive (int index, std::int64_t area) const noexcept;
    /** Steps 1-5 of an assignment; the channel's lists are changed on the message thread. */
    int assign (int index, int channel);
    /** Moves pad n's channel listing to the channel map's value. Message thread. */
    void listPad (int index);
    /** Moves pad n's processor to the drum group processor of the channel map's value.
        Audio thread, or under the callback lock. */
    void routePad (int index) noexcept;
    void unrouteAll() noexcept;

    PadSession& session;
    SessionAudioProcessor& audioProcessor;
    const int rows;
    const int padCount;
    std::vector<PadChannel*> channels;
    // The session processor's drum group processors N..2N-1, by channel (not owned).
    std::vector<GroupAudioProcessor*> drumGroups;

    // Made in the constructor and never resized, so the audio thread and the controller
    // threads read them without a lock. Pads are declared after processors, so a pad goes
    // before the processor it is bound to.
    std::array<std::unique_ptr<PadAudioProcessor>, maxPads> processors;
    std::array<std::unique_ptr<Pad>, maxPads> pads;
    // The assignment: written by assignPad (message thread) and swapPads (audio thread),
    // read everywhere.
    std::array<std::atomic<std::int32_t>, maxPads> channelMap;
    // Where each pad is listed (mixer channels) and routed (drum group processors): the
    // first is the message thread's, the second the audio thread's (or the callback lock
    // holder's), so each side moves what it owns by comparing with the map.
    std::array<std::int32_t, maxPads> listedChannel {};
    std::array<std::int32_t, maxPads> routedChannel {};

    // Pads whose routing changed since the last block: filled by assignPad under the
    // callback lock, drained by the block that holds it. An overflow asks for a whole
    // rebuild instead.
    std::array<std::int32_t, queueCapacity> queuedPads {};
    int queuedCount = 0;
    bool rebuildPending = false;
    std::atomic<bool> changesPending { true };
    // Raised by swapPads (audio thread), taken by the relay (message thread).
    std::atomic<bool> relistPending { false };

    // The active area, columns in the high 32 bits and rows in the low 32 bits, -1 and -1
    // before any pack: one atomic value, so setActiveSize (message or controller thread)
    // replaces it for the audio thread's isProcessorActive in one store.
    std::atomic<std::int64_t> activeArea;

    std::unique_ptr<Relay> relay;

    inline static std::atomic<int> processPadCount { -1 };

    JUCE_DECLARE_NON_COPYABLE (DrummingGrid)
};
} // namespace quelbrane_engine
