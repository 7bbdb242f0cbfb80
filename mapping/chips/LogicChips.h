#pragma once

#include "mapping/core/Pins.h"

/** Chips that combine, invert or filter logic values.

    Each sets its "output" on every set of an input, also when the result did not
    change, so a circuit re-emits on every controller event. Threads: driven by
    the thread that sets its inputs, one at a time (see `mapping::CircuitLock`). */
namespace mapping
{
/** Two logic inputs combined into one; the subclasses say how. */
class LogicCombination : public Chip
{
public:
    void inputChanged (ChipPin* pin) override;

protected:
    LogicCombination();
    virtual bool combine (bool a, bool b) const = 0;

private:
    LogicPin* const input1;
    LogicPin* const input2;
    LogicPin* const output;
};

/** "output" = "input1" and "input2". */
class LogicAnd : public LogicCombination
{
protected:
    bool combine (bool a, bool b) const override { return a && b; }
};

/** "output" = "input1" or "input2". */
class LogicOr : public LogicCombination
{
protected:
    bool combine (bool a, bool b) const override { return a || b; }
};

/** "output" on when "input1" and "input2" differ. */
class LogicXor : public LogicCombination
{
protected:
    bool combine (bool a, bool b) const override { return a != b; }
};

/** "output" = not "input" while "on" is on, "input" itself while it is off; a
    change of "on" alone recomputes. */
class LogicInvert : public Chip
{
public:
    LogicInvert();
    void inputChanged (ChipPin* pin) override;

private:
    LogicPin* const on;
    LogicPin* const input;
    LogicPin* const output;
};

/** Passes "input" only when it equals "on": with "on" on only on values pass,
    with it off only off values. A change of "on" that makes it equal to the
    current input passes that input. */
class LogicFilter : public Chip
{
public:
    LogicFilter();
    void inputChanged (ChipPin* pin) override;

private:
    LogicPin* const on;
    LogicPin* const input;
    LogicPin* const output;
};
} // namespace mapping
