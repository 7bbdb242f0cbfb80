#include "midi/devices/MidiDeviceProvider.h"

#include <atomic>

namespace midi
{
namespace deviceprovider
{
/** Used while no provider of the system's devices is installed: it lists nothing, so
    every open fails as it does for an absent device. */
class NoDevices final : public MidiDeviceProvider
{
public:
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return {}; }
    std::unique_ptr<MidiInputDevice> openInput (const juce::String&, MidiInputDeviceCallback&) override { return nullptr; }
    std::unique_ptr<MidiOutputDevice> openOutput (const juce::String&) override { return nullptr; }
};

std::atomic<MidiDeviceProvider*>& installed()
{
    static std::atomic<MidiDeviceProvider*> provider { nullptr };
    return provider;
}
} // namespace deviceprovider

MidiDeviceProvider& MidiDeviceProvider::get()
{
    if (auto* provider = deviceprovider::installed().load (std::memory_order_acquire))
        return *provider;
    static deviceprovider::NoDevices none;
    return none;
}

MidiDeviceProvider::ScopedProvider::ScopedProvider (MidiDeviceProvider& provider)
    : previous (deviceprovider::installed().exchange (&provider, std::memory_order_acq_rel))
{
}

MidiDeviceProvider::ScopedProvider::~ScopedProvider()
{
    deviceprovider::installed().store (previous, std::memory_order_release);
}
} // namespace midi
