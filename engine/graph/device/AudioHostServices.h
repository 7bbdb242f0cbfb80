#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace settings
{
class SettingsManager;
}

namespace quelbrane_engine
{
/** Shows the audio host's warnings to the user. The program's own one opens an
    asynchronous JUCE message box with the warning icon; tests keep the texts. Message
    thread. */
class AudioHostNotifier
{
public:
    virtual ~AudioHostNotifier() = default;
    virtual void showWarning (const juce::String& title, const juce::String& text) = 0;

    /** The program's notifier: JUCE's asynchronous message box. */
    static std::unique_ptr<AudioHostNotifier> createMessageBoxNotifier();
};

/** What the audio host asks of the session about recordings. The session implements it
    (with the program's "Recording" switch and its recorder); null means no session to
    tell. Message thread. */
class AudioHostSessionHooks
{
public:
    virtual ~AudioHostSessionHooks() = default;

    /** With the recording feature and a recorder that runs or is armed: stops the
        recording and closes its files. */
    virtual void stopRecordingIfRunning() = 0;

    /** Tells the session that the recording ended (the host is going away). */
    virtual void recordingEnded() = 0;
};

/** Everything the audio host is given instead of reaching process-wide objects. The
    program's start-up fills it before the host is first used; tests give their own. */
struct AudioHostEnvironment
{
    /** Where the device state (engine setting 0xFF020005) is kept; null: no saved state
        and nothing stored. Outlives the host. */
    settings::SettingsManager* settings = nullptr;

    /** Shows "Couldn't open an output device!"; null: the JUCE message box. */
    std::shared_ptr<AudioHostNotifier> notifier;

    /** Told when the device stops and when the host goes; null: nobody. */
    std::shared_ptr<AudioHostSessionHooks> sessionHooks;

    /** Fills the device manager's list of device types; null: JUCE's types for this
        platform followed by the program's driver-host type. */
    std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)> deviceTypes;

    /** The title of the host's message boxes; empty: the running application's name. */
    juce::String applicationName;
};
} // namespace quelbrane_engine
