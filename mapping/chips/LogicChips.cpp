/*
 * Logic chips that keep no state beyond their pins: a set of either input recomputes from both
 * current values. The two-input gates share one pin layout and update path, and differ only in the
 * combine function that path calls.
 */
#include "mapping/chips/LogicChips.h"

namespace mapping
{
LogicCombination::LogicCombination()
    : input1 (new LogicPin (this)), input2 (new LogicPin (this)), output (new LogicPin (this))
{
    addInputPin ("input1", input1, "off");
    addInputPin ("input2", input2, "off");
    addOutputPin ("output", output);
}

void LogicCombination::inputChanged (ChipPin*)
{
    output->setValue (combine (input1->getValue(), input2->getValue()));
}

LogicInvert::LogicInvert()
    : on (new LogicPin (this)), input (new LogicPin (this)), output (new LogicPin (this))
{
    addInputPin ("on", on, "on");
    addInputPin ("input", input, "off");
    addOutputPin ("output", output);
}

void LogicInvert::inputChanged (ChipPin*)
{
    // Inequality serves as a switchable inverter: on and on give off, while off and on give on.
    output->setValue (on->getValue() != input->getValue());
}

LogicFilter::LogicFilter()
    : on (new LogicPin (this)), input (new LogicPin (this)), output (new LogicPin (this))
{
    addInputPin ("on", on, "on");
    addInputPin ("input", input, "off");
    addOutputPin ("output", output);
}

void LogicFilter::inputChanged (ChipPin*)
{
    // A mismatch sets nothing, so the output keeps its last value.
    if (input->getValue() == on->getValue())
        output->setValue (input->getValue());
}
} // namespace mapping
