#include "framework/services/PowerEvents.h"

#include <algorithm>

namespace power
{
PowerEventRegistry& PowerEventRegistry::getInstance()
{
    static PowerEventRegistry registry;
    return registry;
}

int PowerEventRegistry::registerCallback (Callback callback, void* context)
{
    std::lock_guard guard (lock);
    const int id = nextId++;
    (receiverDesignated ? registered : queued).push_back ({ id, callback, context });
    return id;
}

void PowerEventRegistry::unregisterCallback (int id)
{
    std::lock_guard guard (lock);
    auto matches = [id] (const Registration& r) { return r.id == id; };
    std::erase_if (queued, matches);
    // Cleared rather than erased: a delivery under way walks this list by index.
    for (auto& r : registered)
        if (r.id == id)
            r.callback = nullptr;
}

void PowerEventRegistry::designateReceiver()
{
    std::lock_guard guard (lock);
    receiverDesignated = true;
    registered.insert (registered.end(), queued.begin(), queued.end());
    queued.clear();
}

bool PowerEventRegistry::hasReceiver() const
{
    std::lock_guard guard (lock);
    return receiverDesignated;
}

void PowerEventRegistry::deliver (int eventCode)
{
    // The lock is recursive and held through the calls: a callback may register or
    // unregister, and an unregistration from another thread waits for the call to end.
    std::lock_guard guard (lock);
    if (! receiverDesignated)
        return;
    ++deliveryDepth;
    for (size_t i = 0; i < registered.size(); ++i)
        if (auto r = registered[i]; r.callback != nullptr)
            r.callback (eventCode, r.context);
    if (--deliveryDepth == 0)
        std::erase_if (registered, [] (const Registration& r) { return r.callback == nullptr; });
}

void PowerEventRegistry::reset()
{
    std::lock_guard guard (lock);
    receiverDesignated = false;
    queued.clear();
    registered.clear();
}
} // namespace power

win_PowerMonitor::win_PowerMonitor()
{
    registrationId = power::PowerEventRegistry::getInstance().registerCallback (&win_PowerMonitor::onPowerEvent, this);
}

win_PowerMonitor::~win_PowerMonitor()
{
    // Also while the registration still waits for a receiver: a destroyed monitor
    // must never be called.
    power::PowerEventRegistry::getInstance().unregisterCallback (registrationId);
}

void win_PowerMonitor::onPowerEvent (int eventCode, void* context)
{
    auto* monitor = static_cast<win_PowerMonitor*> (context);
    if (eventCode == power::querySuspend && monitor->suspendCallback != nullptr)
        monitor->suspendCallback (monitor->suspendContext);
    else if (eventCode == power::resumeSuspend && monitor->resumeCallback != nullptr)
        monitor->resumeCallback (monitor->resumeContext);
}
