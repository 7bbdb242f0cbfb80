#pragma once

#include "control/centre/ControlCenter.h"
#include "control/controlled/tests/EngineDoubles.h"
#include "foundation/core/TimerSource.h"
#include "midi/devices/tests/FakeMidiDevices.h"

namespace shell_testing
{
/** What the program's MIDI steps run against in a test: the devices of a fake provider
    (none plugged), the inputs' poll on a clock the test turns, a control centre and a
    translator of the test's own. */
struct MidiStartParts
{
    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    core::ManualTimerSource clock;
    core::ScopedTimerSource timers { clock };
    control::ControlCenter centre;
    control::engine_doubles::AliasTableDouble aliases;
};
} // namespace shell_testing
