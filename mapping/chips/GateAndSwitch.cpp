/*
 * Emits the code for each listed pairing of chip and pin class; a pairing declared extern in the
 * header but absent here can fail to link.
 */
#include "mapping/chips/GateAndSwitch.h"

namespace mapping
{
template class Gate<control::ControlCommandPin>;
template class Gate<DoublePin>;
template class Gate<IntPin>;
template class Gate<LogicPin>;
template class Switch<control::ControlCommandPin>;
template class Switch<IntPin>;
template class Switch<LogicPin>;
template class Switch<TriggerPin>;
template class SwitchInv<LogicPin>;
template class SwitchInv<TriggerPin>;
template class SyncedInputsSwitch<control::ControlCommandPin>;
} // namespace mapping
