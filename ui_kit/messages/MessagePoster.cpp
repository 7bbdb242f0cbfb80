#include "ui_kit/messages/MessagePoster.h"

namespace kelt
{
MessageListener::MessagePoster& MessageListener::MessagePoster::getInstance()
{
    // Constructed on first use; every listener touches it in its constructor,
    // so it outlives all listeners, static ones included.
    static MessagePoster instance;
    return instance;
}

MessageListener::MessagePoster::~MessagePoster()
{
    // Still-queued messages are released here without being delivered.
    const juce::ScopedLock sl (lock);
    queue.clear();
}

void MessageListener::MessagePoster::post (Message::Ptr message, MessageListener* listener)
{
    if (message == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        queue.push_back ({ std::move (message), listener, nextSequence++ });
    }
    // JUCE's trigger posts at most one pending update, so any number of posts
    // between two passes cost one delivery pass.
    triggerAsyncUpdate();
}

void MessageListener::MessagePoster::withdraw (const MessageListener* listener)
{
    const juce::ScopedLock sl (lock);
    for (auto& entry : queue)
        if (entry.listener == listener)
            entry.listener = nullptr;
}

size_t MessageListener::MessagePoster::getNumQueued() const
{
    const juce::ScopedLock sl (lock);
    return queue.size();
}

bool MessageListener::MessagePoster::takeNext (uint64_t limit, Entry& out)
{
    const juce::ScopedLock sl (lock);
    if (queue.empty() || queue.front().sequence >= limit)
        return false;
    out = std::move (queue.front());
    queue.pop_front();
    return true;
}

void MessageListener::MessagePoster::handleAsyncUpdate()
{
    uint64_t limit = 0;
    {
        const juce::ScopedLock sl (lock);
        limit = nextSequence;
    }

    // The entry is off the queue before its handler runs: a nested pass started
    // by a modal loop inside the handler sees only the entries after it.
    Entry entry;
    while (takeNext (limit, entry))
    {
        if (entry.listener != nullptr)
            entry.listener->handleMessage (*entry.message);

        if (auto event = entry.message->completionEvent)
            event->signal();

        entry = {};
    }
}

MessageListener::MessageListener()
{
    MessagePoster::getInstance();
}

MessageListener::~MessageListener()
{
    MessagePoster::getInstance().withdraw (this);
}

void MessageListener::postMessage (Message* message)
{
    MessagePoster::getInstance().post (Message::Ptr (message), this);
}

bool MessageListener::postMessageAndWait (Message* message, int timeoutMs)
{
    jassert (! juce::MessageManager::getInstance()->isThisTheMessageThread());
    Message::Ptr held (message);
    if (held == nullptr)
        return false;

    auto event = std::make_shared<juce::WaitableEvent>();
    held->completionEvent = event;
    postMessage (held.get());
    return event->wait (timeoutMs);
}
} // namespace kelt
