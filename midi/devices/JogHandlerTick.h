#pragma once

#include "midi/devices/JogHandler.h"

namespace midi
{
/** The jog handler of wheels that send relative steps (ticks).

    A value in "Forward Value Range" stands for a number of ticks forward, one in
    "Backward Value Range" for ticks backward, each scaled linearly onto its
    increment range (defaults: 65 to 127 is 1 to 63 ticks, 0 to 63 is -64 to -1,
    64 nothing). "Midi" and "Midi 2" take the direction from the value;
    "Midi Forward" and "Midi Backward" always read the value in their own
    direction. Each tick moves "Position" by "Ms Per Turn" / "Ticks Per Turn"
    (times the sensitivity): with the defaults 65 moves 0.078125. "Ticks Per
    Turn" 0 or below counts as its default 128, since a turn of no ticks would
    make every step infinite. "Use Position" follows "Should Use Position".
    While the wheel is neither touched nor moving (and not in pitch-bend mode)
    events are ignored. See `JogHandler`. */
class JogHandlerTick : public JogHandler
{
public:
    JogHandlerTick();

    void inputChanged (mapping::ChipPin* pin) override;

private:
    enum class Direction
    {
        forward,
        backward
    };

    double tickAmount (int value, Direction direction) const;
    /** In the direction whose value range holds the value; 0 in neither. */
    double tickAmount (int value) const;

    mapping::Int2Pin* const backwardTickIncrementRange;
    mapping::UnsignedShort2Pin* const backwardValueRange;
    mapping::Int2Pin* const forwardTickIncrementRange;
    mapping::UnsignedShort2Pin* const forwardValueRange;
    mapping::IntPin* const ticksPerTurn;
    mapping::DoublePin* const msPerTurn;
    mapping::DoublePin* const builtInPeriod;
};
} // namespace midi
