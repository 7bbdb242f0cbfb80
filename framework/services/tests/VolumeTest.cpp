/*
 * Tests the volume queries and the polling storage service against a mount table held in memory.
 * The fixture installs a fake volume system before each test, so volumes and the service see the
 * disks a test adds; one test goes back to the platform's own table. The service tests change the
 * table, poll, and compare the recorded listener calls in order: after poll (true) they expect the
 * calls to have been made, after poll (false) they pump the message loop for them. Two tests use a
 * mount that blocks, to show that neither readers nor deletion wait for it.
 */
#include "framework/services/LocalStorage.h"
#include "framework/services/MachineId.h"

#include "testing/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

namespace
{
using machine::DriveType;
using machine::MountEntry;

// The table is read and edited under one mutex, because a poll or an eject may run on another
// thread while the test changes the disks.
class FakeVolumeSystem : public machine::VolumeSystem
{
public:
    // The tests fill this by position, so the order of the fields matters: { device, mount point,
    // file system }, available, total, read-only, label, removable, usb.
    struct Disk
    {
        MountEntry entry;
        uint64_t available = 0, total = 0;
        bool readOnly = false;
        juce::String label;
        bool removable = false, usb = false;
    };

    std::vector<MountEntry> listMounts() override
    {
        std::lock_guard guard (lock);
        std::vector<MountEntry> entries;
        for (auto& d : disks)
            entries.push_back (d.entry);
        return entries;
    }

    // Matches the mount point exactly. For a path that is not in the table it returns false and
    // leaves the outputs as they were.
    bool getSpace (const juce::String& mountPoint, uint64_t& available, uint64_t& total, bool& readOnly) override
    {
        std::lock_guard guard (lock);
        for (auto& d : disks)
            if (d.entry.mountPoint == mountPoint)
            {
                available = d.available;
                total = d.total;
                readOnly = d.readOnly;
                return true;
            }
        return false;
    }

    // These three look a disk up by device, while space is looked up by mount point; an unknown
    // device has an empty label and neither flag.
    juce::String getLabel (const juce::String& device) override { return find (device, &Disk::label); }
    bool isRemovableDevice (const juce::String& device) override { return find (device, &Disk::removable); }
    bool isUsbDevice (const juce::String& device) override { return find (device, &Disk::usb); }
    bool canEject() override { return ejectSupported; }

    // Records the device before signalling, so a test woken by the signal finds it in `ejected`.
    // The disk stays in the table: a request alone unmounts nothing.
    bool requestEject (const MountEntry& entry) override
    {
        std::lock_guard guard (lock);
        ejected.push_back (entry.device);
        ejectedSignal.signal();
        return true;
    }

    // Reads one field of the disk with this device through a pointer to member, and copies it out
    // while the lock is held. With no such disk the result is a value-initialised T: false or an
    // empty string.
    template <typename T>
    T find (const juce::String& device, T Disk::*field)
    {
        std::lock_guard guard (lock);
        for (auto& d : disks)
            if (d.entry.device == device)
                return d.*field;
        return {};
    }

    void add (Disk d) { std::lock_guard guard (lock); disks.push_back (d); }
    // Plays the part of an unplugged disk. Nobody is told: the service finds out at its next poll.
    void remove (const juce::String& mountPoint)
    {
        std::lock_guard guard (lock);
        std::erase_if (disks, [&] (auto& d) { return d.entry.mountPoint == mountPoint; });
    }
    void setAvailable (const juce::String& mountPoint, uint64_t bytes)
    {
        std::lock_guard guard (lock);
        for (auto& d : disks)
            if (d.entry.mountPoint == mountPoint)
                d.available = bytes;
    }

    // Not recursive, so a method that holds it must not call another that takes it.
    std::mutex lock;
    std::vector<Disk> disks;
    std::vector<juce::String> ejected;
    // Resets itself when a wait succeeds, so one signal releases one wait.
    juce::WaitableEvent ejectedSignal;
    bool ejectSupported = true;
};

/** A volume system whose remote mount does not answer space queries until the
    test opens the gate, as a dead network mount would not. The query gives up by
    itself after a long time, so that code which waits for it without limit fails
    the test instead of hanging it: `openedByTest` tells which happened. */
class DeadMountVolumeSystem : public FakeVolumeSystem
{
public:
    static constexpr const char* deadMount = "/mnt/dead";

    DeadMountVolumeSystem()
    {
        add ({ { "/dev/sda1", "/", "ext4" }, 100, 1000, false, "", false, false });
        add ({ { "server:/share", deadMount, "nfs4" }, 7, 9, false, "", false, false });
    }

    // Blocks before calling the base class, so the table's lock is free meanwhile and the mount
    // list and the root disk can still be read.
    bool getSpace (const juce::String& mountPoint, uint64_t& available, uint64_t& total, bool& readOnly) override
    {
        if (mountPoint == deadMount)
        {
            // Tells the test that a poll is now stuck inside the query.
            entered.signal();
            // The wait yields true when the test opened the gate and false after 15 seconds. It is
            // stored before `answeredDeadMount`, so a test that sees the latter set can rely on
            // this one.
            openedByTest = opened.wait (15000);
        }
        const bool answered = FakeVolumeSystem::getSpace (mountPoint, available, total, readOnly);
        if (mountPoint == deadMount)
            answeredDeadMount = true;
        return answered;
    }

    // `opened` is a manual-reset event: once signalled it stays open, and later queries of the
    // mount pass straight through.
    juce::WaitableEvent entered, opened { true };
    // Atomic because the polling thread writes them and the test thread reads them.
    std::atomic<bool> openedByTest { false }, answeredDeadMount { false };
};

// The two disks' numbers are chosen to be told apart in sums: together they give 100 + 50 = 150
// bytes available and 1000 + 64 = 1064 in total.
FakeVolumeSystem::Disk rootDisk() { return { { "/dev/sda1", "/", "ext4" }, 100, 1000, false, "", false, false }; }
FakeVolumeSystem::Disk stick() { return { { "/dev/sdb1", "/media/stick", "vfat" }, 50, 64, false, "STICK", true, true }; }

struct Record
{
    juce::String call;
    juce::StringArray paths;
    // Compares the call and its paths in order, which lets whole vectors of records be compared,
    // so a test checks the sequence of calls as well as their content.
    bool operator== (const Record&) const = default;
};

// Keeps paths as text, so a record does not depend on the volumes after the call. `records` has no
// lock: deliveries and the test's reads must happen on the same thread.
class RecordingStorageListener : public machine::LocalStorageListener
{
public:
    void volumesAdded (machine::LocalStorage*, const juce::OwnedArray<machine::Volume>& v) override { add ("added", v); }
    void volumesRemoved (machine::LocalStorage*, const juce::OwnedArray<machine::Volume>& v) override { add ("removed", v); }
    void volumesChanged (machine::LocalStorage*, const juce::OwnedArray<machine::Volume>& v) override { add ("changed", v); }
    void availableSpaceChanged (machine::LocalStorage*, const juce::OwnedArray<machine::Volume>& v) override { add ("space", v); }

    void add (const char* call, const juce::OwnedArray<machine::Volume>& volumes)
    {
        juce::StringArray paths;
        for (auto* v : volumes)
            paths.add (v->getPath().getFullPathName());
        records.push_back ({ call, paths });
    }

    std::vector<Record> records;
};

class VolumeTest : public ::testing::Test
{
protected:
    void SetUp() override { machine::VolumeSystem::setForTesting (&system); }
    // The fake stays installed while the library shuts down, and is uninstalled before the fixture
    // destroys `system`, so no pointer to a dead object remains.
    void TearDown() override
    {
        machine::shutdown();
        machine::resetForTesting ({});
        machine::VolumeSystem::setForTesting (nullptr);
    }

    FakeVolumeSystem system;
};

// The device flag alone does not decide: the CD and the exfat stick are both removable devices,
// yet only the stick is expected as removable. The overlay root counts as fixed although its
// device is no path.
TEST_F (VolumeTest, DriveTypeFollowsFileSystemAndDevice)
{
    struct Case
    {
        MountEntry entry;
        bool removableDevice;
        DriveType expected;
    };
    const Case cases[] = {
        { { "server:/music", "/mnt/music", "nfs4" }, false, DriveType::remote },
        { { "//nas/share", "/mnt/share", "cifs" }, false, DriveType::remote },
        { { "/dev/sr0", "/media/cd", "iso9660" }, true, DriveType::cdRom },
        { { "tmpfs", "/run/scratch", "tmpfs" }, false, DriveType::ramDisk },
        { { "/dev/sdc1", "/media/stick", "exfat" }, true, DriveType::removable },
        { { "/dev/nvme0n1p2", "/home", "ext4" }, false, DriveType::fixed },
        { { "overlay", "/", "overlay" }, false, DriveType::fixed },
        { { "proc", "/proc", "proc" }, false, DriveType::unknown },
    };
    for (auto& c : cases)
    {
        // Starts each case from an empty table, so a device lookup can find only the disk of this
        // case.
        system.disks.clear();
        system.add ({ c.entry, 0, 0, false, "", c.removableDevice, false });
        EXPECT_EQ (machine::getDriveType (c.entry, system), c.expected) << c.entry.mountPoint;
    }
}

// A label comes first; without one the name falls back to the drive type, here "Local drive" for a
// fixed ext4 disk. The third path is not in the table at all.
TEST_F (VolumeTest, NameIsLabelOrDriveTypeWithTheRoot)
{
    system.add ({ { "/dev/sdb1", "/media/data", "ext4" }, 0, 0, false, "Data", false, false });
    system.add ({ { "/dev/sdc1", "/media/plain", "ext4" }, 0, 0, false, "", false, false });

    EXPECT_EQ (machine::Volume ("/media/data").getName(), "Data (/media/data)");
    EXPECT_EQ (machine::Volume ("/media/plain").getName(), "Local drive (/media/plain)");
    EXPECT_EQ (machine::Volume ("/media/gone").getDescription(), "Invalid path");
}

TEST_F (VolumeTest, PropertiesOfAUsbStick)
{
    system.add (rootDisk());
    system.add (stick());
    machine::Volume v ("/media/stick");

    EXPECT_EQ (v.getAvailableBytes(), 50u);
    EXPECT_EQ (v.getTotalBytes(), 64u);
    EXPECT_EQ (v.getVolumeFormat(), "vfat");
    EXPECT_TRUE (v.isRemovable());
    EXPECT_TRUE (v.isEjectable());
    EXPECT_TRUE (v.isWritable());
    EXPECT_TRUE (v.hasSupportedFormat());
    EXPECT_FALSE (v.isBootVolume());
    EXPECT_TRUE (machine::Volume ("/").isBootVolume());
    // The id is derived from the path alone, so a volume mounted at the same path gets the same id
    // again.
    EXPECT_EQ (v.getUniqueId(), (uint64_t) juce::String ("/media/stick").hashCode64());

    juce::PopupMenu menu;
    v.addToMenu (menu);
    juce::PopupMenu::MenuItemIterator items (menu);
    // The iterator has no item until next() succeeds, so a failure must end the test here.
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "STICK (/media/stick)");
    // A menu id is an int, so it carries only the low 32 bits of the 64-bit volume id.
    EXPECT_EQ (items.getItem().itemID, (int) (uint32_t) v.getUniqueId());
}

// The USB flag is enough to make a volume removable, but ejecting needs more: here the device
// itself is not marked removable.
TEST_F (VolumeTest, FixedUsbDiskIsRemovableButNotEjectable)
{
    system.add ({ { "/dev/sdd1", "/media/usbdisk", "ntfs3" }, 1, 2, false, "", false, true });
    machine::Volume v ("/media/usbdisk");
    EXPECT_TRUE (v.isRemovable());
    EXPECT_FALSE (v.isEjectable());
}

// The floppy is mounted and answers space queries like any other disk, yet two disks go in and one
// volume comes out.
TEST_F (VolumeTest, FloppyIsNeverAmongTheVolumes)
{
    system.add (rootDisk());
    system.add ({ { "/dev/fd0", "/media/floppy", "vfat" }, 1, 1, false, "", true, false });
    machine::LocalStorage storage (false);
    storage.poll (true);
    juce::OwnedArray<machine::Volume> volumes;
    storage.getVolumes (volumes);
    ASSERT_EQ (volumes.size(), 1);
    EXPECT_EQ (volumes[0]->getPath(), juce::File ("/"));
}

TEST_F (VolumeTest, NewStickIsDeliveredAsChangedThenAddedThenSpace)
{
    system.add (rootDisk());
    machine::LocalStorage storage (false);
    storage.poll (true);
    RecordingStorageListener listener;
    storage.addListener (&listener);
    // Adding a listener reports the current volumes to it at once; clearing leaves only what the
    // next poll delivers.
    listener.records.clear();

    system.add (stick());
    storage.poll (true);

    // "changed" and "space" carry the full list, "added" only the newcomer, and "changed" comes
    // first.
    const std::vector<Record> expected {
        { "changed", { "/", "/media/stick" } },
        { "added", { "/media/stick" } },
        { "space", { "/", "/media/stick" } },
    };
    EXPECT_EQ (listener.records, expected);
    EXPECT_EQ (storage.getAvailableBytes(), 150u);
    EXPECT_EQ (storage.getTotalBytes(), 1064u);
    storage.removeListener (&listener);
}

TEST_F (VolumeTest, OnlyFreeSpaceChangedDeliversSpaceAlone)
{
    system.add (rootDisk());
    machine::LocalStorage storage (false);
    storage.poll (true);
    RecordingStorageListener listener;
    storage.addListener (&listener);
    listener.records.clear();

    // A poll that finds nothing different must stay silent; only then does the drop from 100 to 90
    // bytes show that space alone is reported.
    storage.poll (true);
    EXPECT_TRUE (listener.records.empty());

    system.setAvailable ("/", 90);
    storage.poll (true);
    EXPECT_EQ (listener.records, (std::vector<Record> { { "space", { "/" } } }));
    storage.removeListener (&listener);
}

// The listener joins between the poll that notices the removal and its delivery. It first hears
// the volumes as they now are, without the stick, and afterwards still gets the removal of a stick
// it was never told about.
TEST_F (VolumeTest, ListenerAddedBeforeARemovalIsDeliveredHearsCurrentVolumesThenTheRemoval)
{
    system.add (rootDisk());
    system.add (stick());
    machine::LocalStorage storage (false);
    storage.poll (true);

    system.remove ("/media/stick");
    storage.poll (false); // delivery posted to the message thread

    RecordingStorageListener listener;
    storage.addListener (&listener);
    const std::vector<Record> atOnce {
        { "added", { "/" } },
        { "changed", { "/" } },
        { "space", { "/" } },
    };
    EXPECT_EQ (listener.records, atOnce);

    listener.records.clear();
    // The posted delivery runs only while messages are pumped.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.records.size() >= 3; }));
    const std::vector<Record> delivered {
        { "changed", { "/" } },
        { "removed", { "/media/stick" } },
        { "space", { "/" } },
    };
    EXPECT_EQ (listener.records, delivered);
    storage.removeListener (&listener);
}

TEST_F (VolumeTest, ChangeCallbackHearsEveryChangeAtOnce)
{
    struct Callback : machine::LocalStorageCallback
    {
        void volumesUpdated (const juce::OwnedArray<machine::Volume>& v) override { sizes.push_back (v.size()); }
        std::vector<int> sizes;
    } callback;

    system.add (rootDisk());
    machine::LocalStorage storage (false);
    storage.setChangeCallback (&callback);
    storage.poll (true);
    system.add (stick());
    storage.poll (true);
    // Detaches the callback before the sizes are checked. The leading 0 is the call made when the
    // callback was set, before any poll; 1 and 2 follow the two polls.
    storage.setChangeCallback (nullptr);
    EXPECT_EQ (callback.sizes, (std::vector<int> { 0, 1, 2 }));
}

TEST_F (VolumeTest, EjectRunsOnTheEjectPoolForAnEjectableVolume)
{
    system.add (rootDisk());
    system.add (stick());
    // Starting the library provides the pool that ejects run on; without it eject() returns false,
    // as the next test shows.
    machine::startComputerIdRetrieval (false);

    EXPECT_TRUE (machine::Volume ("/media/stick").eject());
    // The request is made on a pool thread, so a true result from eject() does not mean it has
    // already happened.
    ASSERT_TRUE (system.ejectedSignal.wait (10000));
    std::lock_guard guard (system.lock);
    EXPECT_EQ (system.ejected, (std::vector<juce::String> { "/dev/sdb1" }));
}

// Each check lifts the previous obstacle or sets up a new one, so the order matters: the stick is
// refused first for want of a pool and later because the system cannot eject.
TEST_F (VolumeTest, EjectIsRefusedWhenItCannotHappen)
{
    system.add (rootDisk());
    system.add (stick());

    EXPECT_FALSE (machine::Volume ("/media/stick").eject()) << "library not started: no eject pool";
    machine::startComputerIdRetrieval (false);
    EXPECT_FALSE (machine::Volume ("/").eject()) << "a fixed disk";
    EXPECT_FALSE (machine::Volume ("/media/none").eject()) << "not mounted";
    system.ejectSupported = false;
    EXPECT_FALSE (machine::Volume ("/media/stick").eject()) << "no way to eject on this system";
    machine::shutdown();
    EXPECT_TRUE (system.ejected.empty());
}

// Looks only for the root, since the other mounts differ from machine to machine.
TEST_F (VolumeTest, SystemMountTableHasTheRootVolume)
{
    machine::VolumeSystem::setForTesting (nullptr);
    auto roots = machine::LocalStorage::listVolumeRoots();
    EXPECT_NE (std::find (roots.begin(), roots.end(), juce::File ("/")), roots.end());
}

TEST_F (VolumeTest, ServiceIsOneInstanceUntilTheLibraryShutsDown)
{
    system.add (rootDisk());
    auto& storage = machine::LocalStorage::getInstance();
    EXPECT_EQ (&machine::LocalStorage::getInstance(), &storage);
    RecordingStorageListener listener;
    storage.addListener (&listener);
    // The instance gets its first figures in the background; the root disk's total of 1000 shows
    // that they have arrived.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return storage.getTotalBytes() == 1000u; }));
    // The listener must go while the instance still exists: after shutdown() the `storage`
    // reference is no longer valid.
    storage.removeListener (&listener);

    machine::shutdown();
    EXPECT_EQ (machine::LocalStorage::getInstanceWithoutCreating(), nullptr);
}

TEST_F (VolumeTest, ReadersAreNotHeldUpByAMountThatDoesNotAnswer)
{
    DeadMountVolumeSystem dead;
    machine::VolumeSystem::setForTesting (&dead);
    machine::LocalStorage storage (false);
    std::thread poller ([&] { storage.poll (true); });
    // Makes sure the poll is stuck in the dead mount before the reader starts; otherwise the
    // reader could finish early and prove nothing.
    ASSERT_TRUE (dead.entered.wait (20000));

    juce::WaitableEvent answered;
    std::thread reader ([&] {
        juce::OwnedArray<machine::Volume> volumes;
        storage.getVolumes (volumes);
        storage.getAvailableBytes();
        storage.getTotalBytes();
        storage.describe();
        answered.signal();
    });
    // Five seconds is well below the 15 after which the mount gives up, so a reader that waits for
    // it fails here.
    EXPECT_TRUE (answered.wait (5000)) << "a reader waited for the mount";

    // The gate opens before the joins, since the poller cannot finish until the mount answers.
    dead.opened.signal();
    poller.join();
    reader.join();
    // Once it has answered, the dead mount counts too: 100 + 7 = 107 available and 1000 + 9 = 1009
    // in total.
    EXPECT_EQ (storage.getAvailableBytes(), 107u);
    EXPECT_EQ (storage.getTotalBytes(), 1009u);
}

TEST_F (VolumeTest, DeletingTheServiceDoesNotWaitForAMountThatDoesNotAnswer)
{
    // The poll left behind asks it once more when the mount answers at last, so
    // the volume system outlives the test.
    static std::vector<std::unique_ptr<DeadMountVolumeSystem>> keptAlive;
    auto& dead = *keptAlive.emplace_back (std::make_unique<DeadMountVolumeSystem>());
    machine::VolumeSystem::setForTesting (&dead);

    RecordingStorageListener listener;
    // Built with true, the service polls by itself: the mount is queried without any call to
    // poll() here.
    auto storage = std::make_unique<machine::LocalStorage> (true);
    ASSERT_TRUE (dead.entered.wait (20000));
    storage->addListener (&listener);
    listener.records.clear();

    // Deletes the service while its poll is still blocked. If this waited for the poll, the mount
    // would give up after 15 seconds and `openedByTest` would be false.
    storage.reset();
    dead.opened.signal();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return dead.answeredDeadMount.load(); }, 20000));
    EXPECT_TRUE (dead.openedByTest.load()) << "the deletion waited for the mount";
    // Leaves time for a delivery posted late to arrive and be noticed.
    quelbrane_testing::pumpFor (100);
    EXPECT_TRUE (listener.records.empty()) << "nothing is delivered once the service is gone";
}
} // namespace
