#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quelbrane_engine
{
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

    The grid owns every drum pad and every drum pad processor for its whole life, whatever
    column a pad is later routed through: mixer channels only list the pads they sound
    through (PadChannel), so each pad and processor is deleted exactly once, here.

    It also keeps which pads lie inside the loaded pack's grid (the active area: drum column
    below the pack's column count and row below its row count), which the drum columns read
    on the audio thread to skip the others.

    Owned by the session, built right after its mixer channels and deleted after them
    (the session's teardown order): the grid never calls a channel after construction.
    Threads: construction, destruction and setActiveSize on the message thread (setActiveSize
    also on a controller thread); getPad, indexOf, getPadProcessor and getChannel on any
    thread (the lists never change after construction); isProcessorActive on the audio
    thread: one atomic load and a scan of a fixed array, no lock, no allocation. */
class DrummingGrid
{
public:
    /** Pads per grid at most (10 x 10). */
    static constexpr int maxPads = 100;

    /** channels: the session's first N mixer channels (not owned; they outlive the grid).
        Hands drum group processor N + i of the session processor to channel i, makes the
        N x N processors and pads (each registered and bound to its processor, without a
        channel), then has channel 0 publish its states. */
    DrummingGrid (PadSession& session, const std::vector<PadChannel*>& channels, SessionAudioProcessor& processor);
    /** Deletes the pads first (each unregisters from the control centre, its processor and
        the session clock), then their processors. */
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

    /** The loaded pack's column and row counts (0 and 0 without a pack). Both take effect
        together: readers see the old area or the new one, never half of each. */
    void setActiveSize (int columns, int rows);
    int getActiveColumns() const noexcept;
    int getActiveRows() const noexcept;
    /** Whether the processor belongs to a pad inside the active area; false for a
        processor that is not one of the grid's. Audio thread. */
    bool isProcessorActive (const PadAudioProcessor& processor) const noexcept;

private:
    bool isIndexActive (int index, std::int64_t area) const noexcept;

    PadSession& session;
    const int rows;
    const int padCount;
    std::vector<PadChannel*> channels;

    // Made in the constructor and never resized, so the audio thread and the controller
    // threads read them without a lock. Pads are declared after processors, so a pad goes
    // before the processor it is bound to.
    std::array<std::unique_ptr<PadAudioProcessor>, maxPads> processors;
    std::array<std::unique_ptr<Pad>, maxPads> pads;
    std::array<std::atomic<std::int32_t>, maxPads> channelMap;

    // The active area, columns in the high 32 bits and rows in the low 32 bits, -1 and -1
    // before any pack: one atomic value, so setActiveSize (message or controller thread)
    // replaces it for the audio thread's isProcessorActive in one store.
    std::atomic<std::int64_t> activeArea;

    inline static std::atomic<int> processPadCount { -1 };

    JUCE_DECLARE_NON_COPYABLE (DrummingGrid)
};
} // namespace quelbrane_engine
