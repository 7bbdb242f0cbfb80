#pragma once

#include "mapping/core/Chip.h"

namespace control
{
/** The pin that carries one controller event into a mapping set. Abstract: the
    keyboard and MIDI event pins supply the value operations. */
class ControlEventPin : public mapping::ChipPin
{
public:
    using mapping::ChipPin::ChipPin;
};
} // namespace control
