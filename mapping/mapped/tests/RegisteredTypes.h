/*
 * Spells out what the plug-in's registry is expected to contain, as a constant table that tests
 * compare with the real registry. PluginTest.cpp reads it in three ways: the names as an ordered
 * list, the number of rows as the expected type count, and each row as the parameter of one test
 * run. A change to the registry therefore needs the matching change here. The wrapper headers are
 * included because typeid needs each chip class to be a complete type.
 */
#pragma once

#include "mapping/mapped/ChipWrappers.h"
#include "mapping/mapped/ControlChipWrappers.h"
#include "mapping/mapped/ViewerWrappers.h"

#include <typeinfo>
#include <vector>

/** Every chip type the plug-in offers, in the registry's order (ascending,
    case-sensitive): the registered name, the wrapper's type name and the exact
    class of the chip a new object wraps. */
namespace mapped_testing
{
// A plain aggregate, filled by position. The first two members have the same type, so swapping
// them in a row still compiles and shows up only as a failing test. The reference member leaves
// rows copyable but not assignable, so the rows cannot be sorted in place and have to be written
// in order.
struct RegisteredType
{
    // The key handed to the factory, matched case-sensitively. It also becomes the suffix of a
    // GoogleTest test name, so it has to be unique and made of letters, digits or underscores.
    const char* name;
    // What a created object answers from typeName(). It equals the registered name except in the
    // rows ActionTrigger, MappedTest and MappingTest. It is no lookup key: creating
    // "NullaryActionTrigger" yields null, while "ActionTrigger" yields an object whose type name
    // is "NullaryActionTrigger".
    const char* typeName;
    // Compared with the typeid of the chip itself, so it must name the most derived class, and
    // template arguments count: Gate<IntPin> does not match the GateDoubleValue row. Keeping a
    // reference is sound because type_info objects live until the program ends.
    const std::type_info& chipClass;
};

// Builds the table on the first call and returns the same vector each time, so references to its
// rows stay valid for later callers. Being inline, the function and its static are shared by all
// source files that include this header.
inline const std::vector<RegisteredType>& registeredTypes()
{
    // The order of the rows is part of the expectation, since the name list is compared element by
    // element. Names sort character by character and a prefix comes first: LogicOff stands before
    // LogicOn because 'f' is less than 'n', and NormalMap stands before NormalMapToInteger. A new
    // type goes in at its sorted place. One that would become the first or last row also changes
    // the two literals that PluginTest.cpp checks for the ends of the list.
    static const std::vector<RegisteredType> types {
        { "ActionTrigger", "NullaryActionTrigger", typeid (control::NullaryActionTrigger) },
        { "CommandSink", "CommandSink", typeid (control::CommandSink) },
        { "CommandSource", "CommandSource", typeid (control::CommandSource) },
        { "CommandViewer", "CommandViewer", typeid (mapped::CommandViewerChip) },
        { "Countdown", "Countdown", typeid (mapping::Countdown) },
        { "GateCommand", "GateCommand", typeid (mapping::Gate<control::ControlCommandPin>) },
        { "GateDoubleValue", "GateDoubleValue", typeid (mapping::Gate<mapping::DoublePin>) },
        { "GateIntegerValue", "GateIntegerValue", typeid (mapping::Gate<mapping::IntPin>) },
        { "GateLogicValue", "GateLogicValue", typeid (mapping::Gate<mapping::LogicPin>) },
        { "HiResMidiValueWrappingDifferenciation", "HiResMidiValueWrappingDifferenciation", typeid (mapping::HiResMidiValueWrappingDifferenciation) },
        { "IntegerAbs", "IntegerAbs", typeid (mapping::IntegerAbs) },
        { "IntegerAccumulatorGate", "IntegerAccumulatorGate", typeid (mapping::IntegerAccumulatorGate) },
        { "IntegerActionTrigger", "IntegerActionTrigger", typeid (control::IntegerActionTrigger) },
        { "IntegerDifferenciation", "IntegerDifferenciation", typeid (mapping::IntegerDifferenciation) },
        { "IntegerFactor", "IntegerFactor", typeid (mapping::IntegerFactor) },
        { "IntegerNormalFactor", "IntegerNormalFactor", typeid (mapping::IntegerNormalFactor) },
        { "IntegerSign", "IntegerSign", typeid (mapping::IntegerSign) },
        { "JogHandlerPosition", "JogHandlerPosition", typeid (midi::JogHandlerPosition) },
        { "JogHandlerSpeed", "JogHandlerSpeed", typeid (midi::JogHandlerSpeed) },
        { "JogHandlerTick", "JogHandlerTick", typeid (midi::JogHandlerTick) },
        { "KeyboardEventSource", "KeyboardEventSource", typeid (control::KeyboardEventSource) },
        { "LogicActionTrigger", "LogicActionTrigger", typeid (control::LogicActionTrigger) },
        { "LogicAnd", "LogicAnd", typeid (mapping::LogicAnd) },
        { "LogicFilter", "LogicFilter", typeid (mapping::LogicFilter) },
        { "LogicInvert", "LogicInvert", typeid (mapping::LogicInvert) },
        { "LogicOff", "LogicOff", typeid (mapping::LogicOff) },
        { "LogicOn", "LogicOn", typeid (mapping::LogicOn) },
        { "LogicOr", "LogicOr", typeid (mapping::LogicOr) },
        { "LogicToTrigger", "LogicToTrigger", typeid (mapping::LogicToTrigger) },
        { "LogicXor", "LogicXor", typeid (mapping::LogicXor) },
        { "MappedTest", "MappedTestChip", typeid (mapped::TestChip) },
        { "MappingTest", "MappingTestChip", typeid (mapping::TestChip) },
        { "Metronom", "Metronom", typeid (mapping::Metronom) },
        { "MidiEventDispatch", "MidiEventDispatch", typeid (midi::MidiEventDispatch) },
        { "MidiEventFilter", "MidiEventFilter", typeid (midi::MidiEventFilter) },
        { "MidiEventGenerator", "MidiEventGenerator", typeid (midi::MidiEventGenerator) },
        { "MidiEventSource", "MidiEventSource", typeid (midi::MidiEventSource) },
        { "MidiEventToTrigger", "MidiEventToTrigger", typeid (mapping::ToTrigger<midi::MidiEventPin>) },
        { "MidiEventValueRetriever", "MidiEventValueRetriever", typeid (midi::MidiEventValueRetriever) },
        { "MidiIOSelector", "MidiIOSelector", typeid (mapped::MidiIOSelectorChip) },
        { "MidiValueWrappingDifferenciation", "MidiValueWrappingDifferenciation", typeid (mapping::MidiValueWrappingDifferenciation) },
        { "ModifierActionTrigger", "ModifierActionTrigger", typeid (control::ModifierActionTrigger) },
        { "NormalActionTrigger", "NormalActionTrigger", typeid (control::NormalActionTrigger) },
        { "NormalCenter", "NormalCenter", typeid (mapping::NormalCenter) },
        { "NormalDiscretizeToInteger", "NormalDiscretizeToInteger", typeid (mapping::NormalDiscretizeToInteger) },
        { "NormalDiscretizeToSelector", "NormalDiscretizeToSelector", typeid (mapping::NormalDiscretizeToSelector) },
        { "NormalFactor", "NormalFactor", typeid (mapping::NormalFactor) },
        { "NormalHistory", "NormalHistory", typeid (mapped::NormalHistoryChip) },
        { "NormalInRange", "NormalInRange", typeid (mapping::NormalInRange) },
        { "NormalInvert", "NormalInvert", typeid (mapping::NormalInvert) },
        { "NormalMap", "NormalMap", typeid (mapping::NormalMap) },
        { "NormalMapToIncDecSelector", "NormalMapToIncDecSelector", typeid (mapping::NormalMapToIncDecSelector) },
        { "NormalMapToInteger", "NormalMapToInteger", typeid (mapping::NormalMapToInteger) },
        { "NormalMapToPolar", "NormalMapToPolar", typeid (mapping::NormalMapToPolar) },
        { "NormalMapToSelector", "NormalMapToSelector", typeid (mapping::NormalMapToSelector) },
        { "NormalToTrigger", "NormalToTrigger", typeid (mapping::ToTrigger<mapping::NormalPin>) },
        { "PolarAbs", "PolarAbs", typeid (mapping::PolarAbs) },
        { "PolarActionTrigger", "PolarActionTrigger", typeid (control::PolarActionTrigger) },
        { "PolarFactor", "PolarFactor", typeid (mapping::PolarFactor) },
        { "PolarNorm", "PolarNorm", typeid (mapping::PolarNorm) },
        { "PolarSign", "PolarSign", typeid (mapping::PolarSign) },
        { "RealActionTrigger", "RealActionTrigger", typeid (control::RealActionTrigger) },
        { "RoundDoubleToInteger", "RoundDoubleToInteger", typeid (mapping::RoundDoubleToInteger) },
        { "RoundedNormalIntegerFactor", "RoundedNormalIntegerFactor", typeid (mapping::RoundedNormalIntegerFactor) },
        { "ScratchActionTrigger", "ScratchActionTrigger", typeid (control::ScratchActionTrigger) },
        { "SwitchCommand", "SwitchCommand", typeid (mapping::Switch<control::ControlCommandPin>) },
        { "SwitchInteger", "SwitchInteger", typeid (mapping::Switch<mapping::IntPin>) },
        { "SwitchInvLogic", "SwitchInvLogic", typeid (mapping::SwitchInv<mapping::LogicPin>) },
        { "SwitchInvTrigger", "SwitchInvTrigger", typeid (mapping::SwitchInv<mapping::TriggerPin>) },
        { "SwitchLogic", "SwitchLogic", typeid (mapping::Switch<mapping::LogicPin>) },
        { "SwitchTrigger", "SwitchTrigger", typeid (mapping::Switch<mapping::TriggerPin>) },
        { "SyncedInputsSwitchCommand", "SyncedInputsSwitchCommand", typeid (mapping::SyncedInputsSwitch<control::ControlCommandPin>) },
    };
    return types;
}
} // namespace mapped_testing
