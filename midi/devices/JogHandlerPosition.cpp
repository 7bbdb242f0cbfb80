/*
 * Turns the successive absolute values of a wheel into position steps, using the touch and timing
 * state of the base. `lastValue` and `valueBefore` hold the two latest remembered values; their
 * difference is the direction by which `positionStep` recognises a wheel passing its end.
 */
#include "midi/devices/JogHandlerPosition.h"

#include <cstdlib>

namespace midi
{
JogHandlerPosition::JogHandlerPosition() : msPerTick (new mapping::DoublePin (this)), builtInPeriod (new mapping::DoublePin (this))
{
    addInputPin ("Ms Per Tick", msPerTick, "1");
    addInputPin ("Built-in Period", builtInPeriod, "10");
}

void JogHandlerPosition::inputChanged (mapping::ChipPin* pin)
{
    if (handleTouchInput (pin) || ! isMidiInput (pin))
        return;

    // The cast relies on `isMidiInput` having let through just the four MIDI event pins.
    const auto& event = static_cast<MidiEventPin*> (pin)->getEvent();
    if (event.isHiResMsb())
        return;

    const auto value = eventValue (event);
    bool touchValue = touched;
    if (pitchBendWhenNoTouch->getValue())
    {
        touchValue = decidePitchBend (event);
    }
    else if (! touched && ! move->getValue())
    {
        // Both values move on while the wheel is idle, so the first touched event has a fresh
        // direction as well as a fresh starting value.
        valueBefore = lastValue;
        lastValue = (uint16_t) value;
        return;
    }

    touch->setValue (touchValue);
    if (builtInPeriod->getValue() > 0.0)
        defaultPeriod = builtInPeriod->getValue();

    const auto time = eventTime (event);
    const auto delta = timeDelta (time);
    double step = 0.0;
    if (pin == midi || pin == midi2)
        step = positionStep (value, event.isHiRes()) * sensitivityFactor();

    position->setValue (position->getValue() + step);
    velocity->setValue (step / delta);
    commitMotion (true, time);
}

double JogHandlerPosition::positionStep (int value, bool hiRes)
{
    if (isInNullZone (value))
        return 0.0;

    const int delta = value - lastValue;
    const int direction = lastValue - valueBefore;
    int step = delta;
    const bool sameDirection = (direction >= 0 && delta > 0) || (direction <= 0 && delta < 0);
    // Passing the end downwards works the same way: after 10 and 5, a value of 125 gives a delta
    // of +120 against a direction of -5, so the step is 120 - 128 = -8.
    if (delta != 0 && ! sameDirection)
    {
        const int threshold = hiRes ? 4096 : 32;
        const int range = hiRes ? 16384 : 128;
        if (std::abs (delta) >= threshold)
            step = delta < 0 ? delta + range : delta - range;
    }

    valueBefore = lastValue;
    lastValue = (uint16_t) value;
    return step * msPerTick->getValue();
}
} // namespace midi
