#include "effects/zelp/Backend.h"
#include "effects/zelp/Primitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace zelp
{
namespace
{
    // First use is the shell's start-up call on the message thread, so no lock is needed.
    Backend* theBackend = nullptr;
}

Backend* Backend::instance()
{
    if (theBackend == nullptr)
        theBackend = new (std::nothrow) Backend();
    return theBackend;
}

bool Backend::initialise()
{
    auto* backend = instance();
    if (backend == nullptr)
        return false;
    return backend->setMode (1) || backend->setMode (0);
}

void Backend::shutdown()
{
    // Back to the plain set the process started with: a late caller still finds every
    // entry, and the next instance reports the mode that is really in force.
    fillGenericOperations (detail::operations);
    delete instance();
    theBackend = nullptr;
}

bool Backend::setMode (std::int32_t newMode)
{
    if (newMode == 0)
    {
        fillGenericOperations (detail::operations);
    }
    else if (newMode == 1)
    {
        // The optimised set runs with denormals flushed on the thread that chose it; audio
        // threads rely on guardDenormals instead.
        juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);
        fillOptimisedOperations (detail::operations);
    }
    else
    {
        return false;
    }
    mode = newMode;
    return true;
}
} // namespace zelp
