/*
 * Builds the unit interval once, on first use, with both limits open.
 */
#include "foundation/trelm/Range.h"

namespace trelm
{
const Range<double>& unitRange()
{
    static const Range<double> range (0.0, true, 1.0, true);
    return range;
}
} // namespace trelm
