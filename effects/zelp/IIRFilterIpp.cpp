#include "effects/zelp/IIRFilterIpp.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zelp
{
namespace
{
    // Far below any audible level, yet well above the denormal range of both the float
    // samples and the double history.
    constexpr float ippZeroBand = 1.0e-30f;
    constexpr int ippMaxStoredBiquads = IIRFilter::maxTaps / 6;
} // namespace

IIRFilterIpp::IIRFilterIpp (const IIRFilterIpp& source)
    : IIRFilter()
{
    IIRFilterDesc desc;
    desc.order = source.order;
    desc.numTaps = source.numTaps;
    desc.biquad = source.numBiquads > 0;
    desc.numBiquads = source.numBiquads;
    std::copy (std::begin (source.taps), std::end (source.taps), desc.taps);
    setup (desc);
}

void IIRFilterIpp::setup (const IIRFilterDesc& desc)
{
    if (desc.order <= 0)
        return;

    // The layout the descriptor asks for: a cascade of distinct sections, a direct form,
    // or one section repeated order / 2 times (a second-order design given a higher order
    // without the biquad layout, which the plain filter runs the same way).
    bool biquadLayout = desc.biquad;
    int sectionCount = 0;
    if (biquadLayout)
    {
        if (desc.numBiquads < 0 || desc.numBiquads > ippMaxStoredBiquads)
            return;
        sectionCount = desc.numBiquads;
    }
    else if (desc.numTaps == 2 * desc.order + 2)
    {
        if (desc.order > IIRDirectForm::maxOrder)
            return;
    }
    else if (desc.numTaps == 6)
    {
        biquadLayout = true;
        sectionCount = desc.order / 2;
        if (sectionCount > maxSections)
            return;
    }
    else
    {
        return;
    }

    clearTaps();
    order = desc.order;
    if (desc.biquad)
    {
        numBiquads = desc.numBiquads;
        numTaps = 6 * numBiquads;
        for (int s = 0; s < numBiquads; ++s)
            std::copy (desc.taps, desc.taps + 6, taps + 6 * s);
    }
    else
    {
        numBiquads = 0;
        numTaps = desc.numTaps;
        std::copy (desc.taps, desc.taps + numTaps, taps);
    }

    const bool rebuild = ! stateInitialised || stateIsBiquad != biquadLayout || stateOrder != order
                         || (biquadLayout && numSections != sectionCount);
    if (rebuild)
    {
        release();
        stateIsBiquad = biquadLayout;
        stateOrder = order;
        numSections = biquadLayout ? sectionCount : 0;
    }
    stateInitialised = applyStoredTaps (! rebuild);
    if (! stateInitialised)
        numSections = 0;
    ready = true;
}

bool IIRFilterIpp::applyStoredTaps (bool keepHistory) noexcept
{
    if (stateIsBiquad)
    {
        // Sections share the first six taps unless the descriptor gave one per section.
        const int stride = numBiquads > 0 ? 6 : 0;
        for (int s = 0; s < numSections; ++s)
        {
            if (! sections[s].setTaps (taps + stride * s, 2))
                return false;
            if (! keepHistory)
                sections[s].reset();
        }
        return true;
    }
    if (! directForm.setTaps (taps, order))
        return false;
    if (! keepHistory)
        directForm.reset();
    return true;
}

void IIRFilterIpp::process (float* samples, int count)
{
    if (! ready || bypass || ! stateInitialised || samples == nullptr || count <= 0)
        return;
    if (stateIsBiquad && numSections == 0)
        return;

    // The input floor is applied by the first recursion as it reads each sample: one pass
    // over the block instead of two.
    if (stateIsBiquad)
    {
        sections[0].processFloored (samples, count, ippZeroBand, inputFloor);
        for (int s = 1; s < numSections; ++s)
            sections[s].process (samples, count, ippZeroBand);
    }
    else
    {
        directForm.processFloored (samples, count, ippZeroBand, inputFloor);
    }
}

bool IIRFilterIpp::getSingleStage (IIRDirectForm::Stage& stage) noexcept
{
    // Exactly what process runs: one second-order recursion, floored as it reads.
    if (! ready || bypass || ! stateInitialised)
        return false;
    if (stateIsBiquad ? numSections != 1 : directForm.getOrder() != 2)
        return false;
    stage = { stateIsBiquad ? &sections[0] : &directForm, ippZeroBand, inputFloor };
    return true;
}

void IIRFilterIpp::reset()
{
    if (! stateInitialised)
        return;
    for (int s = 0; s < numSections; ++s)
        sections[s].reset();
    directForm.reset();
}

void IIRFilterIpp::release()
{
    for (auto& section : sections)
        section.clear();
    directForm.clear();
    numSections = 0;
    stateInitialised = false;
    ready = false;
}
} // namespace zelp
