#pragma once

#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/device/VirtualAudioIO.h"
#include "engine/graph/device/tests/FakeAudioDeviceType.h"
#include "framework/settings/tests/SettingsTestProviders.h"

#include <memory>

namespace standalone_test
{
/** The standalone program's audio path as the tests build it: the audio host over the fake
    device type, with the fixed-block adapter on it feeding `processor`. The processor must
    outlive the rig. Built and destroyed on the message thread. */
class StandaloneHostRig
{
public:
    explicit StandaloneHostRig (juce::AudioProcessor* processor)
    {
        provider.add (quelbrane_engine::VantorAudioIO::deviceStateKey, [] (settings::SettingsRegistrar& r) {
            r.declare ("AudioDeviceState", settings::PropertyValue (juce::String()));
        });
        settingsManager.addProvider (provider);
        quelbrane_engine::AudioHostEnvironment environment;
        environment.settings = &settingsManager;
        environment.deviceTypes = [rules = rules] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        { types.add (new device_test::FakeAudioDeviceType (rules)); };
        host = std::make_unique<quelbrane_engine::VantorAudioIO> (std::move (environment));
        adapter.setProcessor (processor);
        host->setCallback (&adapter);
    }

    ~StandaloneHostRig()
    {
        host->setCallback (nullptr);
        adapter.setProcessor (nullptr);
        host.reset();
        settingsManager.removeProvider (provider);
    }

    device_test::FakeAudioDevice* device()
    {
        return dynamic_cast<device_test::FakeAudioDevice*> (host->getDeviceManager().getCurrentAudioDevice());
    }

    quelbrane_engine::VantorAudioIO& audioHost() { return *host; }

private:
    settings_testing::TableProvider provider;
    settings_testing::CountingManager settingsManager;
    std::shared_ptr<device_test::FakeDeviceRules> rules = std::make_shared<device_test::FakeDeviceRules>();
    quelbrane_engine::VirtualAudioIO adapter { 2, 2 };
    std::unique_ptr<quelbrane_engine::VantorAudioIO> host;
};
} // namespace standalone_test
