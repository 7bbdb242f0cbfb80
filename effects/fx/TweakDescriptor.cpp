/*
 * Builds the shared fallback descriptor once, on the first call.
 */
#include "effects/fx/TweakDescriptor.h"

namespace fx
{
const TweakDescriptor& TweakDescriptor::invalid() noexcept
{
    static const TweakDescriptor descriptor { {}, -1, -1, 0, 0.0, 1 };
    return descriptor;
}
} // namespace fx
