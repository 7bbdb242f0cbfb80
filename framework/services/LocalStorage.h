#pragma once

#include "framework/services/Volume.h"

#include "foundation/core/Notifier.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <vector>

namespace machine
{
class LocalStorage;

/** Hears which volumes came and went and when their free space changed. Called
    on the message thread (or the caller's thread for a synchronous poll and for
    the first report after being added). */
class LocalStorageListener
{
public:
    virtual ~LocalStorageListener() = default;
    virtual void volumesAdded (LocalStorage*, const juce::OwnedArray<Volume>&) {}
    virtual void volumesRemoved (LocalStorage*, const juce::OwnedArray<Volume>&) {}
    virtual void volumesChanged (LocalStorage*, const juce::OwnedArray<Volume>&) {}
    virtual void availableSpaceChanged (LocalStorage*, const juce::OwnedArray<Volume>&) {}
};

/** Told at once, on the polling thread, of every change of the volume set or space. */
class LocalStorageCallback
{
public:
    virtual ~LocalStorageCallback() = default;
    virtual void volumesUpdated (const juce::OwnedArray<Volume>& currentVolumes) = 0;
};

using LocalStorageNotifier = core::Notifier<LocalStorage, LocalStorageListener>;

/** The set of mounted volumes, polled every 500 ms on "LocalStorageThread".

    Listeners hear on the message thread which volumes were added and removed and
    when the free space changed. Locks are taken in the order listener lock, then
    data lock; the listener lock is held while listeners are called.
*/
class LocalStorage : public juce::Thread, private juce::AsyncUpdater, public PhysicalStorage
{
public:
    /** With startPolling clear no thread runs: the owner calls `poll`. */
    explicit LocalStorage (bool startPolling = true);
    ~LocalStorage() override;

    /** The process-wide service, created on first use. */
    static LocalStorage* getInstance();
    /** Deletes the process-wide service when it exists. */
    static void deleteInstance();

    void addListener (LocalStorageListener* listener);
    void removeListener (LocalStorageListener* listener);
    void setChangeCallback (LocalStorageCallback* callback);

    /** One poll; with synchronous set the listeners are told on this thread. */
    void poll (bool synchronous);

    uint64_t getAvailableBytes() const override;
    uint64_t getTotalBytes() const override;

    /** Copies of the current volumes. */
    void getVolumes (juce::OwnedArray<Volume>& volumes) const;

    juce::String describe() const;

    /** The mount points that count as volumes: the root file system and every
        mounted block device, optical, remote or removable medium. */
    static std::vector<juce::File> listVolumeRoots();

private:
    void run() override;
    void handleAsyncUpdate() override;
    void rescan();
    void deliver();

    mutable juce::CriticalSection dataLock;
    std::vector<uint64_t> currentUniqueIds;
    juce::OwnedArray<Volume> previousVolumes, currentVolumes, addedVolumes, removedVolumes;
    juce::CriticalSection listenerLock;
    uint64_t lastFreeSpace = 0;
    bool volumesChangedPending = false;
    bool spaceChangedPending = false;
    LocalStorageCallback* changeCallback = nullptr;
    LocalStorageNotifier listeners;
};
} // namespace machine
