#pragma once

#include "control/values/ControlAction.h"
#include "mapping/core/Pins.h"

#include <cstdint>
#include <vector>

namespace control
{
/** An enumeration pin that chooses an action kind among those taking one argument
    type: its items are the kinds' names ("SetNormal", ...) in kind order, the
    first being the default. The selected item is the pin's kind.

    Connects only to other kind pins (of any argument type); a connection passes the
    kind by its number, not by its position, so a pin that does not offer the kind
    is left without a selection (`getKind` answers `ControlAction::NoKind`).

    Threads: those of its circuit. */
class ControlActionKindPin : public mapping::EnumPin
{
public:
    /** `argumentType`: the `ControlValue` type the offered kinds take; -1 for the
        kinds without argument. */
    ControlActionKindPin (mapping::Chip* owner, int32_t argumentType);

    int32_t getArgumentType() const noexcept { return argumentType; }

    /** The selected kind, or `ControlAction::NoKind` without a selection. */
    int32_t getKind() const noexcept;
    /** Selects the kind (none when the pin does not offer it) and propagates. */
    void setKind (int32_t kind);
    /** Whether the pin offers the kind. */
    bool offers (int32_t kind) const noexcept { return indexOfKind (kind) >= 0; }

    bool canConnect (const mapping::ChipPin& other) const override;
    bool copyFrom (const mapping::ChipPin& source) override;

private:
    int indexOfKind (int32_t kind) const noexcept;

    const int32_t argumentType;
    /** Item index to kind number. */
    std::vector<int32_t> kinds;
};

/** "Trigger", "Reset", "Min", "Max", "ToggleLogic". */
class NullaryActionKindPin : public ControlActionKindPin
{
public:
    explicit NullaryActionKindPin (mapping::Chip* owner) : ControlActionKindPin (owner, ControlValue::NoType) {}
};

/** "SetLogic". */
class LogicActionKindPin : public ControlActionKindPin
{
public:
    explicit LogicActionKindPin (mapping::Chip* owner) : ControlActionKindPin (owner, ControlValue::Logic) {}
};

/** "SetInteger", "AddInteger". */
class IntegerActionKindPin : public ControlActionKindPin
{
public:
    explicit IntegerActionKindPin (mapping::Chip* owner) : ControlActionKindPin (owner, ControlValue::Integer) {}
};

/** "SetNormal", "AddNormal", "SubNormal", "SetNormalTakeOver". */
class NormalActionKindPin : public ControlActionKindPin
{
public:
    explicit NormalActionKindPin (mapping::Chip* owner) : ControlActionKindPin (owner, ControlValue::Normal) {}
};

/** "SetPolar", "AddPolar". */
class PolarActionKindPin : public ControlActionKindPin
{
public:
    explicit PolarActionKindPin (mapping::Chip* owner) : ControlActionKindPin (owner, ControlValue::Polar) {}
};

/** "SetReal", "AddReal". */
class RealActionKindPin : public ControlActionKindPin
{
public:
    explicit RealActionKindPin (mapping::Chip* owner) : ControlActionKindPin (owner, ControlValue::Real) {}
};

/** "SetScratch". */
class ScratchActionKindPin : public ControlActionKindPin
{
public:
    explicit ScratchActionKindPin (mapping::Chip* owner) : ControlActionKindPin (owner, ControlValue::ScratchValue) {}
};

/** "SetModifier", "ToggleModifier". */
class ModifierActionKindPin : public ControlActionKindPin
{
public:
    explicit ModifierActionKindPin (mapping::Chip* owner) : ControlActionKindPin (owner, ControlValue::Modifier) {}
};
} // namespace control
