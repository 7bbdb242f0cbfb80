#pragma once

#include "effects/zelp/IIRDirectForm.h"
#include "effects/zelp/IIRFilter.h"

namespace zelp
{
/** The mode-1 filter: a direct form of the descriptor's order, or a cascade of
    `numBiquads` second-order sections each with its own copy of the taps.

    It keeps the optimised engine's contracts in portable code: 64-bit taps and history,
    input magnitudes floored at 1e-25 with their sign before filtering, and a state that is
    rebuilt (empty) only when the order, the layout or the section count changes; any other
    setup replaces the taps and keeps the delay line. Outputs within +-1e-30 become 0 so a
    long silence cannot leave the history in the denormal range.
    Everything lives inside the object, so setup never allocates.
*/
class IIRFilterIpp : public IIRFilter
{
public:
    static constexpr int maxSections = 24;
    static constexpr float inputFloor = 1.0e-25f;

    IIRFilterIpp() = default;
    /** A fresh filter set up from the source's order, taps and section count; empty
        delay line. */
    IIRFilterIpp (const IIRFilterIpp& source);

    void reset() override;
    void process (float* samples, int count) override;
    void setup (const IIRFilterDesc& desc) override;
    void release() override;
    bool getSingleStage (IIRDirectForm::Stage& stage) noexcept override;

    std::int32_t getNumBiquads() const noexcept { return numBiquads; }
    /** Whether a state (delay line and taps in use) exists. */
    bool isStateInitialised() const noexcept { return stateInitialised; }
    bool isBiquadLayout() const noexcept { return stateIsBiquad; }
    int getNumSections() const noexcept { return numSections; }
    /** Section i's delay line: the last two inputs then the last two outputs. */
    const IIRDirectForm& getSection (int index) const noexcept { return sections[index]; }
    const IIRDirectForm& getDirectForm() const noexcept { return directForm; }

private:
    bool applyStoredTaps (bool keepHistory) noexcept;

    std::int32_t numBiquads = 0;
    bool stateInitialised = false;
    bool stateIsBiquad = false;
    std::int32_t stateOrder = 0;
    int numSections = 0;
    IIRDirectForm sections[maxSections];
    IIRDirectForm directForm;
};
} // namespace zelp
