/*
 * Offers the host layer's drivers as the devices of one JUCE device type. A scan copies the driver
 * names into deviceNames, and the later queries and createDevice answer from that list without
 * asking the host again, so a scan has to come first.
 */
#include "engine/graph/device/asio/AsioAudioIODeviceType.h"

#include "engine/graph/device/asio/AsioAudioIODevice.h"
#include "engine/graph/device/asio/AsioDeviceSettings.h"

namespace pace
{
AsioAudioIODeviceType::AsioAudioIODeviceType (std::shared_ptr<AsioDriverHost> hostToUse)
    : juce::AudioIODeviceType ("ASIO"), host (std::move (hostToUse))
{
}

AsioAudioIODeviceType::~AsioAudioIODeviceType() = default;

void AsioAudioIODeviceType::scanForDevices()
{
    driverNames = {};
    // The limit keeps the loop inside the fixed name array whatever the host answers: -1 counts as
    // 0 and 70 as 64.
    const int count = juce::jlimit (0, maxAsioDrivers, host->getDriverNames (driverNames));

    deviceNames.clearQuick();
    for (int i = 0; i < count; ++i)
        deviceNames.add (decodeAsioName (driverNames[(size_t) i], *host));

    hasScanned = true;
}

juce::StringArray AsioAudioIODeviceType::getDeviceNames (bool) const
{
    jassert (hasScanned);
    return deviceNames;
}

int AsioAudioIODeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int AsioAudioIODeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    return device == nullptr ? -1 : deviceNames.indexOf (device->getName());
}

bool AsioAudioIODeviceType::hasSeparateInputsAndOutputs() const
{
    return false;
}

juce::AudioIODevice* AsioAudioIODeviceType::createDevice (const juce::String& outputDeviceName,
                                                          const juce::String& inputDeviceName)
{
    // JUCE's device manager asks for one side alone when it checks sample rates, with the
    // other name empty; a driver is both sides, so either name finds it.
    const auto& name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
    // A name that the last scan did not list gives null before any driver is loaded.
    if (! deviceNames.contains (name))
        return nullptr;

    return new AsioAudioIODevice (name, host);
}

juce::String AsioAudioIODeviceType::getDefaultDeviceName() const
{
    // StringArray answers an empty string for an index out of range, so an empty list needs no
    // check.
    return deviceNames[getDefaultDeviceIndex (false)];
}

std::unique_ptr<juce::AudioIODeviceType> createAsioAudioIODeviceType()
{
    return std::make_unique<AsioAudioIODeviceType>();
}
} // namespace pace
