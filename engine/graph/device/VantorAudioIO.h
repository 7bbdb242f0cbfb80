#pragma once

#include "engine/graph/device/AudioHostServices.h"
#include "engine/graph/device/VantorDeviceManager.h"
#include "foundation/core/RetiredObjects.h"
#include "foundation/core/Singleton.h"
#include "framework/settings/SettingsManager.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

class win_PowerMonitor;

namespace quelbrane_engine
{
/** The standalone program's audio host: owns the audio device manager, opened for two
    inputs and two outputs (no inputs when that fails), and forwards every device callback
    to one engine callback, the fixed-block adapter the session installs:

        auto& host = quelbrane_engine::VantorAudioIO::getInstance();
        host.setCallback (&adapter);   // the adapter hears it starts, then gets audio
        host.setCallback (nullptr);    // the adapter hears it stopped; silence follows

    It counts the milliseconds the device has played, keeps the audio thread's id, and
    re-opens the device when its saved state (engine setting 0xFF020005, the device
    manager's state as XML text) changes or the system resumes from sleep.

    One per process, made on first use with the environment the program's start-up set
    (`setEnvironment`) and deleted by the shutdown hook; tests make their own with an
    environment of their own. Everything but the device callback belongs to the message
    thread. The device thread never waits: it loads the engine callback from an atomic
    pointer and marks each callback on an epoch, and `setCallback` waits (bounded) for the
    epoch to move past before it tells the replaced callback that it stopped. */
class VantorAudioIO : public juce::AudioIODeviceCallback,
                      public settings::SettingsListener,
                      public core::Singleton<VantorAudioIO>
{
public:
    /** The engine setting that keeps the device manager's state. */
    static constexpr int deviceStateKey = static_cast<int> (0xFF020005u);

    /** The host made by `getInstance`, with the environment set by `setEnvironment`. */
    VantorAudioIO();
    explicit VantorAudioIO (AudioHostEnvironment environment);
    ~VantorAudioIO() override;

    /** The environment of the process-wide host; set before its first use. Message thread. */
    static void setEnvironment (AudioHostEnvironment environment);

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** Installs the engine callback (null removes it). A new callback hears that the
        running device starts before its first block; the replaced one hears that it
        stopped once no device callback can still be running it. */
    virtual void setCallback (juce::AudioIODeviceCallback* callback);

    /** Milliseconds of audio the device has played since the host was made. Any thread. */
    virtual double getElapsedMs() const;

    /** Opens the default device (two inputs, else none) and forgets the saved state;
        false, and the saved state kept, when no device opens. */
    virtual bool resetToDefaultDevice();

    virtual juce::AudioIODevice* getCurrentDevice() const;
    virtual juce::AudioDeviceManager& getDeviceManager();

    /** Opens the device from the saved state; with none, the default device (with the
        "Couldn't open an output device!" warning when none opens). */
    virtual void openDeviceFromSettings();

    /** Closes the running device and opens it again as it was; nothing while none runs. */
    virtual void restartDevice();

    /** The error of the last opening from the saved state (or at construction). */
    juce::String getLastError() const;

    /** The thread of the device's callbacks since it last started; null before its first. */
    juce::Thread::ThreadID getAudioThreadId() const noexcept { return audioThreadId.load(); }

    /** The length of one device block in milliseconds, as of the last device start. */
    double getBlockLengthMs() const noexcept { return blockLengthMs.load(); }

    void settingChanged (settings::SettingsManager* manager, int key) override;

private:
    juce::String openDefaultDevice();
    void openFromState (const juce::String& state);
    void warnNoDevice (const juce::String& error);
    void waitForRunningCallback();
    static void powerResumed (void* context);

    AudioHostEnvironment environment;
    std::unique_ptr<VantorDeviceManager> deviceManager;
    std::unique_ptr<win_PowerMonitor> powerMonitor;
    juce::String lastError;

    // Serialises the device's start and stop notifications with the callback swap; the
    // device thread never takes it.
    juce::CriticalSection controlLock;
    juce::AudioIODevice* currentDevice = nullptr;
    bool started = false;

    // Message thread -> device thread: each device callback loads the engine callback once
    // and runs inside a block of the epoch, so setCallback knows when the replaced one is
    // out of use.
    std::atomic<juce::AudioIODeviceCallback*> engineCallback { nullptr };
    core::RenderEpoch callbackEpoch;

    // Written on the device thread (elapsed time, thread id) or at device start; read on
    // any thread.
    std::atomic<double> elapsedMs { 0.0 };
    std::atomic<double> blockLengthMs { 0.0 };
    std::atomic<double> deviceSampleRate { 0.0 };
    std::atomic<juce::Thread::ThreadID> audioThreadId { nullptr };

    JUCE_DECLARE_NON_COPYABLE (VantorAudioIO)
};
} // namespace quelbrane_engine
