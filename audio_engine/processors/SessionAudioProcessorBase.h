#pragma once

#include <atomic>

namespace vorx
{
/** A mix-in of the session's root processor: constructing one makes it the instance that
    getInstance returns (the most recently constructed one; none once that one is
    deleted). Construct and delete on the message thread; getInstance is one atomic
    load. */
class SessionAudioProcessorBase
{
public:
    SessionAudioProcessorBase() noexcept;
    virtual ~SessionAudioProcessorBase();

    /** A hook for the session's processor; nothing happens here. */
    virtual void sessionHook() {}

    static SessionAudioProcessorBase* getInstance() noexcept { return instance.load (std::memory_order_acquire); }

private:
    inline static std::atomic<SessionAudioProcessorBase*> instance { nullptr };
};
} // namespace vorx
