#pragma once

#include "engine/graph/device/VantorAudioIO.h"
#include "engine/graph/device/VirtualAudioIO.h"
#include "framework/settings/tests/SettingsTestProviders.h"
#include "testing/MessagePump.h"

#include <chrono>
#include <functional>
#include <memory>

namespace device_test
{
/** Keeps the warnings the audio host would show. */
struct RecordingHostNotifier : quelbrane_engine::AudioHostNotifier
{
    void showWarning (const juce::String&, const juce::String& text) override { texts.add (text); }
    juce::StringArray texts;
};

/** The standalone program's audio path for tests on real device types: the audio host over
    the device types given, the fixed-block adapter installed on it as the session installs
    it, and the processor given (which outlives the harness) connected to the adapter. The
    device state setting is declared on a settings manager of the harness's own. Message
    thread; pair it with JackDummyServer for a device without a sound card:

        device_test::JackDummyServer server (48000, 512);
        ASSERT_TRUE (server.start());
        device_test::AudioHostHarness harness (&device_test::JackDummyServer::addJackType, processor);
        const double wallMs = harness.play (3000); */
class AudioHostHarness
{
public:
    AudioHostHarness (std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)> types, juce::AudioProcessor& processor)
    {
        provider.add (quelbrane_engine::VantorAudioIO::deviceStateKey, [] (settings::SettingsRegistrar& r) {
            r.declare ("AudioDeviceState", settings::PropertyValue (juce::String()));
        });
        settingsManager.addProvider (provider);
        quelbrane_engine::AudioHostEnvironment environment;
        environment.settings = &settingsManager;
        environment.notifier = notifier;
        environment.deviceTypes = std::move (types);
        host = std::make_unique<quelbrane_engine::VantorAudioIO> (std::move (environment));
        adapter.setProcessor (&processor);
        host->setCallback (&adapter);
    }

    ~AudioHostHarness()
    {
        host->setCallback (nullptr);
        adapter.setProcessor (nullptr);
        host.reset();
        settingsManager.removeProvider (provider);
    }

    AudioHostHarness (const AudioHostHarness&) = delete;
    AudioHostHarness& operator= (const AudioHostHarness&) = delete;

    /** Runs the message loop for the given time while the device plays; answers the wall
        time that passed, in milliseconds. */
    double play (int milliseconds)
    {
        const auto start = std::chrono::steady_clock::now();
        quelbrane_testing::pumpFor (milliseconds);
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    /** Stores a device state (the device manager's XML) as the preferences page does. */
    void storeDeviceState (const juce::String& state)
    {
        settingsManager.setValue (quelbrane_engine::VantorAudioIO::deviceStateKey, settings::PropertyValue (state));
    }

    settings_testing::TableProvider provider;
    settings_testing::CountingManager settingsManager;
    std::shared_ptr<RecordingHostNotifier> notifier = std::make_shared<RecordingHostNotifier>();
    quelbrane_engine::VirtualAudioIO adapter { 2, 2 };
    std::unique_ptr<quelbrane_engine::VantorAudioIO> host;
};
} // namespace device_test
