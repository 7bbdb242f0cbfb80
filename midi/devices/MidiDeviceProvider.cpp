#include "midi/devices/MidiDeviceProvider.h"

#include "midi/devices/SystemMidiDevices.h"

#include <atomic>

namespace midi
{
namespace
{
// Set and read on the message thread; atomic so that a device thread that asks (it
// should not) sees a whole pointer.
std::atomic<MidiDeviceProvider*> installedProvider { nullptr };
} // namespace

MidiDeviceProvider& MidiDeviceProvider::get()
{
    if (auto* installed = installedProvider.load (std::memory_order_acquire))
        return *installed;
    return SystemMidiDevices::getInstance();
}

MidiDeviceProvider::ScopedProvider::ScopedProvider (MidiDeviceProvider& provider)
    : previous (installedProvider.exchange (&provider, std::memory_order_acq_rel))
{
}

MidiDeviceProvider::ScopedProvider::~ScopedProvider()
{
    installedProvider.store (previous, std::memory_order_release);
}
} // namespace midi
