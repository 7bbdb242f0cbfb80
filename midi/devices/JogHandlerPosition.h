#pragma once

#include "midi/devices/JogHandler.h"

#include <cstdint>

namespace midi
{
/** The jog handler of wheels that send an absolute position, 7-bit or 14-bit.

    Each step of "Midi" or "Midi 2" moves "Position" by the change of the wheel's
    value times "Ms Per Tick" (and the sensitivity). A change against the
    previous direction that is too large for a turn (32 steps of 128, 4096 of
    16384) is taken as the wheel passing its end: 120 after 110 then 2 is +10,
    not -118. "Midi Forward" and "Midi Backward" move nothing but still commit.
    An MSB received alone is ignored; while the wheel is neither touched nor
    moving (and not in pitch-bend mode) events only remember the value, so the
    first touched event steps from there without a jump. "Built-in Period", when
    above 0, is the time delta taken for the first event. See `JogHandler`. */
class JogHandlerPosition : public JogHandler
{
public:
    JogHandlerPosition();

    void inputChanged (mapping::ChipPin* pin) override;

private:
    /** The move for value v, in "Ms Per Tick" units; remembers v unless it lies in the null zone. */
    double positionStep (int value, bool hiRes);

    mapping::DoublePin* const msPerTick;
    mapping::DoublePin* const builtInPeriod;

    uint16_t lastValue = 0;
    uint16_t valueBefore = 0;
};
} // namespace midi
