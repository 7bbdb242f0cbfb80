#pragma once

#include "engine/graph/device/asio/AsioDriverHost.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace pace
{
/** The "ASIO" entry of the audio device manager's list of device types: one device per
    driver the host layer lists.

    The audio host's device manager adds it to JUCE's own types (createAsioAudioIODeviceType).
    Owned by that manager; used on the message thread, like every JUCE device type. Linux's
    host layer lists no drivers, so there the type lists no devices.
*/
class AsioAudioIODeviceType final : public juce::AudioIODeviceType
{
public:
    explicit AsioAudioIODeviceType (std::shared_ptr<AsioDriverHost> host = getSystemAsioDriverHost());
    ~AsioAudioIODeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** The name at the default index, or empty when there is none. */
    juce::String getDefaultDeviceName() const;

private:
    std::shared_ptr<AsioDriverHost> host;
    AsioDriverNameList driverNames {};
    juce::StringArray deviceNames;
    bool hasScanned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsioAudioIODeviceType)
};

/** The type the audio host adds to its device manager's list (on this machine's host layer). */
std::unique_ptr<juce::AudioIODeviceType> createAsioAudioIODeviceType();
} // namespace pace
