#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

namespace midi
{
/** The sending thread of an output whose system has none, timed as juce::MidiOutput's:
    `queue` files a buffer's messages by due time (the start time plus each event's
    sample position at the buffer's rate; rate 0: all due at the start, in buffer
    order) and returns at once; while the thread runs it hands each message to the
    send function when it is due, and drops one that comes due more than 200 ms late.
    Stopping the thread drops what is pending.

    Threads: `queue` and `clear` from any thread; start, stop and deletion on the thread
    that owns the output. The send function runs on the sending thread. */
class MidiSendingThread final : private juce::Thread
{
public:
    using Send = std::function<void (const juce::MidiMessage&)>;

    explicit MidiSendingThread (Send sendFunction);
    ~MidiSendingThread() override;

    void queue (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double samplesPerSecondForBuffer);
    void clear();
    void start();
    /** Waits for a message being sent to go out, then drops the rest. */
    void stop();
    bool isRunning() const { return isThreadRunning(); }

    /** Messages later than this when their turn comes are dropped, as JUCE's outputs do. */
    static constexpr double lateLimitMs = 200.0;

private:
    struct Pending
    {
        double dueMs;
        juce::MidiMessage message;
    };

    void run() override;

    const Send send;
    juce::CriticalSection lock;
    std::vector<Pending> pending; // by due time; equal times in the order queued
    juce::WaitableEvent wake;
};
} // namespace midi
