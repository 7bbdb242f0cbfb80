#pragma once

#include "midi/devices/JogHandler.h"

namespace midi
{
/** The jog handler of wheels that send a speed.

    A value of "Midi" in "Forward Value Range" is scaled linearly onto "Forward
    Speed Range", one in "Backward Value Range" onto "Backward Speed Range"
    (defaults: 65 to 127 is 0.1 to 1, 0 to 63 is -1 to -0.1, 64 stands still).
    The speed, times the sensitivity, becomes "Velocity", and "Position" grows by
    it times the milliseconds since the last event. Events count only while the
    wheel is touched or moving; the other MIDI inputs are not read, and "Use
    Position" goes off. The pitch-bend mode does not apply. See `JogHandler`. */
class JogHandlerSpeed : public JogHandler
{
public:
    JogHandlerSpeed();

    void inputChanged (mapping::ChipPin* pin) override;

private:
    double speedOf (int value) const;

    mapping::Double2Pin* const backwardSpeedRange;
    mapping::UnsignedShort2Pin* const backwardValueRange;
    mapping::Double2Pin* const forwardSpeedRange;
    mapping::UnsignedShort2Pin* const forwardValueRange;
};
} // namespace midi
