#pragma once

#include "effects/units/LoopRollPlayer.h"
#include "effects/units/ProcessBuffer.h"
#include "effects/units/RecordBuffer.h"
#include "effects/units/Unit.h"

#include <atomic>
#include <cstdint>

namespace audio
{
/** A beat roll: while engaged it records the incoming audio into a history of 12.8 s and
    replays the first stretch of it, lengthMs long, over and over, crossfading each seam
    (LoopRollPlayer). The first pass plays the audio unchanged; disengaging returns the
    live signal in the next block, without a fade of its own.

    engage, disengage and setLengthMs may be called from the effect side on any thread:
    they store atomics that the next block reads at its start. prepare, process and
    release run on the audio thread. A prepare at the rate the unit already runs at (a
    new block size) keeps the history and a running roll. Always 2 channels. */
class LoopRollUnit : public BusUnit
{
public:
    static constexpr double historySeconds = 12.8;

    LoopRollUnit();

    void prepare (const UnitSpec& unitSpec) override;
    void process (BlockHolder& holder) override;
    void release() override;

    void engage() noexcept { rollRequested.store (true, std::memory_order_relaxed); }
    void disengage() noexcept { rollRequested.store (false, std::memory_order_relaxed); }
    void setLengthMs (double ms) noexcept { lengthMs.store (ms, std::memory_order_relaxed); }
    double getLengthMs() const noexcept { return lengthMs.load (std::memory_order_relaxed); }

    /** Audio-thread state, for the owner's display and for tests. */
    bool isRolling() const noexcept { return rollState == 1; }
    bool isPrepared() const noexcept { return prepared; }
    std::int32_t getRecorded() const noexcept { return recorded; }
    std::int32_t getHistoryCapacity() const noexcept { return history.getCapacity(); }
    const LoopRollPlayer& getPlayer() const noexcept { return looper; }

private:
    std::int32_t loopLengthFor (double ms) const noexcept;

    double sampleRate = 0.0;
    bool prepared = false;
    ProcessBuffer blockView;
    RecordBuffer history;
    LoopRollPlayer looper;

    std::atomic<double> lengthMs { 0.0 };
    std::atomic<bool> rollRequested { false };
    std::int32_t rollState = 0;
    std::int32_t recorded = 0;
};
} // namespace audio
