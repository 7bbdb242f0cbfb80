/*
 * Remembers absolute controller commands by address and compares outgoing states with them under
 * one lock. A matching state leaves the command stored, so its repeats are recognised as well.
 */
#include "control/centre/LastControllerCommands.h"

namespace control
{
bool LastControllerCommands::isRecordedKind (int32_t kind) noexcept
{
    return kind == ControlAction::SetNormal || kind == ControlAction::SetNormalTakeOver || kind == ControlAction::SetPolar;
}

void LastControllerCommands::record (const ControlCommand& command)
{
    if (! isRecordedKind (command.getAction().getKind()))
        return;

    const std::lock_guard<std::mutex> lock (commandsLock);
    commands.insert_or_assign (command.getAddress(), command);
}

bool LastControllerCommands::isNewToController (const ControlState& state)
{
    const std::lock_guard<std::mutex> lock (commandsLock);
    const auto found = commands.find (state.getAddress());

    if (found == commands.end())
        return true;

    if (found->second.getAction().getArgument() == state.getValue())
        return false;

    // With 0.5 stored, a state of 0.7 erases the command, so a following 0.5 counts as new too.
    commands.erase (found);
    return true;
}
} // namespace control
