#pragma once

#include "effects/units/Unit.h"

#include <atomic>

namespace audio
{
/** A gain that glides: each block moves the applied gain a quarter of the remaining way
    to the target, with a linear ramp over the start of the block whose length follows
    the size of the step, then the new gain over the rest. Bypassed, it glides to 1.0 and
    then leaves blocks untouched.

    setGain and setBypassed store their values (atomics) from the effect side, on any
    thread; the next block reads them. */
class GainUnit : public BusUnit
{
public:
    explicit GainUnit (std::int32_t channelCount = 2) noexcept : BusUnit (channelCount) {}

    void prepare (const UnitSpec& unitSpec) override;
    void process (BlockHolder& holder) override;
    void release() override {}

    void setGain (double gain) noexcept { targetGain.store (gain, std::memory_order_relaxed); }
    double getGain() const noexcept { return targetGain.load (std::memory_order_relaxed); }
    void setBypassed (bool shouldBypass) noexcept { bypassed.store (shouldBypass, std::memory_order_relaxed); }
    bool isBypassed() const noexcept { return bypassed.load (std::memory_order_relaxed); }
    /** The gain reached at the end of the last block. */
    double getCurrentGain() const noexcept { return currentGain; }

private:
    std::atomic<double> targetGain { 1.0 };
    double rampFactor = 1.0;
    double currentGain = 1.0;
    std::atomic<bool> bypassed { false };
};
} // namespace audio
