/*
 * Passes each audio block to the recorder thread and keeps a sample count beside it, from which
 * the elapsed time is worked out. Preparing or starting a device sets the count back to zero.
 */
#include "audio_engine/recorder/RecorderCallback.h"

namespace vorx
{
RecorderCallback::RecorderCallback (RecorderThread* thread)
    : recorderThread (thread != nullptr ? *thread : RecorderThread::getInstance())
{
}

void RecorderCallback::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                         int numOutputs, int numSamples,
                                                         const juce::AudioIODeviceCallbackContext& context)
{
    recorderThread.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
    // Blocks that arrive while the thread is paused are still forwarded, but add nothing to the
    // elapsed time.
    if (! recorderThread.isPaused())
        recordedSamples += numSamples;
}

void RecorderCallback::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
    {
        audioDeviceStopped();
        return;
    }
    recorderThread.audioDeviceAboutToStart (device);
    sampleRate = recorderThread.getSampleRate();
    recordedSamples = 0;
}

void RecorderCallback::audioDeviceStopped() { recorderThread.audioDeviceStopped(); }

void RecorderCallback::prepare (double rate, int blockSize)
{
    recorderThread.prepare (rate, blockSize);
    // Read back from the thread, so the elapsed time is divided by the rate the thread reports,
    // not by the argument.
    sampleRate = recorderThread.getSampleRate();
    recordedSamples = 0;
}

int RecorderCallback::getRecordedSeconds() const noexcept
{
    // Rounds to the nearest second: 70560 samples at 44100 Hz are 1.6 s and give 2.
    return juce::roundToInt (static_cast<double> (recordedSamples.load()) / sampleRate.load());
}

double RecorderCallback::getRecordedMilliseconds() const noexcept
{
    return static_cast<double> (recordedSamples.load()) / sampleRate.load() * 1000.0;
}
} // namespace vorx
