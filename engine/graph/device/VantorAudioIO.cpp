#include "engine/graph/device/VantorAudioIO.h"

#include "foundation/core/GuardedXml.h"

#include "effects/zelp/Primitives.h"
#include "foundation/core/RealtimeChecks.h"
#include "framework/services/PowerEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <thread>

namespace quelbrane_engine
{
namespace
{
const char* const vantorNoDeviceText = "Couldn't open an output device!";
const char* const vantorNoDeviceFoundText = "No audio device was found";

// How long setCallback waits for a running device callback to end: a callback lasts a
// few milliseconds, and a device thread that takes longer is hung.
constexpr auto vantorCallbackSwapTimeout = std::chrono::milliseconds (2000);

AudioHostEnvironment& vantorInstalledEnvironment()
{
    static AudioHostEnvironment environment;
    return environment;
}

class VantorMessageBoxNotifier final : public AudioHostNotifier
{
public:
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
    }
};
} // namespace

std::unique_ptr<AudioHostNotifier> AudioHostNotifier::createMessageBoxNotifier()
{
    return std::make_unique<VantorMessageBoxNotifier>();
}

void VantorAudioIO::setEnvironment (AudioHostEnvironment newEnvironment)
{
    vantorInstalledEnvironment() = std::move (newEnvironment);
}

VantorAudioIO::VantorAudioIO() : VantorAudioIO (vantorInstalledEnvironment())
{
}

VantorAudioIO::VantorAudioIO (AudioHostEnvironment hostEnvironment) : environment (std::move (hostEnvironment))
{
    if (environment.notifier == nullptr)
        environment.notifier = AudioHostNotifier::createMessageBoxNotifier();

    deviceManager = std::make_unique<VantorDeviceManager> (environment.deviceTypes);
    const auto error = openDefaultDevice();
    if (error.isNotEmpty())
        warnNoDevice (error);
    lastError = error;

    deviceManager->addAudioCallback (this);

    powerMonitor = std::make_unique<win_PowerMonitor>();
    powerMonitor->setResumeCallback (&VantorAudioIO::powerResumed, this);

    if (environment.settings != nullptr)
        environment.settings->addListener (this);
}

VantorAudioIO::~VantorAudioIO()
{
    if (environment.settings != nullptr)
        environment.settings->removeListener (this);
    if (environment.sessionHooks != nullptr)
    {
        environment.sessionHooks->stopRecordingIfRunning();
        environment.sessionHooks->recordingEnded();
    }
    powerMonitor.reset();
    // The device stops here while this object is whole; the engine callback hears it.
    deviceManager->removeAudioCallback (this);
    deviceManager.reset();
}

juce::String VantorAudioIO::openDefaultDevice()
{
    auto error = deviceManager->initialise (2, 2, nullptr, true, {}, nullptr);
    if (error.isNotEmpty())
        error = deviceManager->initialise (0, 2, nullptr, true, {}, nullptr);
    // JUCE finds nothing wrong in a machine without any device (no server, no card): the
    // performer must still be told that nothing will sound.
    if (error.isEmpty() && deviceManager->getCurrentAudioDevice() == nullptr)
        error = vantorNoDeviceFoundText;
    return error;
}

void VantorAudioIO::warnNoDevice (const juce::String& error)
{
    auto title = environment.applicationName;
    if (title.isEmpty())
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            title = app->getApplicationName();
    environment.notifier->showWarning (title, juce::String (vantorNoDeviceText) + "\n\n" + error);
}

void VantorAudioIO::openFromState (const juce::String& state)
{
    // The stored device state comes from the settings file or the plug-in host.
    const auto xml = core::GuardedXml::parse (state).root;
    lastError = deviceManager->initialise (2, 2, xml.get(), true, {}, nullptr);
}

void VantorAudioIO::openDeviceFromSettings()
{
    const auto state = environment.settings != nullptr ? environment.settings->getValue (deviceStateKey).getString() : juce::String();
    if (state.isNotEmpty())
    {
        openFromState (state);
        return;
    }
    const auto error = openDefaultDevice();
    if (error.isNotEmpty())
        warnNoDevice (error);
}

void VantorAudioIO::settingChanged (settings::SettingsManager* manager, int key)
{
    if (key != deviceStateKey || manager == nullptr)
        return;
    const auto state = manager->getValue (key).getString();
    if (state.isNotEmpty())
        openFromState (state);
}

bool VantorAudioIO::resetToDefaultDevice()
{
    if (openDefaultDevice().isNotEmpty())
        return false;
    if (environment.settings != nullptr)
        environment.settings->setValue (deviceStateKey, settings::PropertyValue (juce::String()));
    return true;
}

void VantorAudioIO::restartDevice()
{
    if (getCurrentDevice() == nullptr)
        return;
    deviceManager->closeAudioDevice();
    deviceManager->restartLastAudioDevice();
    const juce::ScopedLock sl (controlLock);
    currentDevice = deviceManager->getCurrentAudioDevice();
}

void VantorAudioIO::powerResumed (void* context)
{
    // After a sleep the device's handles may be stale while its set-up is unchanged, and
    // the device manager keeps an unchanged set-up open: close it, so that opening from the
    // saved state really opens the device again.
    auto& host = *static_cast<VantorAudioIO*> (context);
    host.deviceManager->closeAudioDevice();
    host.openDeviceFromSettings();
}

juce::String VantorAudioIO::getLastError() const
{
    return lastError;
}

double VantorAudioIO::getElapsedMs() const
{
    return elapsedMs.load();
}

juce::AudioIODevice* VantorAudioIO::getCurrentDevice() const
{
    const juce::ScopedLock sl (controlLock);
    return currentDevice;
}

juce::AudioDeviceManager& VantorAudioIO::getDeviceManager()
{
    return *deviceManager;
}

void VantorAudioIO::waitForRunningCallback()
{
    const auto ticket = callbackEpoch.takeTicket();
    const auto deadline = std::chrono::steady_clock::now() + vantorCallbackSwapTimeout;
    while (! callbackEpoch.hasMovedPast (ticket) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    jassert (callbackEpoch.hasMovedPast (ticket));
}

void VantorAudioIO::setCallback (juce::AudioIODeviceCallback* callback)
{
    juce::AudioIODevice* runningDevice = nullptr;
    {
        const juce::ScopedLock sl (controlLock);
        if (callback == engineCallback.load())
            return;
        runningDevice = started ? currentDevice : nullptr;
    }
    // Outside the lock, as JUCE's device manager does: a callback's start may prepare a
    // processor that takes locks of its own.
    if (callback != nullptr && runningDevice != nullptr)
        callback->audioDeviceAboutToStart (runningDevice);

    juce::AudioIODeviceCallback* replaced = nullptr;
    {
        const juce::ScopedLock sl (controlLock);
        // Message thread -> device thread: the next device callback loads the new pointer.
        replaced = engineCallback.exchange (callback);
    }
    // Once the epoch has moved past, no device callback that loaded the replaced one runs.
    waitForRunningCallback();
    if (replaced != nullptr)
        replaced->audioDeviceStopped();
}

void VantorAudioIO::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const juce::ScopedLock sl (controlLock);
    started = true;
    currentDevice = device;
    audioThreadId.store (nullptr);
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const int bufferSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    deviceSampleRate.store (rate);
    if (auto* callback = engineCallback.load())
        callback->audioDeviceAboutToStart (device);
    blockLengthMs.store (rate > 0.0 ? bufferSize * 1000.0 / rate : 0.0);
}

void VantorAudioIO::audioDeviceStopped()
{
    const juce::ScopedLock sl (controlLock);
    if (environment.sessionHooks != nullptr)
        environment.sessionHooks->stopRecordingIfRunning();
    if (auto* callback = engineCallback.load())
        callback->audioDeviceStopped();
    currentDevice = nullptr;
}

void VantorAudioIO::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                      int numOutputs, int numSamples,
                                                      const juce::AudioIODeviceCallbackContext& context)
{
    if (audioThreadId.load() == nullptr)
        audioThreadId.store (juce::Thread::getCurrentThreadId());

    const core::ScopedRealtimeThread deviceThread;
    {
        const core::RenderEpoch::ScopedBlock block (callbackEpoch);
        if (auto* callback = engineCallback.load())
            callback->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        else if (outputs != nullptr)
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    zelp::zeroFloats (outputs[c], numSamples);
    }
    // Only this thread writes the count; a device without a rate plays no time.
    if (const double rate = deviceSampleRate.load(); rate > 0.0 && numSamples > 0)
        elapsedMs.store (elapsedMs.load() + numSamples / rate * 1000.0);
}
} // namespace quelbrane_engine
