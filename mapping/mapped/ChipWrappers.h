#pragma once

#include "control/chips/ControlCommandPin.h"
#include "mapping/chips/Countdown.h"
#include "mapping/chips/DifferenceChips.h"
#include "mapping/chips/FactorChips.h"
#include "mapping/chips/GateAndSwitch.h"
#include "mapping/chips/IntegerChips.h"
#include "mapping/chips/LogicChips.h"
#include "mapping/chips/Metronom.h"
#include "mapping/chips/NormalChips.h"
#include "mapping/chips/NormalRangeChips.h"
#include "mapping/chips/PolarChips.h"
#include "mapping/chips/TestChip.h"
#include "mapping/chips/TriggerChips.h"
#include "mapping/mapped/Chip.h"
#include "midi/devices/JogHandlerPosition.h"
#include "midi/devices/JogHandlerSpeed.h"
#include "midi/devices/JogHandlerTick.h"
#include "midi/devices/MidiEventChips.h"

/** The wrappers of the chip types that graph documents name, one class per type.
    Each wraps a new chip of the class it names (in `midi` or `mapping`) and answers
    its registered name as its type name; "MappingTest" is wrapped by
    `MappingTestChip`. The viewer wrappers are in ViewerWrappers.h, the wrappers of
    the control model's chips in ControlChipWrappers.h. */
namespace mapped
{
// MIDI chips.
QUELBRANE_MAPPED_WRAPPER (MidiEventGenerator, midi::MidiEventGenerator)
QUELBRANE_MAPPED_WRAPPER (MidiEventDispatch, midi::MidiEventDispatch)
QUELBRANE_MAPPED_WRAPPER (MidiEventFilter, midi::MidiEventFilter)
QUELBRANE_MAPPED_WRAPPER (MidiEventValueRetriever, midi::MidiEventValueRetriever)
QUELBRANE_MAPPED_WRAPPER (MidiEventSource, midi::MidiEventSource)
QUELBRANE_MAPPED_WRAPPER (JogHandlerTick, midi::JogHandlerTick)
QUELBRANE_MAPPED_WRAPPER (JogHandlerPosition, midi::JogHandlerPosition)
QUELBRANE_MAPPED_WRAPPER (JogHandlerSpeed, midi::JogHandlerSpeed)

// Logic and trigger chips.
QUELBRANE_MAPPED_WRAPPER (LogicInvert, mapping::LogicInvert)
QUELBRANE_MAPPED_WRAPPER (LogicFilter, mapping::LogicFilter)
QUELBRANE_MAPPED_WRAPPER (LogicAnd, mapping::LogicAnd)
QUELBRANE_MAPPED_WRAPPER (LogicOr, mapping::LogicOr)
QUELBRANE_MAPPED_WRAPPER (LogicXor, mapping::LogicXor)
QUELBRANE_MAPPED_WRAPPER (LogicOn, mapping::LogicOn)
QUELBRANE_MAPPED_WRAPPER (LogicOff, mapping::LogicOff)
QUELBRANE_MAPPED_WRAPPER (LogicToTrigger, mapping::LogicToTrigger)

// Normal and polar conversion chips.
QUELBRANE_MAPPED_WRAPPER (NormalInvert, mapping::NormalInvert)
QUELBRANE_MAPPED_WRAPPER (NormalMap, mapping::NormalMap)
QUELBRANE_MAPPED_WRAPPER (NormalCenter, mapping::NormalCenter)
QUELBRANE_MAPPED_WRAPPER (NormalMapToPolar, mapping::NormalMapToPolar)
QUELBRANE_MAPPED_WRAPPER (NormalDiscretizeToInteger, mapping::NormalDiscretizeToInteger)
QUELBRANE_MAPPED_WRAPPER (NormalMapToInteger, mapping::NormalMapToInteger)
QUELBRANE_MAPPED_WRAPPER (NormalDiscretizeToSelector, mapping::NormalDiscretizeToSelector)
QUELBRANE_MAPPED_WRAPPER (NormalMapToIncDecSelector, mapping::NormalMapToIncDecSelector)
QUELBRANE_MAPPED_WRAPPER (NormalMapToSelector, mapping::NormalMapToSelector)
QUELBRANE_MAPPED_WRAPPER (PolarSign, mapping::PolarSign)
QUELBRANE_MAPPED_WRAPPER (PolarNorm, mapping::PolarNorm)
QUELBRANE_MAPPED_WRAPPER (PolarAbs, mapping::PolarAbs)

// Factor, integer and difference chips.
QUELBRANE_MAPPED_WRAPPER (NormalFactor, mapping::NormalFactor)
QUELBRANE_MAPPED_WRAPPER (PolarFactor, mapping::PolarFactor)
QUELBRANE_MAPPED_WRAPPER (IntegerNormalFactor, mapping::IntegerNormalFactor)
QUELBRANE_MAPPED_WRAPPER (IntegerFactor, mapping::IntegerFactor)
QUELBRANE_MAPPED_WRAPPER (RoundedNormalIntegerFactor, mapping::RoundedNormalIntegerFactor)
QUELBRANE_MAPPED_WRAPPER (IntegerAccumulatorGate, mapping::IntegerAccumulatorGate)
QUELBRANE_MAPPED_WRAPPER (IntegerAbs, mapping::IntegerAbs)
QUELBRANE_MAPPED_WRAPPER (IntegerDifferenciation, mapping::IntegerDifferenciation)
QUELBRANE_MAPPED_WRAPPER (MidiValueWrappingDifferenciation, mapping::MidiValueWrappingDifferenciation)
QUELBRANE_MAPPED_WRAPPER (HiResMidiValueWrappingDifferenciation, mapping::HiResMidiValueWrappingDifferenciation)
QUELBRANE_MAPPED_WRAPPER (RoundDoubleToInteger, mapping::RoundDoubleToInteger)
QUELBRANE_MAPPED_WRAPPER (IntegerSign, mapping::IntegerSign)

// Timed chips.
QUELBRANE_MAPPED_WRAPPER (Countdown, mapping::Countdown)
QUELBRANE_MAPPED_WRAPPER (Metronom, mapping::Metronom)

// Template chips.
QUELBRANE_MAPPED_WRAPPER (MidiEventToTrigger, mapping::ToTrigger<midi::MidiEventPin>)
QUELBRANE_MAPPED_WRAPPER (NormalToTrigger, mapping::ToTrigger<mapping::NormalPin>)
QUELBRANE_MAPPED_WRAPPER (GateCommand, mapping::Gate<control::ControlCommandPin>)
QUELBRANE_MAPPED_WRAPPER (GateDoubleValue, mapping::Gate<mapping::DoublePin>)
QUELBRANE_MAPPED_WRAPPER (GateLogicValue, mapping::Gate<mapping::LogicPin>)
QUELBRANE_MAPPED_WRAPPER (GateIntegerValue, mapping::Gate<mapping::IntPin>)
QUELBRANE_MAPPED_WRAPPER (SwitchLogic, mapping::Switch<mapping::LogicPin>)
QUELBRANE_MAPPED_WRAPPER (SwitchTrigger, mapping::Switch<mapping::TriggerPin>)
QUELBRANE_MAPPED_WRAPPER (SwitchInvLogic, mapping::SwitchInv<mapping::LogicPin>)
QUELBRANE_MAPPED_WRAPPER (SwitchInvTrigger, mapping::SwitchInv<mapping::TriggerPin>)
QUELBRANE_MAPPED_WRAPPER (SwitchCommand, mapping::Switch<control::ControlCommandPin>)
QUELBRANE_MAPPED_WRAPPER (SyncedInputsSwitchCommand, mapping::SyncedInputsSwitch<control::ControlCommandPin>)
QUELBRANE_MAPPED_WRAPPER (SwitchInteger, mapping::Switch<mapping::IntPin>)

// Test chips.
QUELBRANE_MAPPED_WRAPPER (MappingTestChip, mapping::TestChip)

/** The one wrapper that passes its chip constructor arguments: range 0.5 to 1.
    The chip's default texts then set both ends while it registers its pins, so a
    new chip reads 0 to 1 all the same. */
class NormalInRange final : public WrapperOf<NormalInRange, mapping::NormalInRange>
{
public:
    static constexpr const char* typeText = "NormalInRange";
    NormalInRange() : WrapperOf (new mapping::NormalInRange (0.5, 1.0)) {}
};
} // namespace mapped
