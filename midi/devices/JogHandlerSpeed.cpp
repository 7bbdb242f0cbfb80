/*
 * Turns a value that stands for a speed into "Velocity" directly and integrates it over time into
 * "Position". Unlike a step, the speed is not divided by the time delta, but the delta still
 * decides how far the position moves.
 */
#include "midi/devices/JogHandlerSpeed.h"

namespace midi
{
JogHandlerSpeed::JogHandlerSpeed()
    : backwardSpeedRange (new mapping::Double2Pin (this)),
      backwardValueRange (new mapping::UnsignedShort2Pin (this)),
      forwardSpeedRange (new mapping::Double2Pin (this)),
      forwardValueRange (new mapping::UnsignedShort2Pin (this))
{
    addInputPin ("Backward Speed Range", backwardSpeedRange, "-1 -0.1");
    addInputPin ("Backward Value Range", backwardValueRange, "0 63");
    addInputPin ("Forward Speed Range", forwardSpeedRange, "0.1 1");
    addInputPin ("Forward Value Range", forwardValueRange, "65 127");
}

void JogHandlerSpeed::inputChanged (mapping::ChipPin* pin)
{
    if (handleTouchInput (pin) || pin != midi)
        return;
    // Leaving before `timeDelta` keeps an ignored event from becoming the last event time.
    if (! touch->getValue() && ! move->getValue())
        return;

    const auto& event = midi->getEvent();
    const auto value = eventValue (event);
    const auto time = eventTime (event);
    const auto delta = timeDelta (time);
    const auto speed = speedOf (value) * sensitivityFactor();

    velocity->setValue (speed);
    // With the defaults, a value of 96 has speed 0.55, so an event 10 ms after the last one adds
    // 5.5.
    position->setValue (position->getValue() + speed * delta);
    commitMotion (false, time);
}

double JogHandlerSpeed::speedOf (int value) const
{
    if (isInNullZone (value))
        return 0.0;

    const mapping::UnsignedShort2Pin* values = nullptr;
    const mapping::Double2Pin* speeds = nullptr;
    // The forward range is tried first, so it wins where the two ranges overlap.
    if (isInValueRange (*forwardValueRange, value))
    {
        values = forwardValueRange;
        speeds = forwardSpeedRange;
    }
    else if (isInValueRange (*backwardValueRange, value))
    {
        values = backwardValueRange;
        speeds = backwardSpeedRange;
    }
    else
    {
        return 0.0;
    }

    const double firstValue = values->getValue (0), secondValue = values->getValue (1);
    const auto firstSpeed = speeds->getValue (0), secondSpeed = speeds->getValue (1);
    // A range of one value has no slope; returning its first speed avoids a division by zero.
    if (firstValue == secondValue)
        return firstSpeed;
    // 96 in 65 to 127 lies halfway: 0.1 + 0.9 * 31 / 62 = 0.55. On the backward side 21 gives -1 +
    // 0.9 * 21 / 63 = -0.7.
    return firstSpeed + (secondSpeed - firstSpeed) * (value - firstValue) / (secondValue - firstValue);
}
} // namespace midi
