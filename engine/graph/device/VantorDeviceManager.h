#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace quelbrane_engine
{
/** The standalone program's audio device manager: JUCE's own, with the program's
    driver-host device type ("ASIO", which lists no drivers on Linux) added after JUCE's
    types for this platform, or with a list of types a test gives instead.

    Owned by the audio host; message thread, like every JUCE device manager. */
class VantorDeviceManager : public juce::AudioDeviceManager
{
public:
    using TypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    /** An empty factory gives JUCE's types followed by the driver-host type. */
    explicit VantorDeviceManager (TypeFactory factory = {});

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    TypeFactory typeFactory;
};
} // namespace quelbrane_engine
