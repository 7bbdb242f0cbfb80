#pragma once

#include "framework/services/Volume.h"

#include "foundation/core/Notifier.h"
#include "foundation/core/Singleton.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>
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

    The system is asked (mount table, free space) without any lock held, so a
    network mount that does not answer holds up the polling thread only: readers
    get the figures of the last poll, and the deletion waits at most
    `stopWaitMs` for the thread. A thread still asking the system then is left to
    end on its own; it holds nothing of the service and delivers nothing more.
*/
class LocalStorage : public core::Singleton<LocalStorage>, private juce::AsyncUpdater, public PhysicalStorage
{
public:
    /** The longest the deletion waits for the polling thread. */
    static constexpr int stopWaitMs = 1000;

    /** With startPolling clear no thread runs: the owner calls `poll`. */
    explicit LocalStorage (bool startPolling = true);
    ~LocalStorage() override;

    void addListener (LocalStorageListener* listener);
    void removeListener (LocalStorageListener* listener);
    void setChangeCallback (LocalStorageCallback* callback);

    /** One poll; with synchronous set the listeners are told on this thread. */
    void poll (bool synchronous);

    /** The sums over the current volumes, as measured by the last poll. */
    uint64_t getAvailableBytes() const override;
    uint64_t getTotalBytes() const override;

    /** Copies of the current volumes. */
    void getVolumes (juce::OwnedArray<Volume>& volumes) const;

    juce::String describe() const;

    /** The mount points that count as volumes: the root file system and every
        mounted block device, optical, remote or removable medium. */
    static std::vector<juce::File> listVolumeRoots();

private:
    struct Measurement;
    struct PollingLink;

    /** Asks the system for the volumes and their space, taking no lock; stops
        early, with a partial answer, when `stop` becomes true. */
    static Measurement measure (const std::atomic<bool>& stop);
    void apply (Measurement& measurement, bool synchronous);
    void handleAsyncUpdate() override;
    void deliver();

    mutable juce::CriticalSection dataLock;
    std::vector<uint64_t> currentUniqueIds;
    juce::OwnedArray<Volume> previousVolumes, currentVolumes, addedVolumes, removedVolumes;
    juce::CriticalSection listenerLock;
    uint64_t lastFreeSpace = 0;
    uint64_t lastTotalSpace = 0;
    bool volumesChangedPending = false;
    bool spaceChangedPending = false;
    LocalStorageCallback* changeCallback = nullptr;
    LocalStorageNotifier listeners;
    std::shared_ptr<PollingLink> pollingLink;
};
} // namespace machine
