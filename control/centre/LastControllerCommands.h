#pragma once

#include "control/values/ControlCommand.h"
#include "control/values/ControlState.h"
#include "foundation/core/Singleton.h"

#include <map>
#include <mutex>

namespace control
{
/** The last absolute value each controller sent, per address: the MIDI
    feedback asks `isNewToController` before sending a state back, so a
    controller never gets the value it has just sent echoed to it.

    A process-wide service (core::Singleton): created on first use and deleted
    by the control centre's destructor (`deleteInstance`), or at JUCE's
    shutdown when no centre did it. `record` runs on the thread of the command
    (message thread, MIDI input threads, remote threads), `isNewToController`
    on the state thread; the map has a lock of its own, held only for one
    look-up or one store and never while calling out. */
class LastControllerCommands : public core::Singleton<LastControllerCommands>
{
public:
    /** Stores the whole command under its address, replacing an earlier one,
        when its kind is one of the absolute ones (SetNormal,
        SetNormalTakeOver, SetPolar); other kinds are not kept. */
    void record (const ControlCommand& command);

    /** True when no command is stored for the state's address, or when the
        stored argument differs from the state's value (the stored command is
        then forgotten); false, keeping it, when they are equal. */
    bool isNewToController (const ControlState& state);

    static bool isRecordedKind (int32_t kind) noexcept;

private:
    friend class core::Singleton<LastControllerCommands>;
    LastControllerCommands() = default;

    std::mutex commandsLock;
    std::map<ControlAddress, ControlCommand> commands;
};
} // namespace control
