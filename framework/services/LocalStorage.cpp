#include "framework/services/LocalStorage.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace machine
{
namespace
{
std::mutex instanceLock;
LocalStorage* instance = nullptr;

void copyVolumes (const juce::OwnedArray<Volume>& from, juce::OwnedArray<Volume>& to)
{
    for (auto* v : from)
        to.add (new Volume (*v));
}

bool containsId (const juce::OwnedArray<Volume>& volumes, uint64_t id)
{
    return std::any_of (volumes.begin(), volumes.end(), [id] (const Volume* v) { return v->getUniqueId() == id; });
}

using VolumesNotification = core::Notification<LocalStorage, LocalStorageListener>;

template <void (LocalStorageListener::*operation) (LocalStorage*, const juce::OwnedArray<Volume>&)>
using VolumesCall = core::UnaryNotification<LocalStorage, LocalStorageListener, const juce::OwnedArray<Volume>&, operation>;
} // namespace

LocalStorage::LocalStorage (bool startPolling) : juce::Thread ("LocalStorageThread")
{
    if (startPolling)
        startThread (juce::Thread::Priority::low);
}

LocalStorage::~LocalStorage()
{
    // notify() ends the poll loop's 500 ms wait, so this wait lasts at most one poll.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
    cancelPendingUpdate();

    std::lock_guard guard (instanceLock);
    if (instance == this)
        instance = nullptr;
}

LocalStorage* LocalStorage::getInstance()
{
    std::lock_guard guard (instanceLock);
    if (instance == nullptr)
        instance = new LocalStorage (true);
    return instance;
}

void LocalStorage::deleteInstance()
{
    LocalStorage* doomed = nullptr;
    {
        std::lock_guard guard (instanceLock);
        doomed = std::exchange (instance, nullptr);
    }
    delete doomed;
}

void LocalStorage::addListener (LocalStorageListener* listener)
{
    const juce::ScopedLock listenerGuard (listenerLock);
    listeners.addListener (listener);

    juce::OwnedArray<Volume> copy;
    {
        const juce::ScopedLock dataGuard (dataLock);
        copyVolumes (addedVolumes.isEmpty() ? currentVolumes : previousVolumes, copy);
    }
    listener->volumesAdded (this, copy);
    listener->volumesChanged (this, copy);
    listener->availableSpaceChanged (this, copy);
}

void LocalStorage::removeListener (LocalStorageListener* listener)
{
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
        if (type == DriveType::unknown || type == DriveType::ramDisk)
            continue;
        // Bind mounts and loop devices of system folders are not volumes of their own.
        if (entry.mountPoint != "/" && ! (entry.device.startsWith ("/dev/sd") || entry.device.startsWith ("/dev/nvme")
                                          || entry.device.startsWith ("/dev/mmcblk") || entry.device.startsWith ("/dev/sr")
                                          || entry.device.startsWith ("/dev/fd") || type == DriveType::remote))
            continue;
        juce::File root (entry.mountPoint);
        if (std::find (roots.begin(), roots.end(), root) == roots.end())
            roots.push_back (root);
    }
    std::sort (roots.begin(), roots.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });
    return roots;
}

void LocalStorage::rescan()
{
    auto roots = listVolumeRoots();

    const juce::ScopedLock dataGuard (dataLock);
    previousVolumes.clear();
    for (auto* v : currentVolumes)
        if (v->getUniqueId() != 0)
            previousVolumes.add (new Volume (*v));
    currentVolumes.clear();

    for (auto& root : roots)
        if (auto volume = std::make_unique<Volume> (root); ! volume->isFloppy())
            currentVolumes.add (volume.release());

    for (auto* v : currentVolumes)
        if (! containsId (previousVolumes, v->getUniqueId()))
            addedVolumes.add (new Volume (*v));
    for (auto* v : previousVolumes)
        if (! containsId (currentVolumes, v->getUniqueId()))
            removedVolumes.add (new Volume (*v));
}

void LocalStorage::poll (bool synchronous)
{
    rescan();

    bool setChanged = false, spaceChanged = false;
    {
        const juce::ScopedLock dataGuard (dataLock);
        std::vector<uint64_t> ids;
        for (int i = currentVolumes.size(); --i >= 0;)
            ids.push_back (currentVolumes[i]->getUniqueId());
        setChanged = ids != currentUniqueIds;
        currentUniqueIds = std::move (ids);

        uint64_t freeSpace = 0;
        for (auto* v : currentVolumes)
            freeSpace += v->getAvailableBytes();
        spaceChanged = freeSpace != lastFreeSpace;
        lastFreeSpace = freeSpace;
    }

    if (! setChanged && ! spaceChanged)
        return;

    {
        const juce::ScopedLock listenerGuard (listenerLock);
        if (changeCallback != nullptr)
        {
            const juce::ScopedLock dataGuard (dataLock);
            changeCallback->volumesUpdated (currentVolumes);
        }
    }
    {
        const juce::ScopedLock dataGuard (dataLock);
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
        added.swapWith (addedVolumes);
        removed.swapWith (removedVolumes);
        setChanged = std::exchange (volumesChangedPending, false);
        spaceChanged = std::exchange (spaceChangedPending, false);
    }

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
    uint64_t sum = 0;
    for (auto* v : currentVolumes)
        sum += v->getAvailableBytes();
    return sum;
}

uint64_t LocalStorage::getTotalBytes() const
{
    const juce::ScopedLock dataGuard (dataLock);
    uint64_t sum = 0;
    for (auto* v : currentVolumes)
        sum += v->getTotalBytes();
    return sum;
}

void LocalStorage::getVolumes (juce::OwnedArray<Volume>& volumes) const
{
    const juce::ScopedLock dataGuard (dataLock);
    copyVolumes (currentVolumes, volumes);
}

juce::String LocalStorage::describe() const
{
    const juce::ScopedLock dataGuard (dataLock);
    return "numVolumes = " + juce::String (currentVolumes.size())
         + "\n\ttotalBytes = " + juce::String (getTotalBytes())
         + "\n\tavailableBytes = " + juce::String (getAvailableBytes());
}

void LocalStorage::run()
{
    while (! threadShouldExit())
    {
        poll (false);
        wait (500);
    }
}
} // namespace machine
