#pragma once

#include "control/addresses/ControlAddress.h"
#include "control/values/ControlValue.h"

#include <cmath>
#include <limits>

namespace control
{
/** Which way a control works: bit 0 input (accepts actions), bit 1 output
    (has a state that is read and published). */
enum ControlDirection : int32_t
{
    None = 0,
    In = 1,
    Out = 2,
    InOut = 3
};

/** What one control is: its address, value type, direction, texts and flags.
    A plain record copied by value. */
struct ControlDescription
{
    bool enabled = true;
    /** Not offered to the user for mapping. */
    bool hidden = false;
    /** The JUCE command shows a tick. */
    bool ticked = false;
    /** Read by learn mode to decide how a mapping is wired while learned. */
    bool learnLive = true;
    bool instanceWide = false;
    ControlDirection direction = In;
    int32_t valueType = ControlValue::NoType;
    ControlAddress address;
    juce::String name;
    juce::String description;
    ControlFamily family;
    /** The family name of "ctl" controls; "Application" or "Video" for application commands. */
    juce::String category;
    juce::String context;
    /** The values a Real control means, when it carries a range (a column gain in dB
        takes -12..12); NaN for none. Controllers and editors read it to scale their
        values; the control itself takes the value as it comes. */
    double minimum = std::numeric_limits<double>::quiet_NaN();
    double maximum = std::numeric_limits<double>::quiet_NaN();

    bool hasRange() const noexcept { return ! std::isnan (minimum) && ! std::isnan (maximum); }
    bool isInput() const noexcept { return (direction & In) != 0; }
    bool isOutput() const noexcept { return (direction & Out) != 0; }
};
} // namespace control
