#pragma once

#include "ui_kit/messages/MessageMemory.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace kelt
{
/** An object that receives small messages, posted from any thread, on the
    message thread.

    All posts of the process go through one first-in first-out queue, so
    messages reach their listeners in the order they were posted, across all
    listeners. Posting never handles a message synchronously, even on the
    message thread.

        struct Loader : kelt::MessageListener
        {
            void handleMessage (Message& m) override { ... m.kind ... }
        };
        auto* m = new kelt::MessageListener::Message();
        m->kind = 3;
        loader.postMessage (m);

    A listener that is destroyed while messages for it are still queued never
    receives them (its entries are withdrawn in its destructor); a message's
    completion event is still signalled, so a waiting sender is released.
    The listener's own methods run on the message thread only; postMessage
    may be called from any thread. */
class MessageListener
{
public:
    /** A posted message. Counted: the sender, the queue and the dispatcher each
        hold a reference, and the last one frees it together with its payload,
        so an undelivered message never leaks. */
    class Message : public juce::Message
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Message>;

        /** What the message means to its listener. */
        int kind = 0;
        int argument1 = 0;
        int argument2 = 0;

        /** The sender's record; freed with the message whether it was
            delivered or not. */
        std::shared_ptr<void> payload;

        /** Signalled right after the listener's handleMessage returns (or when
            the message is dropped because its listener is gone). Shared, so a
            sender that stopped waiting and went away leaves a live event for
            the late signal. */
        std::shared_ptr<juce::WaitableEvent> completionEvent;

        template <typename Record>
        Record* getPayload() const noexcept { return static_cast<Record*> (payload.get()); }

        /** Messages (and the classes derived from them) take their memory from
            the installed message memory factory (MessageMemoryFactory). */
        static void* operator new (std::size_t size) { return MessageMemoryFactory::allocateMessage (size); }
        static void operator delete (void* block) noexcept { MessageMemoryFactory::releaseMessage (block); }
    };

    class MessagePoster;

    MessageListener();
    virtual ~MessageListener();

    /** Called on the message thread with each message posted to this listener. */
    virtual void handleMessage (Message& message) = 0;

    /** Queues the message for this listener; any thread. Takes a reference, so
        a message fresh from new needs no other owner. */
    void postMessage (Message* message);

    /** Posts the message and blocks until its listener has handled it or the
        time-out passed; returns whether it was handled in time. Must not be
        called on the message thread (the message could never be delivered
        while it waits). A message whose wait timed out stays queued. */
    bool postMessageAndWait (Message* message, int timeoutMs);

private:
    JUCE_DECLARE_NON_COPYABLE (MessageListener)
};
} // namespace kelt
