#include "effects/fx/Tweak.h"

namespace fx
{
const InvalidTweak& InvalidTweak::instance() noexcept
{
    static const InvalidTweak shared;
    return shared;
}

double* InvalidTweak::getValuePointer (int) noexcept
{
    // The shared instance is read on every thread; a writer gets its own throw-away value.
    thread_local double scratch;
    scratch = 0.0;
    return &scratch;
}
} // namespace fx
