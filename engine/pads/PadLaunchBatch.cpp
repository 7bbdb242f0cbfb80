/*
 * Decides for each pad request whether it acts now or waits in a batch. The static functions pack
 * their arguments into a Request and pass it to request, which gathers it into the batch staged on
 * the calling thread or, failing that, makes it at once. launch queues the filled batch on the
 * session, and carryOut replays it through the same make, so both routes end in the same processor
 * calls. The state word runs idle, gathering, handedOver and back to idle, and guards count and
 * requests, which are plain data.
 */
#include "engine/pads/PadLaunchBatch.h"

#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/PadSession.h"

namespace quelbrane_engine
{
namespace
{
// The batch the calling thread is staging, if any; each thread sees only its own.
thread_local PadLaunchBatch* stagedOnThisThread = nullptr;
} // namespace

PadLaunchBatch::Staging::Staging (PadLaunchBatch* batch) noexcept : previous (stagedOnThisThread)
{
    stagedOnThisThread = batch;
}

PadLaunchBatch::Staging::~Staging()
{
    stagedOnThisThread = previous;
}

PadLaunchBatch* PadLaunchBatch::stagingOnThisThread() noexcept { return stagedOnThisThread; }

bool PadLaunchBatch::tryClaim() noexcept
{
    // A failed exchange writes the state it found into expected, hence the local copy. The strong
    // form matters because a spurious failure would make the caller pass over a free batch.
    int expected = idle;
    return state.compare_exchange_strong (expected, gathering, std::memory_order_acquire, std::memory_order_relaxed);
}

void PadLaunchBatch::launch (PadSession& session)
{
    jassert (state.load (std::memory_order_relaxed) == gathering && stagingOnThisThread() != this);
    // With nothing gathered, the batch skips the queue and is free again at once.
    if (count == 0)
    {
        state.store (idle, std::memory_order_release);
        return;
    }
    // Must come before the push: the audio thread may finish and store idle straight after it, and
    // a later handedOver would then keep the batch from being claimed again.
    state.store (handedOver, std::memory_order_relaxed);
    // Lock-free push; from here on the audio thread owns the batch until it gives it back.
    if (! session.queuePadLaunch (*this))
        carryOut();
}

void PadLaunchBatch::carryOut() noexcept
{
    for (int i = 0; i < count; ++i)
        make (requests[static_cast<std::size_t> (i)]);
    // Cleared before idle is stored, or it could wipe the count of a thread that has just claimed
    // the batch.
    count = 0;
    // Gives the batch back: the next claim (acquire) finds it empty.
    state.store (idle, std::memory_order_release);
}

bool PadLaunchBatch::gather (const Request& request) noexcept
{
    auto* batch = stagingOnThisThread();
    // With 256 requests gathered, the 257th is refused here and made at once, so it runs ahead of
    // those waiting.
    if (batch == nullptr || batch->count >= capacity)
        return false;
    batch->requests[static_cast<std::size_t> (batch->count++)] = request;
    return true;
}

void PadLaunchBatch::make (const Request& r)
{
    // Handled before the dereference below, because this kind carries a session and a null
    // processor.
    if (r.kind == Request::Kind::padPlayState)
    {
        r.session->setPadPlayState (r.first, r.second, r.flag, r.clockStopped);
        return;
    }
    auto& p = *r.processor;
    switch (r.kind)
    {
        case Request::Kind::arm: p.scheduleQuantizedStart (r.first, r.value); break;
        case Request::Kind::cancelArm: p.cancelQuantizedAction(); break;
        case Request::Kind::volume: p.setParameterValue (PadAudioProcessor::volumeParameter, static_cast<float> (r.value), false); break;
        case Request::Kind::restart: p.requestRestart(); break;
        case Request::Kind::seek: p.seek (r.value); break;
        case Request::Kind::cancelStop: p.cancelStop(); break;
        case Request::Kind::start: p.start (r.flag); break;
        case Request::Kind::stop: p.stop (r.flag); break;
        case Request::Kind::padPlayState: break;
    }
}

void PadLaunchBatch::request (const Request& r)
{
    if (! gather (r))
        make (r);
}

void PadLaunchBatch::arm (PadAudioProcessor& processor, int quantizeIndex, double offsetMs)
{
    request ({ Request::Kind::arm, false, false, quantizeIndex, 0, offsetMs, &processor, nullptr });
}

void PadLaunchBatch::cancelArm (PadAudioProcessor& processor)
{
    request ({ Request::Kind::cancelArm, false, false, 0, 0, 0.0, &processor, nullptr });
}

void PadLaunchBatch::setVolume (PadAudioProcessor& processor, float level)
{
    request ({ Request::Kind::volume, false, false, 0, 0, level, &processor, nullptr });
}

void PadLaunchBatch::restart (PadAudioProcessor& processor)
{
    request ({ Request::Kind::restart, false, false, 0, 0, 0.0, &processor, nullptr });
}

void PadLaunchBatch::seek (PadAudioProcessor& processor, double fraction)
{
    request ({ Request::Kind::seek, false, false, 0, 0, fraction, &processor, nullptr });
}

void PadLaunchBatch::cancelStop (PadAudioProcessor& processor)
{
    request ({ Request::Kind::cancelStop, false, false, 0, 0, 0.0, &processor, nullptr });
}

void PadLaunchBatch::start (PadAudioProcessor& processor, bool synced)
{
    request ({ Request::Kind::start, synced, false, 0, 0, 0.0, &processor, nullptr });
}

void PadLaunchBatch::stop (PadAudioProcessor& processor, bool rewind)
{
    request ({ Request::Kind::stop, rewind, false, 0, 0, 0.0, &processor, nullptr });
}

void PadLaunchBatch::setPadPlayState (PadSession& session, int column, int row, bool play, bool clockStopped)
{
    request ({ Request::Kind::padPlayState, play, clockStopped, column, row, 0.0, nullptr, &session });
}
} // namespace quelbrane_engine
