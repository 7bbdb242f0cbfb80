#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace machine
{
/** One entry of the system's mount table. */
struct MountEntry
{
    juce::String device;     // the mount source, e.g. /dev/sdb1 or server:/share
    juce::String mountPoint; // where it is mounted, e.g. /media/stick
    juce::String fileSystem; // e.g. ext4, vfat, nfs
};

/** The drive types a volume can have, in the order of the system they first came from. */
enum class DriveType
{
    unknown,
    noRootDirectory,
    removable,
    fixed,
    remote,
    cdRom,
    ramDisk
};

/** What volumes ask of the operating system: the mount table, space and flags of a
    mounted file system, labels, device properties and the eject request.

    One process-wide instance serves every `machine::Volume`; tests put a fake in
    its place with `VolumeSystem::setForTesting`. Calls may come from any thread.
*/
class VolumeSystem
{
public:
    virtual ~VolumeSystem() = default;

    virtual std::vector<MountEntry> listMounts() = 0;

    /** False when the mounted file system cannot be asked. */
    virtual bool getSpace (const juce::String& mountPoint, uint64_t& available, uint64_t& total, bool& readOnly) = 0;

    /** The file system label of the device, empty when it has none. */
    virtual juce::String getLabel (const juce::String& device) = 0;

    virtual bool isRemovableDevice (const juce::String& device) = 0;
    virtual bool isUsbDevice (const juce::String& device) = 0;

    /** True when the system has a way to eject volumes at all. */
    virtual bool canEject() = 0;

    /** One eject attempt of the device; true when the system accepted it. */
    virtual bool requestEject (const MountEntry& entry) = 0;

    static VolumeSystem& get();

    /** Puts a fake in place of the system's own; null restores it. Not owned. */
    static void setForTesting (VolumeSystem* fake);
};

/** The drive type of a mount entry: by file system for remote, optical and memory
    file systems, by device for block devices; the root file system is fixed. */
DriveType getDriveType (const MountEntry& entry, VolumeSystem& system);
} // namespace machine
