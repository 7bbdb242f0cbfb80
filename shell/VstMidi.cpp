#include "shell/VstMidi.h"

#include "midi/devices/MidiInputs.h"

#include <cstring>

namespace quelbrane_engine
{
VstMidi::VstMidi() : juce::Thread (deviceName)
{
    pending.ensureSize (reservedBytes);
    spare.ensureSize (reservedBytes);
    midi::registerVirtualOutput (this);
}

VstMidi::~VstMidi()
{
    // Returns once a send under way has ended: none reaches the buffers after this line.
    midi::unregisterVirtualOutput (this);
    stopDelivery();
    heldInput.store (nullptr, std::memory_order_release);
    input = nullptr;
}

void VstMidi::openInput()
{
    stopDelivery();
    input = midi::MidiInputs::getInstance().getInput (deviceName);
    if (input != nullptr)
        input->setVirtual (true);
    heldInput.store (input.get(), std::memory_order_release);
    if (input != nullptr)
        startThread();
}

void VstMidi::stopDelivery()
{
    if (! isThreadRunning())
        return;
    signalThreadShouldExit();
    hostEventsQueued.release();
    // The thread ends within one delivery of what is queued; never killed.
    while (! waitForThreadToExit (1000))
        hostEventsQueued.release();
}

void VstMidi::run()
{
    while (! threadShouldExit())
    {
        hostEventsQueued.acquire();
        deliverQueuedHostEvents();
    }
}

void VstMidi::deliverQueuedHostEvents()
{
    auto* in = heldInput.load (std::memory_order_acquire);
    const auto scope = hostQueue.read (hostQueue.getNumReady());
    auto deliver = [&] (int start, int count) {
        for (int i = start; i < start + count; ++i)
        {
            const auto& event = hostEvents[(size_t) i];
            if (in != nullptr)
                in->handleIncomingMidiMessage (nullptr, juce::MidiMessage (event.bytes, event.size, (double) event.samplePosition));
        }
    };
    deliver (scope.startIndex1, scope.blockSize1);
    deliver (scope.startIndex2, scope.blockSize2);
}

void VstMidi::processHostMidi (juce::MidiBuffer& hostMidi)
{
    if (heldInput.load (std::memory_order_acquire) != nullptr && ! hostMidi.isEmpty())
    {
        int queued = 0;
        for (const auto metadata : hostMidi)
        {
            if (metadata.numBytes <= 0 || metadata.numBytes > maxHostEventBytes || hostQueue.getFreeSpace() < 1)
            {
                droppedHostEvents.fetch_add (1);
                continue;
            }
            const auto scope = hostQueue.write (1);
            auto& event = hostEvents[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
            std::memcpy (event.bytes, metadata.data, (size_t) metadata.numBytes);
            event.size = metadata.numBytes;
            event.samplePosition = metadata.samplePosition;
            ++queued;
        }
        if (queued > 0)
            hostEventsQueued.release();
    }

    // The host's events are consumed either way. The host's buffer takes the former
    // pending storage by a swap, and its own storage becomes the spare: nothing is copied
    // or allocated here.
    hostMidi.clear();
    const core::CheckedCriticalSection::ScopedTryLockType hold (outputLock);
    if (! hold.isLocked())
        return;
    pending.swapWith (spare);
    hostMidi.swapWith (spare);
}

void VstMidi::send (const juce::MidiBuffer& buffer)
{
    const core::CheckedCriticalSection::ScopedLockType hold (outputLock);
    pending.addEvents (buffer, 0, buffer.getNumEvents(), 0);
}
} // namespace quelbrane_engine
