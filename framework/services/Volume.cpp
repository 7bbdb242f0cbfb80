/*
 * Answers questions about a mounted volume by looking its path up in the mount table and passing
 * the entry, or the path itself, to VolumeSystem. Nothing but the path and an id derived from it
 * is kept, so two calls in a row may see different states of the system. Most answers build on
 * findMountEntry and getDriveType, and an unmounted path ends in a false, empty or "Invalid path"
 * answer there. Ejecting is the one slow operation and runs as a job on the eject pool.
 */
#include "framework/services/Volume.h"

#include "framework/services/MachineId.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace machine
{
namespace
{
// Holds its own copies of the volume and its mount entry, so the Volume that queued it may be gone
// by the time it runs.
class EjectJob : public juce::ThreadPoolJob
{
public:
    EjectJob (const Volume& v, const MountEntry& e) : juce::ThreadPoolJob ("Eject thread"), volume (v), entry (e) {}

    JobStatus runJob() override
    {
        auto& system = VolumeSystem::get();
        // At most three attempts, each failure followed by a pause of ten steps of 50 ms. A stop
        // request is noticed within about 50 ms during a pause, but not while requestEject is
        // running.
        for (int attempt = 0; attempt < 3 && ! shouldExit(); ++attempt)
        {
            if (system.requestEject (entry))
                break;
            // Give a busy device a moment, but never outstay a request to stop.
            for (int waited = 0; waited < 500 && ! shouldExit(); waited += 50)
                juce::Thread::sleep (50);
        }
        // Also returned when all attempts failed: the pool then drops the job instead of running
        // it again, and nobody is told the outcome.
        return jobHasFinished;
    }

private:
    Volume volume;
    MountEntry entry;
};
} // namespace

// The id is a hash of the full path, so volumes made for the same path share it, whatever device
// is mounted there.
Volume::Volume (const juce::File& p) : path (p), uniqueId ((uint64_t) p.getFullPathName().hashCode64()) {}
Volume::Volume (const juce::String& p) : Volume (juce::File (p)) {}

bool Volume::findMountEntry (MountEntry& entry) const
{
    auto mounts = VolumeSystem::get().listMounts();
    // The last entry for a mount point is the one in effect (mounts stack).
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
        if (juce::File (it->mountPoint) == path)
        {
            entry = *it;
            return true;
        }
    return false;
}

DriveType Volume::getDriveType() const
{
    MountEntry entry;
    if (! findMountEntry (entry))
        return DriveType::noRootDirectory;
    // The qualification is needed because the member function of the same name hides the free one.
    return machine::getDriveType (entry, VolumeSystem::get());
}

uint64_t Volume::getAvailableBytes() const
{
    // A failed query gives 0, which a caller cannot tell from a full volume.
    uint64_t available = 0, total = 0;
    bool readOnly = false;
    return VolumeSystem::get().getSpace (path.getFullPathName(), available, total, readOnly) ? available : 0;
}

uint64_t Volume::getTotalBytes() const
{
    uint64_t available = 0, total = 0;
    bool readOnly = false;
    return VolumeSystem::get().getSpace (path.getFullPathName(), available, total, readOnly) ? total : 0;
}

juce::String Volume::getName() const
{
    MountEntry entry;
    juce::String label;
    if (findMountEntry (entry))
        label = VolumeSystem::get().getLabel (entry.device);
    if (label.isEmpty())
        label = getDescription();
    return label + " (" + path.getFullPathName() + ")";
}

juce::String Volume::getDescription() const
{
    return getDriveTypeText (getDriveType());
}

void Volume::addToMenu (juce::PopupMenu& menu) const
{
    // Menu ids are ints, so only the low 32 bits of the id are used: 0x1122334455667788 becomes
    // 0x55667788. Code matching a chosen item must cut the id in the same way.
    menu.addItem ((int) (uint32_t) uniqueId, getName(), true, false);
}

juce::String Volume::getVolumeFormat() const
{
    MountEntry entry;
    return findMountEntry (entry) ? entry.fileSystem : juce::String();
}

bool Volume::isBootVolume() const
{
    return path == juce::File ("/");
}

bool Volume::isWritable() const
{
    uint64_t available = 0, total = 0;
    bool readOnly = true;
    return VolumeSystem::get().getSpace (path.getFullPathName(), available, total, readOnly) && ! readOnly;
}

bool Volume::isRemovable() const
{
    MountEntry entry;
    if (! findMountEntry (entry))
        return false;
    switch (machine::getDriveType (entry, VolumeSystem::get()))
    {
        case DriveType::removable:
        case DriveType::remote:
        case DriveType::cdRom:
        case DriveType::ramDisk:
            return true;
        case DriveType::fixed:
            // A USB hard disk can report itself as fixed, yet the user can unplug it, so the bus
            // decides here. Such a disk is removable but not ejectable, since isEjectable looks at
            // the drive type alone.
            return VolumeSystem::get().isUsbDevice (entry.device);
        case DriveType::unknown:
        case DriveType::noRootDirectory:
            break;
    }
    return false;
}

bool Volume::isEjectable() const
{
    auto type = getDriveType();
    return type == DriveType::removable || type == DriveType::cdRom;
}

bool Volume::isFloppy() const
{
    MountEntry entry;
    return findMountEntry (entry) && juce::File (entry.device).getFileName().startsWith ("fd");
}

bool Volume::hasSupportedFormat() const
{
    switch (getDriveType())
    {
        case DriveType::fixed:
            // A local disk is accepted whatever its file system; the others must match a name in
            // the list.
            return true;
        case DriveType::removable:
        case DriveType::remote:
        case DriveType::cdRom:
        case DriveType::ramDisk:
        {
            // This system's names for FAT, FAT16, FAT32 and NTFS.
            static const juce::StringArray supported { "vfat", "msdos", "fat", "ntfs", "ntfs3", "fuseblk" };
            return supported.contains (getVolumeFormat());
        }
        case DriveType::unknown:
        case DriveType::noRootDirectory:
            break;
    }
    return false;
}

bool Volume::isWritableByTest() const
{
    // Only picks an unused name and asks for access; as that file does not exist, the answer is
    // that of the folder. Nothing is written to the volume.
    return path.getNonexistentChildFile ("DeviceWritabilityTest", {}, true).hasWriteAccess();
}

bool Volume::eject() const
{
    MountEntry entry;
    auto* pool = getEjectPool();
    if (pool == nullptr || ! isEjectable() || ! findMountEntry (entry) || ! VolumeSystem::get().canEject())
        return false;
    // The pool owns the job and deletes it. The true returned next means queued, not ejected.
    pool->addJob (new EjectJob (*this, entry), true);
    return true;
}

juce::String Volume::describe() const
{
    auto yesNo = [] (bool b) { return juce::String (b ? "Yes" : "No"); };
    return "Drive " + path.getFileName()
         + "\n\tname = " + getName()
         + "\n\tdescription = " + getDescription()
         + "\n\tavailableBytes = " + juce::String (getAvailableBytes())
         + "\n\ttotalBytes = " + juce::String (getTotalBytes())
         + "\n\tuniqueId = " + juce::String (uniqueId)
         + "\n\tisTheBootVolume = " + yesNo (isBootVolume())
         + "\n\tisWritable = " + yesNo (isWritable())
         + "\n\tisRemovable = " + yesNo (isRemovable())
         + "\n\tvolumeFormat = " + getVolumeFormat()
         + "\n\tisEjectable = " + yesNo (isEjectable());
}

juce::String getDriveTypeText (DriveType type)
{
    switch (type)
    {
        case DriveType::unknown: return juce::translate ("Unknown drive");
        case DriveType::noRootDirectory: return juce::translate ("Invalid path");
        case DriveType::removable: return juce::translate ("Removable drive");
        case DriveType::fixed: return juce::translate ("Local drive");
        case DriveType::remote: return juce::translate ("Remote drive");
        case DriveType::cdRom: return juce::translate ("CD-ROM drive");
        case DriveType::ramDisk: return juce::translate ("RAM disk");
    }
    return {};
}
} // namespace machine
