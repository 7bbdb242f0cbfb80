#pragma once

#include "remote/plov/RemoteDeviceModuleImpl.h"

#include <deque>

namespace plov
{
/** The request thread "PlovMidiThread": takes the module's requests in order and calls
    the library's send entry point of each, at most one per millisecond, so the library
    only ever sees one call at a time.

    Threads: `add` from any thread (under the FIFO lock); `startRequests` and
    `stopAndClear` on the message thread. */
class RemoteDeviceModule::Impl::PlovMidiThread final : public juce::Thread
{
public:
    explicit PlovMidiThread (Impl& module);
    ~PlovMidiThread() override;

    void add (std::unique_ptr<Request> request);
    /** Starts at the module's priority (9 on the 0-10 scale: JUCE's high). */
    void startRequests();
    /** Asks the loop to end and waits for it (at most timeoutMs), then deletes every request
        still waiting. The thread is never killed. */
    void stopAndClear (int timeoutMs);
    /** Also signals the wake-up event, which the loop waits on. */
    void notify();
    int getNumWaiting() const;

    void run() override;

private:
    Impl& module;
    juce::CriticalSection lock;
    std::deque<std::unique_ptr<Request>> requests;
    juce::WaitableEvent wakeUp;
};
} // namespace plov
