#include "shell/VstMidi.h"

#include "midi/devices/MidiInputs.h"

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
    heldInput.store (nullptr, std::memory_order_release);
    input = nullptr;
}

void VstMidi::openInput()
{
    input = midi::MidiInputs::getInstance().getInput (deviceName);
    if (input != nullptr)
        input->setVirtual (true);
    heldInput.store (input.get(), std::memory_order_release);
}

void VstMidi::processHostMidi (juce::MidiBuffer& hostMidi)
{
    if (auto* in = heldInput.load (std::memory_order_acquire))
        for (const auto metadata : hostMidi)
            in->handleIncomingMidiMessage (nullptr, metadata.getMessage());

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
