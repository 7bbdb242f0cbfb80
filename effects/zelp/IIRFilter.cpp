/*
 * Creates filters for the back end's mode and runs groups of them over several channels. The group
 * calls ask each filter for its single stage and, when a stereo set qualifies, hand the stages to
 * IIRDirectForm in one pass. Otherwise they fall back to calling process filter by filter.
 */
#include "effects/zelp/IIRFilter.h"
#include "effects/zelp/IIRFilterGeneric.h"
#include "effects/zelp/IIRFilterIpp.h"
#include "effects/zelp/Backend.h"

#include <algorithm>
#include <iterator>

namespace zelp
{
// Leaves ready, order and numTaps as they are.
void IIRFilter::clearTaps()
{
    std::fill (std::begin (taps), std::end (taps), 0.0);
}

std::unique_ptr<IIRFilter> IIRFilter::create (IIRFilterDesc* desc)
{
    // Without a back end the generic class is used, with mode 0. The mode is read once, so the
    // design matches the class created.
    const auto* backend = Backend::instance();
    const bool optimised = backend != nullptr && backend->getMode() == 1;

    std::unique_ptr<IIRFilter> filter;
    if (optimised)
        filter = std::make_unique<IIRFilterIpp>();
    else
        filter = std::make_unique<IIRFilterGeneric>();

    if (desc != nullptr)
    {
        design (*desc, optimised ? 1 : 0);
        filter->setup (*desc);
    }
    return filter;
}

void IIRFilter::destroy (std::unique_ptr<IIRFilter>& holder)
{
    if (holder == nullptr)
        return;
    holder->release();
    holder.reset();
}

// The default answer sends a filter through process unless its class overrides this.
bool IIRFilter::getSingleStage (IIRDirectForm::Stage&) noexcept
{
    return false;
}

void IIRFilter::processChains (IIRFilter* const* filters, int numFilters, float* const* channels, int numChannels, int count) noexcept
{
    if (count <= 0)
        return;
    IIRDirectForm::Stage stages[2 * IIRDirectForm::maxStereoStages];
    bool paired = numChannels == 2 && numFilters >= 1 && numFilters <= IIRDirectForm::maxStereoStages;
    for (int i = 0; paired && i < 2 * numFilters; ++i)
        paired = filters[i] != nullptr && filters[i]->getSingleStage (stages[i]);
    // The filters are laid out channel by channel, so with three per channel the right stages
    // start at stages[3]. A false return has touched no samples, so the loop below does not filter
    // twice.
    if (paired && IIRDirectForm::runStereoChain (stages, stages + numFilters, numFilters, channels[0], channels[1], count))
        return;
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < numFilters; ++k)
            if (auto* filter = filters[c * numFilters + k])
                filter->process (channels[c], count);
}

void IIRFilter::processParallel (IIRFilter* const* first, float* const* firstRows, IIRFilter* const* second, float* const* secondRows,
                                 int numChannels, int count) noexcept
{
    if (count <= 0)
        return;
    IIRDirectForm::Stage stages[4];
    bool paired = numChannels == 2;
    for (int i = 0; paired && i < 2; ++i)
        paired = first[i] != nullptr && first[i]->getSingleStage (stages[i]) && second[i] != nullptr
                 && second[i]->getSingleStage (stages[2 + i]);
    if (paired && IIRDirectForm::runStereoPair (stages[0], stages[1], firstRows, stages[2], stages[3], secondRows, count))
        return;
    // Each side can still run as a stereo pair when only the other failed to qualify.
    processChains (first, 1, firstRows, numChannels, count);
    processChains (second, 1, secondRows, numChannels, count);
}
} // namespace zelp
