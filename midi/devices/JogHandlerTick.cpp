/*
 * Turns relative tick values into position steps. An event passes the touch or pitch-bend gate,
 * gets its time delta, and has its value scaled by `tickAmount` to whole ticks and then to
 * "Position" units. The pin it came in on decides whether the direction is fixed or found from the
 * value ranges.
 */
#include "midi/devices/JogHandlerTick.h"

namespace midi
{
namespace
{
constexpr int defaultTicksPerTurn = 128;
}

JogHandlerTick::JogHandlerTick()
    : backwardTickIncrementRange (new mapping::Int2Pin (this)),
      backwardValueRange (new mapping::UnsignedShort2Pin (this)),
      forwardTickIncrementRange (new mapping::Int2Pin (this)),
      forwardValueRange (new mapping::UnsignedShort2Pin (this)),
      ticksPerTurn (new mapping::IntPin (this)),
      msPerTurn (new mapping::DoublePin (this)),
      builtInPeriod (new mapping::DoublePin (this))
{
    addInputPin ("Backward Tick Increment Range", backwardTickIncrementRange, "-64 -1");
    addInputPin ("Backward Value Range", backwardValueRange, "0 63");
    addInputPin ("Forward Tick Increment Range", forwardTickIncrementRange, "1 63");
    addInputPin ("Forward Value Range", forwardValueRange, "65 127");
    addInputPin ("Ticks Per Turn", ticksPerTurn, "128");
    addInputPin ("Ms Per Turn", msPerTurn, "10");
    addInputPin ("Built-in Period", builtInPeriod, "10");
}

void JogHandlerTick::inputChanged (mapping::ChipPin* pin)
{
    if (handleTouchInput (pin) || ! isMidiInput (pin))
        return;

    const auto& event = static_cast<MidiEventPin*> (pin)->getEvent();
    bool touchValue = touched;
    if (pitchBendWhenNoTouch->getValue())
        touchValue = decidePitchBend (event);
    else if (! touched && ! move->getValue())
        return;

    touch->setValue (touchValue);
    if (builtInPeriod->getValue() > 0.0)
        defaultPeriod = builtInPeriod->getValue();

    const auto value = eventValue (event);
    const auto time = eventTime (event);
    // This has to follow `decidePitchBend`, which may store this event's time so that the delta
    // becomes the default period.
    const auto delta = timeDelta (time);
    const auto ticks = pin == midiForward    ? tickAmount (value, Direction::forward)
                       : pin == midiBackward ? tickAmount (value, Direction::backward)
                                             : tickAmount (value);

    const auto step = ticks * sensitivityFactor();
    position->setValue (position->getValue() + step);
    velocity->setValue (step / delta);
    commitMotion (shouldUsePosition->getValue(), time);
}

double JogHandlerTick::tickAmount (int value, Direction direction) const
{
    // Checked here as well as in the overload without a direction, because "Midi Forward" and
    // "Midi Backward" come straight to this one.
    if (isInNullZone (value))
        return 0.0;

    const auto& increments = direction == Direction::forward ? *forwardTickIncrementRange : *backwardTickIncrementRange;
    const auto& values = direction == Direction::forward ? *forwardValueRange : *backwardValueRange;
    // The 64-bit type holds the product below, since an increment may use the full `int` range and
    // a value difference up to 65535.
    const int64_t firstIncrement = increments.getValue (0), secondIncrement = increments.getValue (1);
    const int64_t firstValue = values.getValue (0), secondValue = values.getValue (1);

    // Whole ticks, truncated toward zero: 96 of 65..127 onto 1..4 is 2 ticks, not 2.5.
    const auto ticks = firstValue == secondValue
                           ? firstIncrement
                           : (secondIncrement - firstIncrement) * (value - firstValue) / (secondValue - firstValue) + firstIncrement;

    const auto turn = ticksPerTurn->getValue() > 0 ? ticksPerTurn->getValue() : defaultTicksPerTurn;
    // Three ticks at the defaults move 10 * 3 / 128 = 0.234375. Converting to double before
    // dividing keeps the fraction.
    return msPerTurn->getValue() * (double) ticks / turn;
}

double JogHandlerTick::tickAmount (int value) const
{
    if (isInNullZone (value))
        return 0.0;
    // Forward is tried first and takes a value that lies in both ranges.
    if (isInValueRange (*forwardValueRange, value))
        return tickAmount (value, Direction::forward);
    if (isInValueRange (*backwardValueRange, value))
        return tickAmount (value, Direction::backward);
    return 0.0;
}
} // namespace midi
