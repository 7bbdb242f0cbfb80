/*
 * Runs the refresh timer from construction to destruction when the interval is positive.
 */
#include "control/mappings/IOSelector.h"

namespace control
{
IOSelector::IOSelector (int intervalMs)
{
    if (intervalMs > 0)
        startTimer (intervalMs);
}

IOSelector::~IOSelector()
{
    stopTimer();
}
} // namespace control
