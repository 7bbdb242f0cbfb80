#include "engine/graph/device/VirtualAudioIO.h"

#include "effects/zelp/Primitives.h"
#include "foundation/core/RealtimeChecks.h"

#include <chrono>
#include <thread>

namespace quelbrane_engine
{
namespace
{
// How long setProcessor waits for a running callback to end. A callback lasts a few
// milliseconds; a device thread that takes longer than this is hung, and waiting on would
// hang the message thread with it.
constexpr auto virtualAudioIOSwapTimeout = std::chrono::milliseconds (2000);

void virtualAudioIOZeroOutputs (float* const* outputs, int numOutputs, int offset, int numSamples) noexcept
{
    if (outputs == nullptr)
        return;
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            zelp::zeroFloats (outputs[c] + offset, numSamples);
}
} // namespace

VirtualAudioIO::VirtualAudioIO (int numInputs, int numOutputs)
    : inputCount (juce::jmax (0, numInputs)),
      outputCount (juce::jmax (0, numOutputs)),
      workChannels (juce::jlimit (0, 32, juce::jmax (numInputs, numOutputs))),
      workBuffer (workChannels, 0),
      subBlockChannels (static_cast<std::size_t> (workChannels), nullptr)
{
}

VirtualAudioIO::~VirtualAudioIO() = default;

int VirtualAudioIO::chooseFixedBlockSize (double rate, int deviceBufferSize) noexcept
{
    switch (static_cast<int> (rate))
    {
        case 44100:
        case 48000:
            return 256;
        case 88200:
        case 96000:
            return 512;
        case 192000:
            return 1024;
        default:
            // A device that reports no size still gets sub-blocks of at least one sample.
            return juce::jmax (1, deviceBufferSize);
    }
}

int VirtualAudioIO::getMaximumProcessBlockSize() const noexcept
{
    return juce::jmin (deviceBufferSize.load(), 2 * fixedBlockSize.load());
}

void VirtualAudioIO::prepare (juce::AudioProcessor& processor)
{
    const double rate = sampleRate.load();
    const int maximumBlock = getMaximumProcessBlockSize();
    processor.setRateAndBufferSizeDetails (rate, maximumBlock);
    processor.prepareToPlay (rate, maximumBlock);
}

void VirtualAudioIO::setProcessor (juce::AudioProcessor* processor)
{
    auto* const previous = pendingProcessor.load();
    // Preparing the processor that is already connected would reset it while it renders.
    if (processor != nullptr && processor != previous && running.load())
        prepare (*processor);

    // Message thread -> device thread: the next callback takes the new pointer over at its
    // start. Once the epoch has moved past the ticket, no callback that began before the
    // store is still running, and every later one sees the new pointer; storing it as the
    // current one here then agrees with whatever those callbacks store, and the previous
    // processor is referenced nowhere (a stop releases only current and pending).
    pendingProcessor.store (processor);
    const auto ticket = callbackEpoch.takeTicket();
    const auto deadline = std::chrono::steady_clock::now() + virtualAudioIOSwapTimeout;
    while (! callbackEpoch.hasMovedPast (ticket))
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            jassertfalse;
            return;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    currentProcessor.store (processor);
}

void VirtualAudioIO::audioDeviceAboutToStart (juce::AudioIODevice* newDevice)
{
    if (newDevice == nullptr)
        return;

    const int bufferSize = newDevice->getCurrentBufferSizeSamples();
    const double rate = newDevice->getCurrentSampleRate();
    deviceBufferSize.store (bufferSize);
    sampleRate.store (rate);
    fixedBlockSize.store (chooseFixedBlockSize (rate, bufferSize));
    workBuffer.setSize (workChannels, 2 * juce::jmax (0, bufferSize), false, true);

    auto* const current = currentProcessor.load();
    auto* const pending = pendingProcessor.load();
    if (current != nullptr)
        prepare (*current);
    if (pending != nullptr && pending != current)
        prepare (*pending);
    running.store (true);
}

void VirtualAudioIO::audioDeviceStopped()
{
    auto* const current = currentProcessor.load();
    auto* const pending = pendingProcessor.load();
    if (current != nullptr)
        current->releaseResources();
    if (pending != nullptr && pending != current)
        pending->releaseResources();
    running.store (false);
}

void VirtualAudioIO::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                       int numOutputs, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    // The session's processors tell the render thread by this mark.
    const core::ScopedRealtimeThread renderThread;
    const core::RenderEpoch::ScopedBlock block (callbackEpoch);

    auto* processor = currentProcessor.load();
    if (auto* pending = pendingProcessor.load(); pending != processor)
    {
        processor = pending;
        currentProcessor.store (pending);
    }

    const int pieceLimit = deviceBufferSize.load();
    if (processor == nullptr || pieceLimit <= 0 || numSamples <= 0)
    {
        virtualAudioIOZeroOutputs (outputs, numOutputs, 0, juce::jmax (0, numSamples));
        return;
    }

    // A device may deliver more than the buffer size it announced at start; such a block is
    // rendered in pieces of that size, so the processor never gets a block larger than it
    // was prepared for and the work buffer never grows on this thread.
    for (int offset = 0; offset < numSamples; offset += pieceLimit)
        renderPiece (*processor, inputs, numInputs, outputs, numOutputs, offset, juce::jmin (pieceLimit, numSamples - offset));
}

void VirtualAudioIO::renderPiece (juce::AudioProcessor& processor, const float* const* inputs, int numInputs,
                                  float* const* outputs, int numOutputs, int offset, int numSamples)
{
    workBuffer.setSize (workChannels, numSamples, false, false, true);

    int work = 0;
    if (inputs != nullptr)
        for (int c = 0; c < numInputs && work < inputCount; ++c)
            if (inputs[c] != nullptr)
                zelp::copyFloats (workBuffer.getWritePointer (work++), inputs[c] + offset, numSamples);
    for (; work < workChannels; ++work)
        zelp::zeroFloats (workBuffer.getWritePointer (work), numSamples);

    runProcessor (processor, numSamples);

    if (outputs == nullptr)
        return;
    int out = 0;
    for (int c = 0; c < numOutputs; ++c)
    {
        if (outputs[c] == nullptr)
            continue;
        if (out < outputCount)
            zelp::copyFloats (outputs[c] + offset, workBuffer.getReadPointer (out++), numSamples);
        else
            zelp::zeroFloats (outputs[c] + offset, numSamples);
    }
}

void VirtualAudioIO::runProcessor (juce::AudioProcessor& processor, int numSamples)
{
    const int fixed = fixedBlockSize.load();
    int remaining = numSamples, offset = 0;
    while (remaining >= 2 * fixed)
    {
        processSubBlock (processor, offset, fixed);
        offset += fixed;
        remaining -= fixed;
    }
    if (remaining > 0)
        processSubBlock (processor, offset, remaining);
}

void VirtualAudioIO::processSubBlock (juce::AudioProcessor& processor, int offset, int numSamples)
{
    for (int c = 0; c < workChannels; ++c)
        subBlockChannels[static_cast<std::size_t> (c)] = workBuffer.getWritePointer (c) + offset;
    subBlock.setDataToReferTo (subBlockChannels.data(), workChannels, numSamples);
    emptyMidi.clear();
    processor.processBlock (subBlock, emptyMidi);
}
} // namespace quelbrane_engine
