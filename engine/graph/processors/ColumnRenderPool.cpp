/*
 * Renders a set of columns on the calling thread, numbered 0, and on worker threads that sleep
 * between passes. Each column has one atomic word that joins the pass number to a phase: run
 * publishes it as ready, one thread moves it to claimed, renders and stores done. Two counters
 * carry the signals: wake starts the workers and finished tells run to look at the words again.
 * With a deadline, run may return while a worker still renders; that column stays claimed and
 * later passes leave it out until it is done.
 */
#include "engine/graph/processors/ColumnRenderPool.h"

#include "effects/fx/Fx.h"
#include "foundation/core/RealtimeChecks.h"

#include <algorithm>
#include <string>

#include <pthread.h>
#include <sched.h>

namespace quelbrane_engine
{
namespace
{
    // The effects' scratch holds this many channels (as the process-wide one).
    constexpr int poolScratchChannels = 4;
    // A real-time priority in the middle of the range: above every thread that is not audio.
    constexpr int poolWorkerPriority = 70;
    // The phase sits in the low two bits and the pass above them: pass 5 gives 20 plus the phase.
    constexpr int poolPhaseBits = 2;
    constexpr std::uint64_t poolPhaseMask = (1u << poolPhaseBits) - 1;

    std::uint64_t poolWord (std::uint64_t pass, std::uint64_t phase) noexcept { return (pass << poolPhaseBits) | phase; }
    std::uint64_t poolPhaseOf (std::uint64_t word) noexcept { return word & poolPhaseMask; }
    std::uint64_t poolPassOf (std::uint64_t word) noexcept { return word >> poolPhaseBits; }

    void poolRaisePriority (std::thread& thread) noexcept
    {
        // Without the right to real-time scheduling the worker keeps the normal policy.
        sched_param parameters {};
        parameters.sched_priority = poolWorkerPriority;
        (void) pthread_setschedparam (thread.native_handle(), SCHED_FIFO, &parameters);
    }

    // Runs between two looks at the column words while run waits against a deadline.
    void poolPause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
} // namespace

ColumnRenderPool::ColumnRenderPool (int threads, int scratchSamples)
{
    // The caller counts as one of the threads: 4 gives three workers, and 1 or less gives none, so
    // run renders everything itself. The upper limit keeps thread numbers inside renderedBy.
    const int workerCount = std::clamp (threads, 1, maxThreads) - 1;
    for (int i = 0; i < workerCount; ++i)
    {
        auto worker = std::make_unique<Worker>();
        // A failed allocation does not stop the worker, which then starts with the freed scratch.
        if (! worker->scratch.allocate (poolScratchChannels, std::max (scratchSamples, 0)))
            worker->scratch.free();
        // Belongs to the heap object, so the reference the thread keeps stays good when the
        // pointer moves into the vector.
        auto& scratch = worker->scratch;
        const int thread = i + 1;
        worker->thread = std::thread ([this, thread, &scratch] { workerLoop (thread, scratch); });
        // Linux allows 15 characters and a terminator; "Column render 1" just fits.
        const auto name = "Column render " + std::to_string (thread);
        (void) pthread_setname_np (worker->thread.native_handle(), name.substr (0, 15).c_str());
        poolRaisePriority (worker->thread);
        workers.push_back (std::move (worker));
    }
}

ColumnRenderPool::~ColumnRenderPool()
{
    // Set before the wake counter changes, so a worker that wakes finds it. A worker in the middle
    // of a column finishes it first, and join waits for that.
    stopping.store (true, std::memory_order_release);
    wake.fetch_add (1, std::memory_order_acq_rel);
    wake.notify_all();
    for (auto& worker : workers)
        worker->thread.join();
}

std::int64_t ColumnRenderPool::getRenderedCount (int thread) const noexcept
{
    return thread >= 0 && thread < maxThreads ? renderedBy[static_cast<std::size_t> (thread)].load (std::memory_order_relaxed) : 0;
}

bool ColumnRenderPool::isHeld (int column) const noexcept
{
    return column >= 0 && column < maxColumns
        && poolPhaseOf (states[static_cast<std::size_t> (column)].load (std::memory_order_acquire)) == claimed;
}

// Once false between two calls of run it stays false until the next one, because run leaves no
// column ready for a late claim.
bool ColumnRenderPool::anyHeld() const noexcept
{
    for (const auto& state : states)
        if (poolPhaseOf (state.load (std::memory_order_acquire)) == claimed)
            return true;
    return false;
}

// One caller at a time, with column numbers below maxColumns, which is not checked. If waitForAll
// is false, the job must stay alive after the return until no column is held.
void ColumnRenderPool::run (Job& job, const int* columns, const bool* deviceOnly, int count, bool* rendered,
                            bool waitForAll, std::chrono::steady_clock::time_point deadline) noexcept
{
    ++pass;
    // Stored before any column is published, so a thread that sees a ready word also sees this
    // job.
    currentJob.store (&job, std::memory_order_release);
    int scheduled = 0, shared = 0;
    for (int i = 0; i < count; ++i)
    {
        auto& state = states[static_cast<std::size_t> (columns[i])];
        rendered[i] = false;
        // A worker late from an earlier pass still renders this column: it stays out.
        if (poolPhaseOf (state.load (std::memory_order_acquire)) == claimed)
        {
            leftOut.fetch_add (1, std::memory_order_relaxed);
            continue;
        }
        // A column for the device thread alone is published as already claimed, so no worker can
        // take it.
        state.store (poolWord (pass, deviceOnly[i] ? claimed : ready), std::memory_order_release);
        ++scheduled;
        shared += deviceOnly[i] ? 0 : 1;
    }
    if (scheduled == 0)
        return;
    // A lone column the device thread can take is not worth a wake.
    if (! workers.empty() && shared > 0 && scheduled > 1)
    {
        wake.fetch_add (1, std::memory_order_acq_rel);
        wake.notify_all();
    }

    for (int i = 0; i < count; ++i)
    {
        auto& state = states[static_cast<std::size_t> (columns[i])];
        // Skips a column left out above: its word still carries an earlier pass.
        if (deviceOnly[i] && state.load (std::memory_order_relaxed) == poolWord (pass, claimed))
        {
            render (columns[i], 0);
            state.store (poolWord (pass, done), std::memory_order_release);
        }
    }
    // The caller competes with the workers for the shared columns, and takes them all when nobody
    // was woken.
    claimAndRender (0);

    // Every column of the pass is claimed now; wait for the workers' to finish.
    for (;;)
    {
        // Read before the column words. A worker stores done and then raises this counter, so a
        // column finishing after the scan changes it and the wait below returns at once.
        const auto seen = finished.load (std::memory_order_acquire);
        bool all = true;
        for (int i = 0; i < count; ++i)
        {
            const auto word = states[static_cast<std::size_t> (columns[i])].load (std::memory_order_acquire);
            rendered[i] = word == poolWord (pass, done);
            // A column held since pass 6 still carries 6 during pass 7, so it is not waited for.
            all = all && (rendered[i] || poolPassOf (word) != pass);
        }
        if (all)
            break;
        // Waiting for all ignores the deadline. Otherwise the time is checked after the scan, so
        // columns already done count even when the deadline has passed.
        if (waitForAll)
            finished.wait (seen, std::memory_order_acquire);
        else if (std::chrono::steady_clock::now() >= deadline)
            break;
        else
            poolPause();
    }
    // Columns held from an earlier pass were counted on publishing and do not match here. One that
    // finishes after the last scan still counts as left out, in line with its false in rendered.
    for (int i = 0; i < count; ++i)
        if (! rendered[i] && poolPassOf (states[static_cast<std::size_t> (columns[i])].load (std::memory_order_acquire)) == pass)
            leftOut.fetch_add (1, std::memory_order_relaxed);
}

void ColumnRenderPool::claimAndRender (int thread) noexcept
{
    for (int column = 0; column < maxColumns; ++column)
    {
        auto& state = states[static_cast<std::size_t> (column)];
        auto word = state.load (std::memory_order_acquire);
        if (poolPhaseOf (word) != ready)
            continue;
        // One compare-exchange decides which thread renders the column.
        if (state.compare_exchange_strong (word, poolWord (poolPassOf (word), claimed), std::memory_order_acq_rel))
        {
            render (column, thread);
            // Releases the rendered samples to run, which must see done before it reads them; the
            // counter follows so that a woken run finds the new word.
            state.store (poolWord (poolPassOf (word), done), std::memory_order_release);
            finished.fetch_add (1, std::memory_order_acq_rel);
            finished.notify_one();
        }
    }
}

void ColumnRenderPool::render (int column, int thread) noexcept
{
    // Loaded once, so the start and the finish of a column go to the same observer.
    auto* observer = observerToUse.load (std::memory_order_acquire);
    if (observer != nullptr)
        observer->columnStarting (column, thread);
    currentJob.load (std::memory_order_acquire)->renderColumn (column);
    if (observer != nullptr)
        observer->columnFinished (column, thread);
    renderedBy[static_cast<std::size_t> (thread)].fetch_add (1, std::memory_order_relaxed);
}

void ColumnRenderPool::workerLoop (int thread, audio::ChannelsBuffer& scratch) noexcept
{
    const core::ScopedRealtimeThread renderThread;
    const fx::Fx::ScopedThreadScratch ownScratch (scratch);
    // Read before looking for columns: a wake that arrives during rendering makes the counter
    // differ from this value, so the wait returns at once and no pass is missed.
    auto seen = wake.load (std::memory_order_acquire);
    while (! stopping.load (std::memory_order_acquire))
    {
        claimAndRender (thread);
        wake.wait (seen, std::memory_order_acquire);
        seen = wake.load (std::memory_order_acquire);
    }
}
} // namespace quelbrane_engine
