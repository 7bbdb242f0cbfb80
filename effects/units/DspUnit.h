#pragma once

#include "effects/units/Unit.h"

#include <memory>

namespace mofx
{
class Dsp;
}

namespace audio
{
/** Runs one effect DSP plug-in wrapper (mofx::Dsp) in the unit graph: the two channel
    rows are interleaved into a scratch block, processed in place by the wrapper and
    de-interleaved back. Owns the wrapper. Always 2 channels.

    prepare sizes the scratch block (4 x maxBlockSize floats, 32-byte aligned) and hands a
    positive sample rate, rounded, to the wrapper; the pins report the wrapper's time as
    the tail. */
class DspUnit : public BusUnit
{
public:
    explicit DspUnit (std::unique_ptr<mofx::Dsp> ownedDsp);
    ~DspUnit() override;

    void describePins (UnitPins& pins) override;
    void prepare (const UnitSpec& unitSpec) override;
    void process (BlockHolder& holder) override;
    void release() override;

    mofx::Dsp* getDsp() const noexcept { return dsp.get(); }

private:
    void freeScratch() noexcept;

    std::unique_ptr<mofx::Dsp> dsp;
    std::int32_t scratchCapacity = 0;
    float* scratch = nullptr;
};
} // namespace audio
