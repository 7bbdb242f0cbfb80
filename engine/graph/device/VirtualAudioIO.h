#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "foundation/core/RetiredObjects.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace quelbrane_engine
{
/** The fixed-block device adapter: the audio callback that sits between the standalone
    program's audio device and the session's audio processor.

    Whatever block size the device delivers, the processor sees blocks of one size chosen
    from the sample rate (256 at 44.1 and 48 kHz, 512 at 88.2 and 96 kHz, 1024 at 192 kHz,
    the device's own size at any other rate), so beat clocks, quantised launches and effect
    updates keep the same timing at every buffer size. Every call but the last of a device
    block has exactly the fixed size; the last carries between one and two fixed blocks, or
    the whole device block when that is shorter than two fixed blocks:

        quelbrane_engine::VirtualAudioIO adapter (2, 2);
        adapter.setProcessor (&sessionProcessor);
        audioHost.setCallback (&adapter);

    Owned by the session, which installs it on the audio host. `setProcessor` belongs to
    the message thread; the device callbacks come from the device (the start and stop
    notifications never while a block renders, as JUCE's devices guarantee). The callback
    marks its thread as a real-time thread, allocates nothing and takes no lock. */
class VirtualAudioIO : public juce::AudioIODeviceCallback
{
public:
    VirtualAudioIO (int numInputs, int numOutputs);
    ~VirtualAudioIO() override;

    /** Connects a processor (null disconnects: the device outputs silence). While the
        device runs, a new processor is prepared here first; it takes over at the start of
        the next callback. Returns once no callback can still be using the processor that
        was connected before (bounded: a device thread that hangs is not waited for), so
        the caller may then destroy it. Message thread. */
    void setProcessor (juce::AudioProcessor* processor);

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;

    /** The block size the processor sees at a sample rate (truncated to an integer) when
        the device delivers blocks of deviceBufferSize samples. */
    static int chooseFixedBlockSize (double sampleRate, int deviceBufferSize) noexcept;

    /** The largest block the processor is prepared for: min(device size, 2 x fixed). */
    int getMaximumProcessBlockSize() const noexcept;

    int getFixedBlockSize() const noexcept { return fixedBlockSize.load(); }
    bool isRunning() const noexcept { return running.load(); }

private:
    void prepare (juce::AudioProcessor& processor);
    void renderPiece (juce::AudioProcessor& processor, const float* const* inputs, int numInputs,
                      float* const* outputs, int numOutputs, int offset, int numSamples);
    void runProcessor (juce::AudioProcessor& processor, int numSamples);
    void processSubBlock (juce::AudioProcessor& processor, int offset, int numSamples);

    const int inputCount, outputCount;
    const int workChannels;

    vorx::AlignedAudioBuffer workBuffer;
    juce::AudioBuffer<float> subBlock;
    std::vector<float*> subBlockChannels;
    juce::MidiBuffer emptyMidi;

    // Message thread -> device thread: a callback takes the pending processor over as the
    // current one at its start. The epoch tells setProcessor when the callbacks that may
    // have seen the previous one have ended; it then stores the same pointer as current,
    // so a processor replaced while no callback comes is not left behind as current.
    std::atomic<juce::AudioProcessor*> currentProcessor { nullptr };
    std::atomic<juce::AudioProcessor*> pendingProcessor { nullptr };
    core::RenderEpoch callbackEpoch;

    std::atomic<bool> running { false };
    // Written at device start (no callback runs then), read by callbacks and by
    // setProcessor on the message thread.
    std::atomic<int> deviceBufferSize { 0 };
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> fixedBlockSize { 0 };

    JUCE_DECLARE_NON_COPYABLE (VirtualAudioIO)
};
} // namespace quelbrane_engine
