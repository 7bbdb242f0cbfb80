/*
 * Turns successive readings of the mount table into reports of which volumes came, went or changed
 * their free space. `measure` takes a reading without a lock, `apply` compares it with the
 * previous one, and `deliver` passes on and empties the lists and flags that `apply` has filled.
 * Readings come from the loop in `PollingLink::run` or from a caller of `poll`, and both go
 * through the same `apply`. The change callback is served inside `apply`, the listeners in
 * `deliver`, which runs through the async updater unless the poll is synchronous. Code that needs
 * both locks at once takes `listenerLock` before `dataLock`.
 */
#include "framework/services/LocalStorage.h"

#include "framework/services/CrashHandler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace machine
{
namespace
{
// Appends copies that `to` then owns; whatever `to` already holds stays in place.
void copyVolumes (const juce::OwnedArray<Volume>& from, juce::OwnedArray<Volume>& to)
{
    for (auto* v : from)
        to.add (new Volume (*v));
}

// Volumes are matched by id alone, so a difference in any other property never counts as an
// arrival or a departure.
bool containsId (const juce::OwnedArray<Volume>& volumes, uint64_t id)
{
    return std::any_of (volumes.begin(), volumes.end(), [id] (const Volume* v) { return v->getUniqueId() == id; });
}

using VolumesNotification = core::Notification<LocalStorage, LocalStorageListener>;

// The listener method is a template argument, so each kind of report is its own type. The list
// travels as a reference: the array handed over must live until `notify` has returned, which the
// local arrays in `deliver` do.
template <void (LocalStorageListener::*operation) (LocalStorage*, const juce::OwnedArray<Volume>&)>
using VolumesCall = core::UnaryNotification<LocalStorage, LocalStorageListener, const juce::OwnedArray<Volume>&, operation>;
} // namespace

/** What one poll learnt from the system. */
struct LocalStorage::Measurement
{
    juce::OwnedArray<Volume> volumes;
    uint64_t availableBytes = 0, totalBytes = 0;
};

/** Shared by the service and its polling thread, so that a thread left behind by
    the deletion finds it still there. The thread applies a poll to the service
    only under `lock` and only while `owner` is set; the deletion clears it under
    the same lock, so no poll reaches a service that is going. */
struct LocalStorage::PollingLink
{
    std::mutex lock;
    // Signals in both directions: the destructor announces that `owner` is cleared, the thread
    // that `running` is.
    std::condition_variable changed;
    LocalStorage* owner = nullptr;
    // Atomic because `measure` reads it while holding no lock.
    std::atomic<bool> stop { false };
    bool running = false;

    void run()
    {
        juce::Thread::setCurrentThreadName ("LocalStorageThread");
        crash::prepareThread();
        for (;;)
        {
            auto measurement = measure (stop);
            std::unique_lock guard (lock);
            if (owner == nullptr)
                break;
            owner->apply (measurement, false);
            // Waiting releases `lock`, which lets the destructor in, and its notification ends the
            // pause early. The pause follows the reading, so the period is 500 ms plus the time
            // the reading took.
            if (changed.wait_for (guard, std::chrono::milliseconds (500), [this] { return owner == nullptr; }))
                break;
        }
        // Breaking out of the loop has destroyed its guard; otherwise locking this non-recursive
        // mutex again would deadlock.
        const std::lock_guard guard (lock);
        running = false;
        changed.notify_all();
    }
};

LocalStorage::LocalStorage (bool startPolling)
{
    if (! startPolling)
        return;
    pollingLink = std::make_shared<PollingLink>();
    pollingLink->owner = this;
    // Set before the launch, so a deletion that comes before the thread's first step still waits
    // for it. A failed launch clears it, which spares the destructor the full `stopWaitMs`.
    pollingLink->running = true;
    if (! juce::Thread::launch (juce::Thread::Priority::low, [link = pollingLink] { link->run(); }))
        pollingLink->running = false;
}

LocalStorage::~LocalStorage()
{
    if (pollingLink != nullptr)
    {
        auto& link = *pollingLink;
        // Set before the lock is requested, so a reading under way can already end at its next
        // volume.
        link.stop = true;
        std::unique_lock guard (link.lock);
        // Taken only between polls: from here on the thread applies nothing here.
        link.owner = nullptr;
        link.changed.notify_all();
        // A thread still asking the system is left to end on its own.
        link.changed.wait_for (guard, std::chrono::milliseconds (stopWaitMs), [&] { return ! link.running; });
    }
    // Comes after `owner` is cleared, since until then the thread could trigger another update. A
    // pending one must not reach the destroyed object.
    cancelPendingUpdate();
}

void LocalStorage::addListener (LocalStorageListener* listener)
{
    // Held to the end, so no delivery on another thread can call the listener before its first
    // report is complete. `listener` must not be null.
    const juce::ScopedLock listenerGuard (listenerLock);
    listeners.addListener (listener);

    juce::OwnedArray<Volume> copy;
    {
        const juce::ScopedLock dataGuard (dataLock);
        // While additions await delivery, the newcomer gets the earlier list. With previous {A},
        // current {A, B} and B pending, it hears A now and B from `deliver`; the current list
        // would announce B twice.
        copyVolumes (addedVolumes.isEmpty() ? currentVolumes : previousVolumes, copy);
    }
    listener->volumesAdded (this, copy);
    listener->volumesChanged (this, copy);
    listener->availableSpaceChanged (this, copy);
}

void LocalStorage::removeListener (LocalStorageListener* listener)
{
    // Waits for a delivery running on another thread, because `deliver` holds this lock while it
    // calls listeners.
    const juce::ScopedLock listenerGuard (listenerLock);
    listeners.removeListener (listener);
}

void LocalStorage::setChangeCallback (LocalStorageCallback* callback)
{
    const juce::ScopedLock listenerGuard (listenerLock);
    changeCallback = callback;
    if (callback != nullptr)
    {
        const juce::ScopedLock dataGuard (dataLock);
        callback->volumesUpdated (currentVolumes);
    }
}

std::vector<juce::File> LocalStorage::listVolumeRoots()
{
    auto& system = VolumeSystem::get();
    std::vector<juce::File> roots;
    for (auto& entry : system.listMounts())
    {
        auto type = getDriveType (entry, system);
        // Checked ahead of the exception for "/", so a root on a RAM disk is left out too.
        if (type == DriveType::unknown || type == DriveType::ramDisk)
            continue;
        // Bind mounts and loop devices of system folders are not volumes of their own.
        if (entry.mountPoint != "/" && ! (entry.device.startsWith ("/dev/sd") || entry.device.startsWith ("/dev/nvme")
                                          || entry.device.startsWith ("/dev/mmcblk") || entry.device.startsWith ("/dev/sr")
                                          || entry.device.startsWith ("/dev/fd") || type == DriveType::remote))
            continue;
        juce::File root (entry.mountPoint);
        // A mount point can occur more than once in the table; listing it twice would count its
        // space twice.
        if (std::find (roots.begin(), roots.end(), root) == roots.end())
            roots.push_back (root);
    }
    // `apply` compares ids as a sequence, so without a fixed order a reshuffled mount table would
    // look like a changed set.
    std::sort (roots.begin(), roots.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });
    return roots;
}

LocalStorage::Measurement LocalStorage::measure (const std::atomic<bool>& stop)
{
    Measurement measurement;
    auto& system = VolumeSystem::get();
    for (auto& root : listVolumeRoots())
    {
        if (stop)
            break;
        auto volume = std::make_unique<Volume> (root);
        if (volume->isFloppy())
            continue;
        uint64_t available = 0, total = 0;
        bool readOnly = false;
        // The one call that may not return for a long time (a dead network mount).
        if (system.getSpace (root.getFullPathName(), available, total, readOnly))
        {
            measurement.availableBytes += available;
            measurement.totalBytes += total;
        }
        // A volume whose space could not be read is still listed; it just adds nothing to the
        // sums.
        measurement.volumes.add (volume.release());
    }
    return measurement;
}

void LocalStorage::poll (bool synchronous)
{
    // Stays false, so the reading covers every root, and the caller is blocked for as long as the
    // system takes to answer.
    const std::atomic<bool> never { false };
    auto measurement = measure (never);
    apply (measurement, synchronous);
}

void LocalStorage::apply (Measurement& measurement, bool synchronous)
{
    bool setChanged = false, spaceChanged = false;
    {
        const juce::ScopedLock dataGuard (dataLock);
        previousVolumes.clear();
        for (auto* v : currentVolumes)
            if (v->getUniqueId() != 0)
                previousVolumes.add (new Volume (*v));
        currentVolumes.clear();
        currentVolumes.swapWith (measurement.volumes);

        // With previous ids {7, 9} and current {9, 12}, 12 is added and 7 removed. Both lists grow
        // across polls until `deliver` takes them, so changes from several polls can share one
        // delivery.
        for (auto* v : currentVolumes)
            if (! containsId (previousVolumes, v->getUniqueId()))
                addedVolumes.add (new Volume (*v));
        for (auto* v : previousVolumes)
            if (! containsId (currentVolumes, v->getUniqueId()))
                removedVolumes.add (new Volume (*v));

        std::vector<uint64_t> ids;
        for (int i = currentVolumes.size(); --i >= 0;)
            ids.push_back (currentVolumes[i]->getUniqueId());
        setChanged = ids != currentUniqueIds;
        currentUniqueIds = std::move (ids);

        // Only the sum of free bytes counts: if one volume gains 1 GB while another loses 1 GB, no
        // space change is reported.
        spaceChanged = measurement.availableBytes != lastFreeSpace;
        lastFreeSpace = measurement.availableBytes;
        lastTotalSpace = measurement.totalBytes;
    }

    if (! setChanged && ! spaceChanged)
        return;

    {
        // `dataLock` was released above because taking this lock while holding it would reverse
        // the lock order and could deadlock with `addListener`.
        const juce::ScopedLock listenerGuard (listenerLock);
        if (changeCallback != nullptr)
        {
            const juce::ScopedLock dataGuard (dataLock);
            changeCallback->volumesUpdated (currentVolumes);
        }
    }
    {
        const juce::ScopedLock dataGuard (dataLock);
        // Combined with the old value, since an earlier change may still be undelivered and a poll
        // that changes only the space must not erase it.
        volumesChangedPending = volumesChangedPending || setChanged;
        spaceChangedPending = spaceChangedPending || spaceChanged;
    }

    if (synchronous)
        deliver();
    else
        triggerAsyncUpdate();
}

void LocalStorage::handleAsyncUpdate()
{
    deliver();
}

void LocalStorage::deliver()
{
    juce::OwnedArray<Volume> current, added, removed;
    bool setChanged = false, spaceChanged = false;
    {
        const juce::ScopedLock dataGuard (dataLock);
        copyVolumes (currentVolumes, current);
        // Swapping with empty local arrays takes the pending entries and clears them in one step
        // under the lock.
        added.swapWith (addedVolumes);
        removed.swapWith (removedVolumes);
        setChanged = std::exchange (volumesChangedPending, false);
        spaceChanged = std::exchange (spaceChangedPending, false);
    }

    // Listeners run without `dataLock`, so other threads can read the figures meanwhile. A volume
    // that came and went between two deliveries is in both lists and is heard as added, then
    // removed.
    const juce::ScopedLock listenerGuard (listenerLock);
    if (setChanged)
    {
        VolumesCall<&LocalStorageListener::volumesChanged> call (current);
        listeners.notify (this, call);
    }
    if (! added.isEmpty())
    {
        VolumesCall<&LocalStorageListener::volumesAdded> call (added);
        listeners.notify (this, call);
    }
    if (! removed.isEmpty())
    {
        VolumesCall<&LocalStorageListener::volumesRemoved> call (removed);
        listeners.notify (this, call);
    }
    if (spaceChanged)
    {
        VolumesCall<&LocalStorageListener::availableSpaceChanged> call (current);
        listeners.notify (this, call);
    }
}

uint64_t LocalStorage::getAvailableBytes() const
{
    const juce::ScopedLock dataGuard (dataLock);
    return lastFreeSpace;
}

uint64_t LocalStorage::getTotalBytes() const
{
    const juce::ScopedLock dataGuard (dataLock);
    return lastTotalSpace;
}

void LocalStorage::getVolumes (juce::OwnedArray<Volume>& volumes) const
{
    const juce::ScopedLock dataGuard (dataLock);
    copyVolumes (currentVolumes, volumes);
}

juce::String LocalStorage::describe() const
{
    // The getters below take this lock again, which works because `juce::CriticalSection` is
    // re-entrant. Holding it throughout makes all three figures come from the same poll.
    const juce::ScopedLock dataGuard (dataLock);
    return "numVolumes = " + juce::String (currentVolumes.size())
         + "\n\ttotalBytes = " + juce::String (getTotalBytes())
         + "\n\tavailableBytes = " + juce::String (getAvailableBytes());
}

} // namespace machine
