#pragma once

#include "foundation/trelm/Range.h"

namespace trelm
{
/** What a numeric type reports of its values: `range` is the interval the type can
    hold. The two reals come with the record (every numeric type sets them to 0 and
    0.01) but nothing reads them. */
struct NumericRange
{
    double origin = 0.0;
    double step = 0.01;
    Range<double> range = unitRange();
};
} // namespace trelm
