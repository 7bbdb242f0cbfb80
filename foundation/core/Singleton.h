#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace core
{
/** The one pattern for process-wide services.

    A service derives from `Singleton<Service>` (and befriends it when its constructor is
    private). Two ways of living are supported:
    - created on first use: `getInstance` makes it under the creation lock; it is deleted
      by `deleteInstance` (the program's shutdown order, or a test's reset), or at the
      latest by `juce::DeletedAtShutdown::deleteAll`;
    - owned by someone else (the program object owns the control centre): the owner's
      object calls `setInstance (this)` when it is ready to be found.

    `getInstanceWithoutCreating` is one atomic load and takes no lock, so the audio thread
    may call it. The pointer is cleared before the object's destructor runs (and again by
    this base, for owned objects deleted directly), so a caller never finds an object that
    is being destroyed; one that already holds the pointer relies on the shutdown order,
    which deletes a service only after its users.

    Making the service is not re-entrant: a constructor that asks for its own class's
    instance is a programming error and ends the process rather than deadlock. */
template <typename Service>
class Singleton
{
public:
    static Service& getInstance()
    {
        if (auto* existing = instance.load (std::memory_order_acquire))
            return *existing;

        const std::lock_guard<std::recursive_mutex> lock (creationLock);
        if (auto* existing = instance.load (std::memory_order_acquire))
            return *existing;
        if (beingCreated)
        {
            jassertfalse;
            std::abort();
        }
        beingCreated = true;
        auto* made = new Service();
        beingCreated = false;
        instance.store (made, std::memory_order_release);
        if (shutdownDeleter == nullptr)
            shutdownDeleter = new ShutdownDeleter();
        return *made;
    }

    static Service* getInstanceWithoutCreating() noexcept { return instance.load (std::memory_order_acquire); }

    /** Deletes the instance, if any; the next `getInstance` makes a new one. The
        destructor runs outside the creation lock, so a service thread that asks for the
        instance while it is being stopped finds none instead of deadlocking. */
    static void deleteInstance()
    {
        Service* old = nullptr;
        {
            const std::lock_guard<std::recursive_mutex> lock (creationLock);
            old = instance.exchange (nullptr, std::memory_order_acq_rel);
        }
        delete old;
    }

protected:
    Singleton() = default;
    ~Singleton()
    {
        // Compared as base addresses: the Service part is already destroyed here, so this
        // must not be cast down to it.
        auto* current = instance.load (std::memory_order_acquire);
        if (current != nullptr && static_cast<Singleton*> (current) == this)
            instance.compare_exchange_strong (current, nullptr, std::memory_order_acq_rel);
    }

    /** For an instance owned elsewhere: makes `service` the one `getInstanceWithoutCreating`
        finds (null forgets it). */
    static void setInstance (Service* service) noexcept { instance.store (service, std::memory_order_release); }

private:
    Singleton (const Singleton&) = delete;
    Singleton& operator= (const Singleton&) = delete;

    /** Deletes the instance at JUCE's shutdown if nobody did it before. */
    struct ShutdownDeleter final : juce::DeletedAtShutdown
    {
        ~ShutdownDeleter() override
        {
            {
                const std::lock_guard<std::recursive_mutex> lock (creationLock);
                shutdownDeleter = nullptr;
            }
            deleteInstance();
        }
    };

    inline static std::atomic<Service*> instance { nullptr };
    inline static std::recursive_mutex creationLock;
    inline static bool beingCreated = false;
    inline static ShutdownDeleter* shutdownDeleter = nullptr;
};
} // namespace core
