#include "mapping/chips/TriggerChips.h"

namespace mapping
{
template class ToTrigger<LogicPin>;
template class ToTrigger<NormalPin>;

// The last value is stored before firing, so a chip further on that sets this
// input again sees the edge already taken.
void LogicOn::inputChanged (ChipPin*)
{
    const auto previous = last;
    last = input->getValue();
    if (last && ! previous)
        output->fire();
}

void LogicOff::inputChanged (ChipPin*)
{
    const auto previous = last;
    last = input->getValue();
    if (! last && previous)
        output->fire();
}
} // namespace mapping
