#pragma once

#include "engine/graph/processors/SessionPadRequests.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace quelbrane_engine
{
class PadAudioProcessor;
class PadSession;

/** The processor requests of one row launch, gathered while the launching thread presses
    the row's pads and then carried out by the audio thread in one go at the start of a
    block, so that no block falls between two pads of the row: unquantised, they all start
    on the block's first sample; quantised, their actions are all armed in the same block,
    from the same clock position, and so fire on the same boundary sample.

        if (batch.tryClaim())
        {
            {
                const PadLaunchBatch::Staging staging (&batch);  // the launching thread
                pad.setState (true);                             // its requests are
                pad.setState (false);                            // gathered in batch
            }
            batch.launch (session);                              // one hand-over
        }

    The pads' own state (launch word, pending flags, outputs) changes on the launching
    thread as it always does; only what reaches the processors and the session's pad-state
    table waits for the command. Requests are routed through the static request functions
    (start, stop, arm, ...), which gather into the batch being staged on the calling
    thread and go to the processor at once on any other thread.

    Threads: a batch is claimed (tryClaim) and staged by one control thread, handed to the
    audio thread through the session's launch queue (one compare-and-swap, published with
    release order) and carried out there; carrying out ends by giving the batch back
    (release order), so a later claim (acquire) sees it empty. Owned by a pad line; the
    processors and the session it names outlive it. */
class PadLaunchBatch final : public PadLaunchCommand
{
public:
    /** Requests one batch holds; a launch that makes more (choke groups across a full
        grid) sends the rest to the processors at once. */
    static constexpr int capacity = 256;

    PadLaunchBatch() = default;

    /** Takes the batch for staging; false while it is staged elsewhere or still on its way
        to the audio thread. */
    bool tryClaim() noexcept;
    /** Ends the staging: hands the batch to the audio thread through the session, or
        carries it out here and now when no block is coming. The staging thread, with its
        Staging gone. */
    void launch (PadSession& session);

    /** While it exists, requests made on this thread are gathered into batch (none for a
        null batch: they go to the processors at once). Nests; the inner one wins. */
    class Staging
    {
    public:
        explicit Staging (PadLaunchBatch* batch) noexcept;
        ~Staging();
        Staging (const Staging&) = delete;
        Staging& operator= (const Staging&) = delete;

    private:
        PadLaunchBatch* const previous;
    };

    // The pad's play requests: gathered into the batch being staged on this thread, else
    // made at once. Any thread.
    static void arm (PadAudioProcessor& processor, int quantizeIndex, double offsetMs);
    static void cancelArm (PadAudioProcessor& processor);
    static void setVolume (PadAudioProcessor& processor, float level);
    static void restart (PadAudioProcessor& processor);
    static void seek (PadAudioProcessor& processor, double fraction);
    static void cancelStop (PadAudioProcessor& processor);
    static void start (PadAudioProcessor& processor, bool synced);
    static void stop (PadAudioProcessor& processor, bool rewind);
    static void setPadPlayState (PadSession& session, int column, int row, bool play, bool clockStopped);

    /** Makes every gathered request in order, then gives the batch back. */
    void carryOut() noexcept override;

private:
    struct Request
    {
        enum class Kind : std::uint8_t
        {
            arm,
            cancelArm,
            volume,
            restart,
            seek,
            cancelStop,
            start,
            stop,
            padPlayState
        };

        Kind kind = Kind::arm;
        bool flag = false;      // start: synced; stop: rewind; padPlayState: play
        bool clockStopped = false;
        std::int32_t first = 0; // arm: quantise index; padPlayState: column
        std::int32_t second = 0; // padPlayState: row
        double value = 0.0;     // arm: offset; volume; seek: fraction
        PadAudioProcessor* processor = nullptr;
        PadSession* session = nullptr;
    };

    static PadLaunchBatch* stagingOnThisThread() noexcept;
    /** Gathers the request; false when no batch is staged on this thread or it is full. */
    static bool gather (const Request& request) noexcept;
    static void make (const Request& request);
    static void request (const Request& request);

    enum State : int
    {
        idle,
        gathering,
        handedOver
    };

    std::array<Request, capacity> requests {};
    int count = 0;
    std::atomic<int> state { idle };
};
} // namespace quelbrane_engine
