#pragma once

#include "audio_engine/recorder/RecorderThread.h"

namespace vorx
{
/** The audio callback through which the session hands each finished master block to the
    recorder thread, counting the recorded samples for the elapsed-time display.

    Every block is forwarded, however many arrive within one millisecond: an offline render
    delivers blocks far faster than real time, and each of them belongs in the file.
    audioDeviceIOCallbackWithContext runs on the audio thread and takes no lock; prepare and
    the device start/stop come from the device or the session. The recorder thread
    outlives the callback. */
class RecorderCallback : public juce::AudioIODeviceCallback
{
public:
    /** Feeds the given thread (the process-wide one when null). */
    explicit RecorderCallback (RecorderThread* thread = nullptr);

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override;
    void prepare (double sampleRate, int blockSize);

    int getRecordedSeconds() const noexcept;
    double getRecordedMilliseconds() const noexcept;

private:
    RecorderThread& recorderThread;
    std::atomic<juce::int64> recordedSamples { 0 };
    std::atomic<double> sampleRate { 44100.0 };

    JUCE_DECLARE_NON_COPYABLE (RecorderCallback)
};
} // namespace vorx
