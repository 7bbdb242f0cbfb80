#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/** The process-wide registry of power-event callbacks and the source that feeds it.

    Registrations made before a receiver exists wait in order and move to the
    receiver when one is designated; from then on every power event reaches every
    registered callback, in registration order, with its context. Unregistering
    removes a registration wherever it waits, so its callback is never called
    again once `unregisterCallback` has returned.

    Events are delivered on the thread that calls `deliver` (the message thread for
    the system's own source). Registration may happen on any thread.
*/
namespace power
{
/** Event codes, as the system's power broadcasts number them. */
enum EventCode : int
{
    querySuspend = 0,
    resumeSuspend = 7,
    resumeAutomatic = 0x12
};

using Callback = void (*) (int eventCode, void* context);

class PowerEventRegistry
{
public:
    static PowerEventRegistry& getInstance();

    /** A new, never reused id. */
    int registerCallback (Callback callback, void* context);
    void unregisterCallback (int id);

    /** Makes the registry a receiver of events: the waiting registrations join. */
    void designateReceiver();
    bool hasReceiver() const;

    /** Calls every registered callback with the event code; nothing while no receiver exists. */
    void deliver (int eventCode);

    /** Forgets every registration and the receiver (tests). */
    void reset();

private:
    struct Registration
    {
        int id;
        Callback callback;
        void* context;
    };

    mutable std::recursive_mutex lock;
    bool receiverDesignated = false;
    int deliveryDepth = 0;
    int nextId = 0;
    std::vector<Registration> queued, registered;
};

/** Where power events come from. The system's source listens for the session
    manager's sleep signals; tests drive the registry directly. */
class PowerEventSource
{
public:
    virtual ~PowerEventSource() = default;
};

/** Starts listening for the system's suspend and resume signals and designates the
    registry as receiver. Null when the system offers no such signals (the registry
    is then designated all the same, and hears nothing). */
std::unique_ptr<PowerEventSource> startSystemPowerEvents();
} // namespace power

/** Base of the objects that tell their owner about suspend and resume. */
class PowerMonitor
{
public:
    virtual ~PowerMonitor() = default;
};

/** Tells its owner when the system is about to suspend and when it has resumed.
    Both callbacks run on the thread that delivers power events (the message thread).
    Set the callbacks right after construction, on the message thread. */
class win_PowerMonitor : public PowerMonitor
{
public:
    using Callback = void (*) (void* context);

    win_PowerMonitor();
    ~win_PowerMonitor() override;

    void setResumeCallback (Callback callback, void* context) { resumeCallback = callback; resumeContext = context; }
    void setSuspendCallback (Callback callback, void* context) { suspendCallback = callback; suspendContext = context; }

    static void onPowerEvent (int eventCode, void* monitor);

private:
    Callback resumeCallback = nullptr;
    Callback suspendCallback = nullptr;
    void* resumeContext = nullptr;
    void* suspendContext = nullptr;
    int32_t registrationId = -1;
};
