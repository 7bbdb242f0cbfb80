/*
 * Passes the first source's value through unchanged and ignores any other source.
 */
#include "effects/fx/CombinableTweak.h"

namespace fx
{
bool FakeTweakCombinator::combine (const CombinableTweak& sources, double* result)
{
    if (sources.hasSourceValue (0))
        *result = *sources.getValuePointer (0);
    return true;
}
} // namespace fx
