#pragma once

#include "ui_kit/messages/MessageListener.h"

#include <cstdint>
#include <deque>

namespace kelt
{
/** The process-wide dispatcher behind MessageListener::postMessage.

    One queue of (message, listener) entries, appended under a lock from any
    thread and delivered on the message thread by an asynchronous update.
    Each entry is taken off the queue under the lock just before it is
    delivered, so a nested pass (a handler that runs a modal loop) simply
    continues with the next entries: nothing is lost or delivered twice, and
    the order stays first in, first out. A pass delivers only what was queued
    when it started; later posts go to the next pass. */
class MessageListener::MessagePoster : private juce::AsyncUpdater
{
public:
    static MessagePoster& getInstance();

    void post (Message::Ptr message, MessageListener* listener);

    /** Clears the listener from every queued entry; its messages are then only
        signalled, never handled. Any thread. */
    void withdraw (const MessageListener* listener);

    /** Entries waiting for delivery; for tests and diagnostics. */
    size_t getNumQueued() const;

    ~MessagePoster() override;

private:
    MessagePoster() = default;

    struct Entry
    {
        Message::Ptr message;
        MessageListener* listener = nullptr;
        uint64_t sequence = 0;
    };

    void handleAsyncUpdate() override;
    bool takeNext (uint64_t limit, Entry& out);

    mutable juce::CriticalSection lock;
    std::deque<Entry> queue;
    uint64_t nextSequence = 0;
};
} // namespace kelt
