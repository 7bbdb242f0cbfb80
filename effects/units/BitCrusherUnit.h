#pragma once

#include "effects/units/ChannelsBuffer.h"
#include "effects/units/ProcessBuffer.h"
#include "effects/units/SampleHoldQuantizer.h"
#include "effects/units/Unit.h"
#include "effects/zelp/IIRFilter.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace audio
{
/** The bit crusher: a high shelf at the hold rate colours the signal, the sample-and-hold
    quantiser (SampleHoldQuantizer) reduces its rate and resolution, and the result is
    mixed with the dry input (mix 0 returns the input unchanged).

    Setters may be called from the effect side on any thread: they store atomics; a
    changed shelf Q, shelf gain or hold rate redesigns the shelf at the next block, bits
    and hold rate reach the quantiser at its next 32-sample slice. prepare, process and
    release run on the audio thread. */
class BitCrusherUnit : public BusUnit
{
public:
    static constexpr double changeThreshold = 2.220446049250313e-16;

    BitCrusherUnit();
    ~BitCrusherUnit() override;

    void prepare (const UnitSpec& unitSpec) override;
    void process (BlockHolder& holder) override;
    void release() override;

    /** Share of the crushed signal in the output, 0..1. */
    void setMix (double newMix) noexcept { mix.store (newMix, std::memory_order_relaxed); }
    double getMix() const noexcept { return mix.load (std::memory_order_relaxed); }
    void setShelfQ (double q) noexcept;
    double getShelfQ() const noexcept { return shelfQ.load (std::memory_order_relaxed); }
    /** Linear gain of the shelf above the hold rate. */
    void setShelfGain (double gain) noexcept;
    double getShelfGain() const noexcept { return shelfGain.load (std::memory_order_relaxed); }
    void setBits (std::int32_t bits) noexcept { quantizer.setBits (bits); }
    std::int32_t getBits() const noexcept { return quantizer.getBits(); }
    /** Hz; the shelf corner follows it. */
    void setHoldRate (double hz) noexcept;
    double getHoldRate() const noexcept { return quantizer.getHoldRate(); }

    /** The shelf as last designed, for tests on the audio thread. */
    const zelp::IIRShelfDesc& getShelfDescriptor() const noexcept { return shelf; }

private:
    void designShelf() noexcept;

    std::atomic<double> mix { 0.5 };
    std::atomic<double> shelfQ { 0.5 };
    std::atomic<double> shelfGain { 1.0 };
    std::atomic<bool> shelfChanged { true };

    const std::int32_t filterMode;
    zelp::IIRShelfDesc shelf;
    std::unique_ptr<zelp::IIRFilter> filters[2];
    ChannelsBuffer dry;
    ProcessBuffer view;
    double sampleRate = 0.0;
    SampleHoldQuantizer quantizer;
};
} // namespace audio
