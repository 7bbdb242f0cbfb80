#include "effects/zelp/IIRFilter.h"
#include "effects/zelp/IIRFilterGeneric.h"
#include "effects/zelp/IIRFilterIpp.h"
#include "effects/zelp/Backend.h"

#include <algorithm>
#include <iterator>

namespace zelp
{
void IIRFilter::clearTaps()
{
    std::fill (std::begin (taps), std::end (taps), 0.0);
}

std::unique_ptr<IIRFilter> IIRFilter::create (IIRFilterDesc* desc)
{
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
} // namespace zelp
