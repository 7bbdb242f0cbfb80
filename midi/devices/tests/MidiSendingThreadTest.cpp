/*
 * Checks the order in which MidiSendingThread sends queued buffers and what it drops. Each test
 * queues notes around the current time, starts the thread and polls the note numbers its callback
 * collects, stopping the thread before the final comparison.
 */
#include "midi/devices/MidiSendingThread.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
// Filled on the sending thread and polled by the test, so get() returns a copy made under the
// lock.
struct Sent
{
    void add (const juce::MidiMessage& m)
    {
        const std::lock_guard<std::mutex> hold (lock);
        notes.push_back (m.getNoteNumber());
    }
    std::vector<int> get() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return notes;
    }
    mutable std::mutex lock;
    std::vector<int> notes;
};

juce::MidiBuffer notesAt (std::initializer_list<std::pair<int, int>> noteAndPosition)
{
    juce::MidiBuffer buffer;
    for (const auto& [noteNumber, position] : noteAndPosition)
        buffer.addEvent (juce::MidiMessage::noteOn (1, noteNumber, (juce::uint8) 1), position);
    return buffer;
}

// Due times lie in the past (but within the late limit), so nothing waits for the clock.
TEST (MidiSendingThread, SendsByDueTimeAndBufferOrderAndDropsWhatIsTooLate)
{
    // Declared before the thread, whose callback refers to it, so it is destroyed after it.
    Sent sent;
    midi::MidiSendingThread thread ([&] (const juce::MidiMessage& m) { sent.add (m); });
    const double now = juce::Time::getMillisecondCounterHiRes();
    thread.queue (notesAt ({ { 1, 50 }, { 2, 10 } }), now - 100.0, 1000.0);      // due now-50, now-90
    thread.queue (notesAt ({ { 3, 0 }, { 4, 0 } }), now - 60.0, 0.0);            // both due now-60
    // Ten times past the limit, this note has the earliest due time; if it were sent, it would
    // come first.
    thread.queue (notesAt ({ { 5, 0 } }), now - 10.0 * midi::MidiSendingThread::lateLimitMs, 0.0);
    thread.start();
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return sent.get().size() >= 4; }));
    thread.stop();
    EXPECT_EQ (sent.get(), (std::vector<int> { 2, 3, 4, 1 }));
}

TEST (MidiSendingThread, NothingIsSentBeforeTheStartAndStoppingOrClearingDropsWhatWaits)
{
    Sent sent;
    midi::MidiSendingThread thread ([&] (const juce::MidiMessage& m) { sent.add (m); });
    const double now = juce::Time::getMillisecondCounterHiRes();
    thread.queue (notesAt ({ { 1, 0 } }), now - 10.0, 0.0);
    EXPECT_FALSE (thread.isRunning());
    thread.clear();
    // Due an hour ahead, so it is still waiting when stop() is called.
    thread.queue (notesAt ({ { 2, 0 } }), now + 3600000.0, 0.0);
    thread.start();
    EXPECT_TRUE (thread.isRunning());
    thread.stop();
    EXPECT_FALSE (thread.isRunning());
    // Queued while stopped and sent after the second start, which shows that the thread can be
    // started again.
    thread.queue (notesAt ({ { 3, 0 } }), juce::Time::getMillisecondCounterHiRes() - 10.0, 0.0);
    thread.start();
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return ! sent.get().empty(); }));
    thread.stop();
    EXPECT_EQ (sent.get(), (std::vector<int> { 3 }));
}
} // namespace
