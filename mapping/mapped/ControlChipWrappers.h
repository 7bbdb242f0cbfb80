#pragma once

#include "control/chips/ActionTrigger.h"
#include "control/chips/CommandSink.h"
#include "control/chips/CommandSource.h"
#include "control/chips/KeyboardEventSource.h"
#include "mapping/mapped/Chip.h"
#include "mapping/mapped/TestChip.h"

/** The wrappers of the control model's chips, which end every preset circuit, and
    of the test chip with action-kind pins. "ActionTrigger" is wrapped by
    `NullaryActionTrigger`, "MappedTest" by `MappedTestChip`; every other wrapper
    answers its registered name as its type name. */
namespace mapped
{
QUELBRANE_MAPPED_WRAPPER (NullaryActionTrigger, control::NullaryActionTrigger)
QUELBRANE_MAPPED_WRAPPER (LogicActionTrigger, control::LogicActionTrigger)
QUELBRANE_MAPPED_WRAPPER (NormalActionTrigger, control::NormalActionTrigger)
QUELBRANE_MAPPED_WRAPPER (PolarActionTrigger, control::PolarActionTrigger)
QUELBRANE_MAPPED_WRAPPER (IntegerActionTrigger, control::IntegerActionTrigger)
QUELBRANE_MAPPED_WRAPPER (RealActionTrigger, control::RealActionTrigger)
QUELBRANE_MAPPED_WRAPPER (ScratchActionTrigger, control::ScratchActionTrigger)
QUELBRANE_MAPPED_WRAPPER (ModifierActionTrigger, control::ModifierActionTrigger)
QUELBRANE_MAPPED_WRAPPER (CommandSink, control::CommandSink)
QUELBRANE_MAPPED_WRAPPER (CommandSource, control::CommandSource)
QUELBRANE_MAPPED_WRAPPER (KeyboardEventSource, control::KeyboardEventSource)
QUELBRANE_MAPPED_WRAPPER (MappedTestChip, mapped::TestChip)
} // namespace mapped
