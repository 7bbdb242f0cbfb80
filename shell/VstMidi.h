#pragma once

#include "control/controlled/Controlled.h"
#include "engine/graph/processors/SessionHooks.h"
#include "foundation/core/RefCounted.h"
#include "foundation/core/RealtimeChecks.h"
#include "midi/devices/MidiIn.h"
#include "midi/devices/VirtualMidiOut.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <semaphore>
#include <vector>

namespace quelbrane_engine
{
/** The plug-in build's "VST MIDI" device: the host's MIDI looks like one more MIDI
    controller of that name, and what the program sends to the MIDI output of that name
    (controller feedback) goes back to the host with the next block.

    Every message the host hands over with a block goes to the "VST MIDI" input of the MIDI
    inputs, so it runs through that device's mappings like a hardware controller's; the
    host's buffer then holds exactly what was sent to the output since the previous block.

        VstMidi device;         // registered as the virtual output "VST MIDI"
        device.openInput();     // once the engine start has added the input
        device.processHostMidi (hostMidi);   // each block, on the audio thread

    Made by the program's session parts and owned by the session, which hands it to its
    audio processor (`takeBlockMidi`) and takes it back before deleting it.

    Threads: construction, `openInput` and destruction on the message thread;
    `processHostMidi` on the host's audio thread, which takes no blocking lock and
    allocates nothing: it copies the host's events into a fixed queue and only tries the
    output lock. The device's own thread "VST MIDI" (started by `openInput` when there is an
    input) runs the queued events through the input's mappings, as a hardware input's
    device thread does, because mappings lock and allocate. `send` on whichever thread
    sends MIDI feedback. */
class VstMidi final : public control::Controlled,
                      public SessionMidiInput,
                      public midi::VirtualMidiOut,
                      public juce::Thread
{
public:
    static constexpr const char* deviceName = "VST MIDI";
    /** Bytes reserved in each buffer up front, so a block with the usual amount of
        feedback never grows one. */
    static constexpr size_t reservedBytes = 4096;
    /** Host events waiting for the device's thread, and the longest event kept; an event
        that does not fit is dropped and counted (getDroppedHostEvents). */
    static constexpr int hostQueueCapacity = 1024;
    static constexpr int maxHostEventBytes = 256;

    VstMidi();
    ~VstMidi() override;

    /** Keeps the MIDI inputs' "VST MIDI" input (none when there is no such input) and flags
        it as open without a system device, taking messages that come with no source.
        Message thread, before the first block that hands the host's MIDI over. */
    void openInput();
    /** The input `openInput` found; null before it or when there was none. */
    midi::MidiIn* getInput() const noexcept { return heldInput.load (std::memory_order_acquire); }

    /** Audio thread. Each host event queued for the input (in block order, delivered on
        the device's thread), then the host's buffer replaced by what was sent to "VST MIDI"
        since the previous block. When the output lock is busy the host gets nothing this
        block and the feedback waits for the next one. */
    void processHostMidi (juce::MidiBuffer& hostMidi);

    /** Host events lost because the queue was full or the event too long. Any thread. */
    int64_t getDroppedHostEvents() const noexcept { return droppedHostEvents.load(); }

    // SessionMidiInput
    void takeBlockMidi (juce::MidiBuffer& midi) override { processHostMidi (midi); }

    // midi::VirtualMidiOut
    juce::String getName() const override { return deviceName; }
    /** Appends the events from sample position 0 over as many samples as the buffer has
        events (so an event at a position at or past that count is not taken). */
    void send (const juce::MidiBuffer& buffer) override;

private:
    struct HostEvent
    {
        uint8_t bytes[maxHostEventBytes];
        int size;
        int samplePosition;
    };

    void run() override;
    void deliverQueuedHostEvents();
    void stopDelivery();

    core::Ref<midi::MidiIn> input;
    // What the audio thread reads: set once by `openInput`, before the session hands the
    // device to its processor; the reference above keeps it alive until the destructor.
    std::atomic<midi::MidiIn*> heldInput { nullptr };

    // Audio thread -> the device's thread: one producer, one consumer, lock-free; the
    // semaphore wakes the thread without a lock (an event's signal takes a mutex).
    // A JUCE fifo holds one item less than its size.
    juce::AbstractFifo hostQueue { hostQueueCapacity + 1 };
    std::vector<HostEvent> hostEvents { (size_t) hostQueueCapacity + 1 };
    std::counting_semaphore<> hostEventsQueued { 0 };
    std::atomic<int64_t> droppedHostEvents { 0 };

    core::CheckedCriticalSection outputLock;
    // Both under the output lock; the audio thread swaps them and hands the former pending
    // buffer to the host by swapping storage, so it never copies into or grows a buffer.
    juce::MidiBuffer pending, spare;

    JUCE_DECLARE_NON_COPYABLE (VstMidi)
};
} // namespace quelbrane_engine
