#pragma once

#include "mapping/core/Pins.h"

namespace mapping
{
/** A chip with one "input" and one "output" of the given pin classes, registered
    in that order with the input starting at "0". The converter bases of the
    normal and polar chips derive from it; their subclasses register any further
    inputs after these two. */
template <typename InputPinType, typename OutputPinType>
class ConverterChip : public Chip
{
protected:
    ConverterChip() : input (new InputPinType (this)), output (new OutputPinType (this))
    {
        addInputPin ("input", input, "0");
        addOutputPin ("output", output);
    }

    InputPinType* const input;
    OutputPinType* const output;
};
} // namespace mapping
