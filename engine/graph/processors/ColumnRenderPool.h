#pragma once

#include "effects/units/ChannelsBuffer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace quelbrane_engine
{
/** Renders the columns of one block on several threads: the device thread and a few
    real-time worker threads, made once by the constructor (message thread) and woken per
    block. Each column of a pass is claimed by exactly one thread through its own atomic
    state word, so no two threads are ever inside one column; the device thread claims
    columns too, and renders whatever no worker has taken.

    A column claimed but not finished when the pass's deadline comes is left out of that
    block (the caller gets it as not rendered, and it is counted); while its worker still
    holds it, later passes leave it out as well, before anything else of the block touches
    it. With no deadline (offline rendering) the device thread waits for every column.

    Threads: construction and deletion on the message thread while no pass runs; run on
    the device thread only. A pass takes no lock, allocates nothing, and waits at most until
    its deadline. Workers are named, ask for real-time priority (falling back silently
    where the process may not have it), and are marked as real-time threads for their whole
    life; each has a scratch buffer of its own for the effects' throw-away copies. */
class ColumnRenderPool
{
public:
    /** The most columns one pass can hold. */
    static constexpr int maxColumns = 32;
    /** The most render threads, the device thread included. */
    static constexpr int maxThreads = 8;

    /** What renders one column; called on whichever render thread claimed it. */
    class Job
    {
    public:
        virtual ~Job() = default;
        virtual void renderColumn (int column) noexcept = 0;
    };

    /** Test seam: told on the render thread before and after each column it renders
        (thread 0 is the device thread, workers count from 1). */
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void columnStarting (int column, int thread) noexcept = 0;
        virtual void columnFinished (int column, int thread) noexcept = 0;
    };

    /** threads counts the device thread (clamped to 1..maxThreads): threads - 1 workers
        are started. scratchSamples sizes each worker's effect scratch. Message thread. */
    ColumnRenderPool (int threads, int scratchSamples);
    ~ColumnRenderPool();

    int getThreadCount() const noexcept { return static_cast<int> (workers.size()) + 1; }

    /** Set while no pass runs; null for none. */
    void setObserver (Observer* observer) noexcept { observerToUse.store (observer, std::memory_order_release); }

    /** Whether a worker still holds the column from an earlier pass. Device thread. */
    bool isHeld (int column) const noexcept;
    bool anyHeld() const noexcept;

    /** Renders columns[0..count) (each at most once, each < maxColumns) with job, and fills
        rendered[i] with whether columns[i] finished in this pass. Columns with deviceOnly[i]
        set are rendered by the device thread itself, first. A column still held from an
        earlier pass, or not finished by the deadline, is not rendered and is counted.
        Device thread; waits for late workers at most until deadline (without limit when
        waitForAll). */
    void run (Job& job, const int* columns, const bool* deviceOnly, int count, bool* rendered, bool waitForAll,
              std::chrono::steady_clock::time_point deadline) noexcept;

    /** Columns left out since the pool was made: held from an earlier pass, or late. */
    std::int64_t getLeftOutCount() const noexcept { return leftOut.load (std::memory_order_relaxed); }
    /** Columns each thread has rendered (0 the device thread). Any thread. */
    std::int64_t getRenderedCount (int thread) const noexcept;

private:
    // A column's state word: the pass number in the high bits, the phase in the low two.
    enum Phase : std::uint64_t
    {
        idle = 0,
        ready = 1,
        claimed = 2,
        done = 3
    };

    struct Worker
    {
        std::thread thread;
        audio::ChannelsBuffer scratch;
    };

    void workerLoop (int thread, audio::ChannelsBuffer& scratch) noexcept;
    /** Claims and renders ready columns until none is left. */
    void claimAndRender (int thread) noexcept;
    void render (int column, int thread) noexcept;

    std::array<std::atomic<std::uint64_t>, maxColumns> states {};
    std::array<std::atomic<std::int64_t>, maxThreads> renderedBy {};
    std::vector<std::unique_ptr<Worker>> workers;
    // Device thread -> workers: the job of the current pass, published before the wake.
    std::atomic<Job*> currentJob { nullptr };
    std::atomic<Observer*> observerToUse { nullptr };
    std::atomic<std::uint32_t> wake { 0 };
    // Bumped by every finished column, so that an offline pass can sleep until one is.
    std::atomic<std::uint32_t> finished { 0 };
    std::atomic<bool> stopping { false };
    std::atomic<std::int64_t> leftOut { 0 };
    std::uint64_t pass = 0;
};
} // namespace quelbrane_engine
