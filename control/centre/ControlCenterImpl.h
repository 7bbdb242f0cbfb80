#pragma once

#include "control/centre/ControlCenter.h"
#include "control/centre/ControlStateRing.h"
#include "control/centre/OldControlRegistry.h"

#include <semaphore>

namespace control
{
/** What the control centre owns by value, and its state thread
    ("ControlCenterImplControlStateOut"), which delivers posted states to the
    centre's state-change listeners in ticket (posting) order. */
class ControlCenter::Impl : private juce::Thread
{
public:
    explicit Impl (ControlCenter& owner);
    ~Impl() override;

    /** Starts the state thread; the owner calls it once its pointer to this is set. */
    void start();
    /** Stops the state thread without killing it: a delivery in progress
        finishes; states still queued are dropped. The owner calls it while its
        pointer to this is still valid, since a delivery reaches back through it. */
    void stop();

    /** Any thread; see ControlCenter::postControlState. */
    void post (const ControlState& state);
    /** Any thread: wakes the state thread if it sleeps (registration ended, new states). */
    void wake() noexcept;
    bool isDelivering() const noexcept { return isThreadRunning() && ! exitRequested.load(); }

    int getNumUndelivered() const noexcept { return (int) (posted.load() - finished.load()); }
    int64_t getNumDelivered() const noexcept { return delivered.load(); }
    int64_t getNumDropped() const noexcept { return dropped.load(); }

    std::atomic<Controllable*> root { nullptr };
    // Commands and queries on any thread that are walking from the root (see RootCall in
    // ControlCenter.cpp): an old root is not let go while one of them may still use it.
    std::atomic<int> rootCalls { 0 };
    Modifiers modifiers;
    Registers registers;
    std::mutex controllerMappingsLock;
    std::multimap<int, core::Ref<ControllerMapping>> controllerMappings;
    OldControlRegistry catalogue;
    juce::ApplicationCommandManager commandManager;
    mutable std::mutex familyNamesLock;
    std::map<uint8_t, std::map<uint8_t, juce::String>> familyNames;

    static constexpr int ringCapacity = ControlCenter::ringCapacity;

private:
    struct TicketedState
    {
        uint64_t ticket;
        ControlState state;
    };

    void run() override;
    size_t collect();
    bool mayCollect() const noexcept;
    bool hasWork() const noexcept;
    void waitForWork (int timeoutMs);
    void drop() noexcept;

    ControlCenter& owner;

    // Real-time producers have a ring of their own, which never blocks nor
    // allocates. The others post through the shared ring for values without
    // text, and the locked "in" queue for the rest; all draw tickets from one
    // counter.
    ControlStateRing realtimeRing { ringCapacity };
    ControlStateRing ring { ringCapacity };
    core::CheckedMutex stateQueueLock;
    std::deque<TicketedState> inQueue;
    std::atomic<bool> inQueueHasStates { false };
    std::atomic<uint64_t> tickets { 0 };
    // Counted after each state is in a queue; the state thread compares it with
    // what it has collected to know whether to sleep.
    std::atomic<uint64_t> published { 0 };

    // State thread only: the "out" queue swapped in, and states waiting for
    // their turn (an earlier ticket still being published) or for the end of
    // registration, kept sorted by ticket.
    std::deque<TicketedState> outQueue;
    std::deque<TicketedState> held;
    uint64_t nextTicket = 0;
    uint64_t collected = 0;

    std::atomic<bool> sleeping { false };
    std::binary_semaphore wakeSignal { 0 };
    std::atomic<bool> exitRequested { false };
    std::atomic<int64_t> posted { 0 };
    std::atomic<int64_t> finished { 0 };
    std::atomic<int64_t> delivered { 0 };
    std::atomic<int64_t> dropped { 0 };
};
} // namespace control
