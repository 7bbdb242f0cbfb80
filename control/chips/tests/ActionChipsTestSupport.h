/*
 * Gives the trigger tests a sink that keeps a copy of each command reaching it, and a shared
 * target address.
 */
#pragma once

#include "control/chips/CommandSink.h"

#include <vector>

namespace control_testing
{
/** A command sink whose callback records every command it is handed. */
struct RecordingSink
{
    // The callback keeps the address of `commands`, so the struct has to stay where it was built
    // for as long as commands can arrive.
    RecordingSink() { sink->setCallback (&record, &commands); }

    static void record (const control::ControlCommand& command, void* userData)
    {
        static_cast<std::vector<control::ControlCommand>*> (userData)->push_back (command);
    }

    control::ControlCommandPin* input() const { return sink->getInput(); }

    core::Ref<control::CommandSink> sink { new control::CommandSink() };
    std::vector<control::ControlCommand> commands;
};

inline const control::ControlAddress someTarget { control::ControlFamily (3), control::ControlInstance (1), control::ControlSubIndex::None,
                                                  control::ControlNumber (0x12) };
} // namespace control_testing
