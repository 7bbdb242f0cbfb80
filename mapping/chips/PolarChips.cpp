/*
 * Each output is computed from the current input alone, with no state and no clamping, so a
 * repeated input gives the same result.
 */
#include "mapping/chips/PolarChips.h"

#include <cmath>

namespace mapping
{
void PolarSign::inputChanged (ChipPin*)
{
    output->setValue (input->getValue() >= 0.0);
}

void PolarAbs::inputChanged (ChipPin*)
{
    output->setValue (std::abs (input->getValue()));
}

void PolarNorm::inputChanged (ChipPin*)
{
    output->setValue (input->getValue() * 0.5 + 0.5);
}
} // namespace mapping
